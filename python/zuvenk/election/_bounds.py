"""The ranges of the numbers an election may hold, wherever it comes from: the
reader refuses a number outside them with its line, and an Election made in
Python with a ValueError, so that the engine only ever sees money, points and
counts whose sums and quotients stay finite and exact enough to compare.

The collection's largest budget is 10^9 and its smallest cost 1; each bound
is a million times beyond, or more:
- money (a budget or a cost) lies in [10^-6, 10^15]. Below 2^53 (about 9 x
  10^15), every whole amount and every raise of one unit per voter is exact,
  and a sum of a million costs stays below 10^21;
- points lie in [0, 10^9], so that a utility (points over a cost) is at most
  10^15 and a million voters' sum of them at most 10^21, far from overflow
  (about 10^308), and 1 / cost at most 10^6;
- counts (num_votes, num_projects, a project's selected class) have at most
  nine digits, below 10^9.
"""

from __future__ import annotations

import math

MONEY_LEAST = 1e-6
MONEY_MOST = 1e15
POINTS_MOST = 1e9
COUNT_DIGITS = 9

MONEY_RANGE = "between 0.000001 and 10^15"
POINTS_RANGE = "between 0 and 10^9"


def money_problem(value: float) -> str | None:
    """Why a budget or a cost is refused, or None when it lies in range."""
    if math.isnan(value):
        return "is not a number"
    if not MONEY_LEAST <= value <= MONEY_MOST:
        return f"is out of range: money lies {MONEY_RANGE}"
    return None


def points_problem(value: float) -> str | None:
    """Why a ballot's points for a project are refused, or None when they lie in range."""
    if math.isnan(value):
        return "is not a number"
    if value < 0:
        return "is negative"
    if value > POINTS_MOST:
        return f"is out of range: points lie {POINTS_RANGE}"
    return None


def count_problem(text: str) -> str | None:
    """Why a count written as whole digits is refused, or None when it has at most COUNT_DIGITS digits."""
    if len(text.lstrip("0")) > COUNT_DIGITS:
        return f"is out of range: a count has at most {COUNT_DIGITS} digits"
    return None
