"""The comparison step that some cities add to the Method of Equal Shares:
each voter prefers the outcome that funds more of the projects it voted for
(more of its points, for ballots with points); the usual method's outcome
replaces the method's when strictly more voters prefer it."""

from __future__ import annotations

import math
from dataclasses import dataclass
from itertools import islice
from typing import Any

from ..election import Election
from ._arguments import ballot_table


@dataclass(frozen=True)
class ComparisonStep:
    prefer_method: int  # voters who prefer the Method of Equal Shares' outcome
    prefer_usual: int  # voters who prefer the usual method's
    usual: tuple[str, ...]  # the usual method's outcome, in funding order

    @property
    def replaced(self) -> bool:
        """Whether the usual method's outcome is the one funded: equal counts keep the method's."""
        return self.prefer_usual > self.prefer_method

    def as_json(self) -> dict[str, Any]:
        return {
            "prefer_method": self.prefer_method,
            "prefer_usual": self.prefer_usual,
            "usual": list(self.usual),
            "replaced": self.replaced,
        }


def comparison_step(election: Election, method: list[str], usual: list[str]) -> ComparisonStep:
    """How many voters prefer each outcome. A ballot's difference between them
    is summed exactly: the points each outcome funds differ by whole sums
    of the ballot's own points, and math.fsum's correctly rounded total has
    the sign of the exact one."""
    table = ballot_table(election, [p.id for p in election.projects])
    in_method, in_usual = set(method), set(usual)
    # Per project number: +1 when only the method funds it, -1 when only the usual method does.
    leaning = [(p in in_method) - (p in in_usual) for p in table.project_ids]
    chosen = table.chosen.tolist()
    weights = None if table.points is None else table.points.tolist()
    prefer_method = prefer_usual = 0
    for start, end in zip(table.offsets, islice(table.offsets, 1, None)):
        sides = map(leaning.__getitem__, chosen[start:end])
        if weights is None:
            difference: float = sum(sides)
        else:
            difference = math.fsum(map(float.__mul__, weights[start:end], map(float, sides)))
        if difference > 0:
            prefer_method += 1
        elif difference < 0:
            prefer_usual += 1
    return ComparisonStep(prefer_method, prefer_usual, tuple(usual))
