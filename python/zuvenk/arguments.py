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
    utility_model: str  # what the utilities are: approval, cost or points

    def counting_utilities(self) -> dict[str, list[tuple[str, int]]]:
        """Supporter lists for equal_shares, which counts supporters and reads no utility."""
        return {p: [(v, 1) for v, _ in supporters] for p, supporters in self.utilities.items()}


def utility_model(election: Election, requested: str | None = None) -> str:
    """The utility model asked for, or by default points for ballots that
    carry points and approval otherwise."""
    model = requested or ("points" if election.has_points else "approval")
    if model not in UTILITY_MODELS:
        raise ValueError(f"unknown utility model {model!r}")
    if model == "points" and not election.has_points:
        raise ValueError(f"{election.source} has {election.vote_type} ballots, which carry no points")
    return model


def rule_arguments(election: Election, requested_model: str | None = None) -> RuleArguments:
    """Supporter lists in ballot order; a supporter draws 1 (approval), the
    project's cost (cost) or the ballot's points (points) from a project."""
    model = utility_model(election, requested_model)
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
        utility_model=model,
    )
