"""An election as the arguments of the rules of the engine (zuvenk._engine, as zuvenkbindings takes them)."""

from __future__ import annotations

from collections.abc import Iterable
from dataclasses import dataclass
from itertools import chain, islice, repeat
from operator import itemgetter

from .election import BallotTable, Election
from .errors import NotApplicable, UnknownChoice

UTILITY_MODELS = ("approval", "cost", "points")


@dataclass(frozen=True)
class RuleArguments:
    voters: list[str]
    projects: list[str]
    cost: dict[str, float]
    utilities: dict[str, list[tuple[str, float]]]  # real-valued, for equal_shares_utils and equal_shares_add1
    budget: float
    utility_model: str  # what the utilities are: approval, cost or points

    def counting_utilities(self) -> dict[str, list[tuple[str, int]]]:
        """Supporter lists for equal_shares, which counts supporters and reads no utility."""
        return {p: list(zip(map(itemgetter(0), supporters), repeat(1))) for p, supporters in self.utilities.items()}


def utility_model(election: Election, requested: str | None = None) -> str:
    """The utility model asked for, or by default points for ballots that
    carry points and approval otherwise."""
    model = requested or ("points" if election.has_points else "approval")
    if model not in UTILITY_MODELS:
        raise UnknownChoice(f"unknown utility model {model!r}")
    if model == "points" and not election.has_points:
        raise NotApplicable(f"{election.source} has {election.vote_type} ballots, which carry no points")
    return model


def rule_arguments(election: Election, requested_model: str | None = None) -> RuleArguments:
    """Supporter lists in ballot order; a supporter draws 1 (approval), the
    project's cost (cost) or the ballot's points (points) from a project."""
    model = utility_model(election, requested_model)
    ids = [p.id for p in election.projects]
    cost = {p.id: p.cost for p in election.projects}
    table = ballot_table(election, ids)
    supporters = supporter_lists(table, model, [cost[p] for p in ids])
    return RuleArguments(
        voters=list(table.voters),
        projects=ids,
        cost=cost,
        utilities=dict(zip(ids, supporters)),  # a project id listed twice keeps its last list, as a dict would
        budget=election.budget,
        utility_model=model,
    )


def ballot_table(election: Election, project_ids: list[str]) -> BallotTable:
    """The ballots as a table over the election's projects: the reader's own,
    or one built from whatever sequence of Ballots the election holds."""
    ballots = election.ballots
    if isinstance(ballots, BallotTable) and ballots.project_ids == project_ids:
        return ballots
    return BallotTable.of(ballots, project_ids)


def supporter_lists(table: BallotTable, model: str, costs: list[float]) -> list[list[tuple[str, float]]]:
    """For each project of the table, its (voter, utility) pairs in ballot order."""
    lists: list[list[tuple[str, float]]] = [[] for _ in table.project_ids]
    add = [supporters.append for supporters in lists]  # bound once, not looked up for every entry
    chosen = table.chosen.tolist()
    if model == "approval" or table.points is None and model == "points":  # a utility of 1 for every project
        for voter, start, end in zip(table.voters, table.offsets, islice(table.offsets, 1, None)):
            supporter = (voter, 1.0)  # one tuple for every project of the ballot
            for project in chosen[start:end]:
                add[project](supporter)
        return lists
    utilities: Iterable[float]
    if model == "cost":
        utilities = map(costs.__getitem__, chosen)
    else:
        assert table.points is not None  # a table without points has taken the first path
        utilities = table.points
    # A ballot's voter once for each project it names, repeated in C.
    voters = chain.from_iterable(map(repeat, table.voters, table.counts()))
    for project, supporter in zip(chosen, zip(voters, utilities)):
        add[project](supporter)
    return lists
