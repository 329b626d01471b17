"""The usual method of participatory budgets: the projects with the most votes
first, each funded while it fits in what is left of the budget.

Votes are what the ballots give: the number of supporters for approval,
choose-1 and ordinal ballots (a ranking approves what it ranks; its Borda
points are not summed), the sum of the points for cumulative and scoring
ballots. Equal votes go to the cheaper project, then to the one listed first
in the file. A project without votes is never funded: it would serve nobody.
"""

from __future__ import annotations

from collections import Counter
from collections.abc import Iterable
from dataclasses import dataclass
from itertools import repeat
from typing import ClassVar

from .arguments import ballot_table
from .election import POINTS_COLUMN_BALLOTS, Election
from .errors import NotApplicable
from .outcome import Outcome, outcome_of, ties_listed


@dataclass(frozen=True)
class UsualMethod:
    """How the usual method decides: computed here, most votes first. Its
    utility model is what its votes count, as the ballots fix it."""

    family: ClassVar[str | None] = None  # no family of rules: --help names it alone

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str) -> Outcome:
        ties_listed(ties)  # checked as for every rule, though greedy orders every tie itself
        model = votes_model(election)
        if utility not in (None, model):
            counted = "points" if counts_points(election) else "supporters"
            raise NotApplicable(
                f"{election.source}: the rule {rule} counts the {counted} of {election.vote_type} "
                f"ballots; the utility model {utility} does not apply to it"
            )
        return outcome_of(election, rule, model, greedy_selection(election), supporters(election))

    @staticmethod
    def utility_words(utility: str) -> str:
        return f"votes: {'points' if utility == 'points' else 'supporters'}"


def counts_points(election: Election) -> bool:
    """Whether votes are summed points (cumulative, scoring), not supporters."""
    return election.vote_type in POINTS_COLUMN_BALLOTS


def votes_model(election: Election) -> str:
    """The utility model that the votes amount to: points, or approval (supporters)."""
    return "points" if counts_points(election) else "approval"


def votes(election: Election) -> dict[str, float]:
    """Each project's votes, in the order of the election's projects; points
    are summed ballot by ballot."""
    table = ballot_table(election, [p.id for p in election.projects])
    totals = dict.fromkeys(table.project_ids, 0.0)
    summed: Iterable[float] = repeat(1.0)
    if counts_points(election) and table.points is not None:
        summed = table.points
    for project, points in zip(table.chosen, summed):
        totals[table.project_ids[project]] += points
    return totals


def supporters(election: Election) -> dict[str, int]:
    """How many ballots name each project."""
    table = ballot_table(election, [p.id for p in election.projects])
    counts = dict.fromkeys(table.project_ids, 0)
    for project, count in Counter(table.chosen).items():
        counts[table.project_ids[project]] += count
    return counts


def voting_order(election: Election, project_votes: dict[str, float]) -> list[str]:
    """Most votes first; equal votes by lower cost, then by the order of the file."""
    ranked = sorted(enumerate(election.projects), key=lambda item: (-project_votes[item[1].id], item[1].cost, item[0]))
    return [project.id for _, project in ranked]


def greedy_selection(election: Election) -> list[str]:
    """The funded projects in funding order."""
    project_votes = votes(election)
    cost = {p.id: p.cost for p in election.projects}
    funded: list[str] = []
    spent = 0.0
    for project in voting_order(election, project_votes):
        # Summing what is spent, not subtracting from what is left, keeps whole costs exact.
        if project_votes[project] > 0 and spent + cost[project] <= election.budget:
            funded.append(project)
            spent += cost[project]
    return funded
