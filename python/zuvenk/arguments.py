"""An election as the arguments of the rules of zuvenkbindings."""

from __future__ import annotations

from dataclasses import dataclass

from .pabulib import Election

UTILITY_MODELS = ("approval", "cost", "points")


@dataclass(frozen=True)
class RuleArguments:
    voters: list[str]
    projects: list[str]
    cost: dict[str, float]
    utilities: dict[str, list[tuple[str, float]]]  # real-valued, for equal_shares_utils and equal_shares_add1
    budget: float

    def counting_utilities(self) -> dict[str, list[tuple[str, int]]]:
        """Supporter lists for equal_shares, which counts supporters and reads no utility."""
        return {p: [(v, 1) for v, _ in supporters] for p, supporters in self.utilities.items()}


def default_utility_model(election: Election) -> str:
    return "points" if election.has_points else "approval"


def rule_arguments(election: Election, utility_model: str | None = None) -> RuleArguments:
    """Supporter lists in ballot order; a supporter draws 1 (approval), the
    project's cost (cost) or the ballot's points (points) from a project."""
    model = utility_model or default_utility_model(election)
    if model not in UTILITY_MODELS:
        raise ValueError(f"unknown utility model {model!r}")
    if model == "points" and not election.has_points:
        raise ValueError(f"{election.source} has {election.vote_type} ballots, which carry no points")
    cost = {p.id: p.cost for p in election.projects}
    utilities: dict[str, list[tuple[str, float]]] = {p.id: [] for p in election.projects}
    for ballot in election.ballots:
        for project, points in ballot.points.items():
            utility = 1.0 if model == "approval" else cost[project] if model == "cost" else points
            utilities[project].append((ballot.voter, utility))
    return RuleArguments(
        voters=[b.voter for b in election.ballots],
        projects=[p.id for p in election.projects],
        cost=cost,
        utilities=utilities,
        budget=election.budget,
    )
