"""Numbers as the terminal and the report show them: one function per kind
of figure, so that both show the same figure alike."""

from __future__ import annotations


def money(value: float) -> str:
    """Money or points: whole, or with cents. Rounded to cents first, so that
    a sum that floating-point arithmetic leaves at 17,786.000000001 shows as 17,786."""
    value = round(value, 2)
    return f"{value:,.0f}" if value == int(value) else f"{value:,.2f}"


def price(value: float) -> str:
    """As money, or with three significant digits below 1 (prices per unit of a large utility)."""
    return money(value) if abs(value) >= 1 or value == 0 else f"{value:.3g}"


def whole(value: int) -> str:
    return f"{value:,}"


def percent(value: float) -> str:
    return f"{value:.1%}"


def decimal(value: float) -> str:
    """An average of counts, with two decimals."""
    return f"{value:,.2f}"


def score(value: float) -> str:
    """A project's score (its cost over its price), with three decimals."""
    return f"{value:,.3f}"


def counted(count: int, singular: str, plural: str) -> str:
    """A count with its noun in English, as the terminal shows it: 1 project, 2,000 projects."""
    return f"{whole(count)} {singular if count == 1 else plural}"
