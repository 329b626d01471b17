"""What an election made in Python must satisfy before any rule sees it: the
reader's own checks, with the same bounds (_bounds.py), as one problem in
words. Ballots that the reader stored are checked already and are not
checked again, so that a national file costs nothing here.

The checks read the records by what they hold (the protocols below), so
that this module needs nothing of the data model's."""

from __future__ import annotations

import math
from collections.abc import Iterable, Sequence
from numbers import Real
from typing import Protocol

from ._bounds import money_problem, points_problem


class Project(Protocol):
    @property
    def id(self) -> str: ...
    @property
    def cost(self) -> float: ...


class Ballot(Protocol):
    @property
    def voter(self) -> str: ...
    @property
    def points(self) -> dict[str, float]: ...


class BallotTable(Protocol):
    """A table of ballots, as its arrays (the data model's BallotTable)."""

    @property
    def project_ids(self) -> list[str]: ...
    @property
    def voters(self) -> Sequence[str]: ...
    @property
    def chosen(self) -> Sequence[int]: ...
    @property
    def points(self) -> Sequence[float] | None: ...


def real(value: object) -> float | None:
    """The value as a float, or None for what is no real number (a text, None, an int beyond any float)."""
    if isinstance(value, bool) or not isinstance(value, Real):
        return None
    try:
        return float(value)
    except OverflowError:
        return math.inf


def shown(value: object, most: int = 40) -> str:
    """The value's repr, cut short: an int of a thousand digits is no message."""
    text = repr(value)
    return text if len(text) <= most else text[: most - 3] + "..."


def budget_problem(budget: object) -> str | None:
    value = real(budget)
    problem = "is not a number" if value is None else money_problem(value)
    return f"the budget {shown(budget)} {problem}" if problem else None


def projects_problem(projects: Sequence[Project]) -> str | None:
    seen: set[str] = set()
    for project in projects:
        if project.id in seen:
            return f"project {project.id!r} is listed twice"
        seen.add(project.id)
        cost = real(project.cost)
        problem = "is not a number" if cost is None else money_problem(cost)
        if problem:
            return f"the cost {shown(project.cost)} of project {project.id!r} {problem}"
    return None


def ballots_problem(ballots: Iterable[Ballot], projects: Sequence[Project]) -> str | None:
    ids = {p.id for p in projects}
    voters: set[str] = set()
    for ballot in ballots:
        if ballot.voter in voters:
            return f"voter {ballot.voter!r} is listed twice"
        voters.add(ballot.voter)
        unknown = next((p for p in ballot.points if p not in ids), None)
        if unknown is not None:
            return f"voter {ballot.voter!r} votes for project {unknown!r}, which is not among the projects"
        problem = first_points_problem(ballot.points.values())
        if problem:
            return f"voter {ballot.voter!r} gives {problem}"
    return None


def table_problem(table: BallotTable) -> str | None:
    """The same checks over a table that was not read from a file, with its arrays."""
    if len(set(table.voters)) != len(table.voters):
        seen: set[str] = set()
        twice = next(v for v in table.voters if v in seen or seen.add(v))  # type: ignore[func-returns-value]
        return f"voter {twice!r} is listed twice"
    if table.chosen and max(table.chosen) >= len(table.project_ids):
        return "a ballot names a project number beyond the table's projects"
    if table.points is not None:
        problem = first_points_problem(table.points)
        if problem:
            return f"a ballot gives {problem}"
    return None


def first_points_problem(points: Iterable[float]) -> str | None:
    for value in points:
        number = real(value)
        problem = "is not a number" if number is None else points_problem(number)
        if problem:
            return f"points {shown(value)}, which {problem}"
    return None
