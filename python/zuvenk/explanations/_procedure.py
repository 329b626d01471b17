"""A rule's whole procedure on one election, ready to decide it again with one
project changed: its cost, or more supporters voting for it alone. Each
decision takes the path of zuvenk.decide (equal_shares.EqualShares.decided:
the engine's run with the rule's completion and fill, then the comparison
step). What a supporter is handed does not depend on the project's cost under
any model (the approval and points models hand what is drawn to the engine's
drawn model), so a changed cost changes only the cost.

Built once per explanation, and sent to worker processes whole."""

from __future__ import annotations

import statistics
from collections.abc import Callable, Mapping
from dataclasses import dataclass, replace
from functools import cached_property, partial
from typing import TYPE_CHECKING

from ..election import Election
from ..errors import UnresolvedTie
from ..rules import (
    BallotArrays,
    ComparisonStep,
    EqualShares,
    RuleArguments,
    Steps,
    ballot_arrays,
    comparison_step,
    engine,
    finished,
    ties_listed,
    votes,
    with_added_ballots,
)

if TYPE_CHECKING:  # a dictionary type that only the engine's stub declares
    from .._engine import Decision, RunMemo

NEW_SUPPORTER = "zuvenk:new-supporter:"  # the ids of added voters, made unlike any of the file's


MemoDecision = Callable[[Mapping[str, float] | None], "Decision"]  # fill votes -> the engine's decision


@dataclass(frozen=True)
class AtCost:
    """The procedure's decision with one project's cost changed."""

    funded: bool  # whether it funds the project
    run_budget: float  # the budget of the run its completion chose
    others: float  # what the other projects it funds cost in all


def shares_runs(method: EqualShares, steps: Steps, utility_model: str) -> bool:
    """Whether the decisions of one search share their runs (Procedure.run_memo): a
    completion that raises the budget, over the ballots' arrays, with supporters
    handed 1 each (the engine's memo needs lists of utilities 1.0)."""
    return method.reads_ballot_arrays and steps.completion.raises_budget and utility_model != "points"


@dataclass(frozen=True)
class Procedure:
    election: Election
    method: EqualShares
    steps: Steps
    args: RuleArguments  # at the real costs
    listed: bool  # ties decided by listing
    votes: dict[str, float]  # as the usual method counts them: for the fill and the comparison step
    counts_supporters: bool  # whether a vote is a supporter (else points)
    points: dict[str, list[tuple[str, float]]] | None  # each project's supporters with their points (points model)
    # The ballots' arrays, which the engine reads in place of the supporter
    # lists where the rule takes them: no lists converted at each decision.
    arrays: BallotArrays | None = None

    @classmethod
    def of(cls, election: Election, method: EqualShares, args: RuleArguments, ties: str, steps: Steps) -> Procedure:
        """The procedure on the election's arguments under a utility model (rule_arguments)."""
        counted = votes(election)
        points = None
        if args.utility_model == "points":
            # The points themselves, as the model hands them: for the points an added supporter gives.
            points = args.utilities
        arrays = ballot_arrays(election, args.utility_model) if method.reads_ballot_arrays else None
        return cls(
            election, method, steps, args, ties_listed(ties), counted.of, counted.counted == "supporters", points,
            arrays,
        )  # fmt: skip

    def funded(
        self,
        args: RuleArguments,
        votes: dict[str, float],
        added: tuple[str, int] | None = None,
        arrays: BallotArrays | None = None,
    ) -> list[str]:
        """What the procedure funds on these arguments (and these ballots' arrays,
        else its own); an election the rule cannot decide (a tie it cannot break) funds nothing."""
        return self.decided(args, votes, added, arrays)[0]

    def decided(
        self,
        args: RuleArguments,
        votes: dict[str, float],
        added: tuple[str, int] | None = None,
        arrays: BallotArrays | None = None,
        memo: MemoDecision | None = None,
    ) -> tuple[list[str], float]:
        """What the procedure funds, and the budget of the run its completion chose;
        the engine's decision from the memo where given (run_memo), which must be
        of the same arguments."""
        fill_by = votes if self.steps.fill else None

        def compare(funded: list[str]) -> ComparisonStep | None:
            return self.compared(funded, args.cost, votes, added)

        try:
            if memo is not None:
                decided = finished(memo(fill_by), compare)
            else:
                decided = self.method.decided(args, self.listed, self.steps, fill_by, compare, arrays or self.arrays)
        except UnresolvedTie:
            return [], args.budget
        return decided.funded, decided.decision["run_budget"]

    def compared(
        self, funded: list[str], cost: dict[str, float], votes: dict[str, float], added: tuple[str, int] | None
    ) -> ComparisonStep | None:
        """The comparison step on the changed election: the usual method at its
        costs and votes; added voters, who vote for one project alone, prefer
        the outcome that funds it."""
        if not self.steps.comparison_step:
            return None
        ids = self.args.projects
        usual = engine.greedy(ids, cost, votes, self.args.budget, skip=True, threshold=0.0)
        step = comparison_step(self.election, funded, usual)
        if added is None:
            return step
        project, count = added
        lean = (project in funded) - (project in usual)
        return ComparisonStep(
            step.prefer_method + count * (lean > 0), step.prefer_usual + count * (lean < 0), step.usual
        )

    def funds_at_cost(self, project: str, cost: float) -> bool:
        """Whether the procedure funds project when it costs this much."""
        return project in self.funded(self.at_cost(project, cost), self.votes)

    def run_memo(self, project: str) -> RunMemo | None:
        """The engine's memo for the decisions with project changed, which share
        the runs where it stays out; none where the ballots' arrays are not read."""
        if self.arrays is None:
            return None
        return engine.run_memo(
            self.method.engine_rule, self.args, self.arrays, project, self.listed,
            self.steps.completion.engine_name, self.new_supporter_utility(project),
        )  # fmt: skip

    def decided_at_cost(self, project: str, cost: float, memo: RunMemo | None = None) -> AtCost:
        """What the procedure decides for project at this cost (with run_memo(project), sharing runs)."""
        args = self.at_cost(project, cost)
        made = None if memo is None else partial(engine.memo_decision, memo, cost=cost)
        funded, run_budget = self.decided(args, self.votes, memo=made)
        others = sum(args.cost[p] for p in funded if p != project)
        return AtCost(project in funded, run_budget, others)

    def run_boundary(self, project: str, run_budget: float) -> float | None:
        """Where one run at run_budget, without completion or steps, turns for
        project as its cost moves: the highest cost at which that run funds it
        (run_boundary); the run that the completion chose, held fixed."""
        if self.arrays is not None:
            return engine.run_boundary_of_ballots(
                self.method.engine_rule, self.args, self.arrays, run_budget, project, self.listed
            )
        return engine.run_boundary(self.method.engine_rule, self.args, run_budget, project, self.listed)

    def at_cost(self, project: str, cost: float) -> RuleArguments:
        return replace(self.args, cost={**self.args.cost, project: cost})

    def new_supporter_utility(self, project: str) -> float:
        """What the rules are handed for a new supporter of project."""
        return self.new_supporter_points(project) if self.args.utility_model == "points" else 1.0

    def funds_with_supporters(self, project: str, added: int, memo: RunMemo | None = None) -> bool:
        """Whether the procedure funds project when `added` more voters vote for it
        alone (with run_memo(project), sharing runs)."""
        points = self.new_supporter_points(project)
        utility = self.new_supporter_utility(project)
        added_votes = added * (1.0 if self.counts_supporters else points)
        votes = {**self.votes, project: self.votes[project] + added_votes}
        if memo is not None:
            made = partial(engine.memo_decision, memo, added=added)
            return project in self.decided(self.args, votes, (project, added), memo=made)[0]
        if self.arrays is not None:  # the new voters' ballots after the others, as in the lists below
            arrays = with_added_ballots(self.arrays, self.args.projects.index(project), added, utility)
            return project in self.funded(self.args, votes, (project, added), arrays)
        new_voters = [f"{self.new_voter_prefix}{i}" for i in range(added)]
        args = replace(
            self.args,
            voters=[*self.args.voters, *new_voters],
            utilities={
                **self.args.utilities,
                project: [*self.args.utilities[project], *((v, utility) for v in new_voters)],
            },
        )
        return project in self.funded(args, votes, (project, added))

    @cached_property
    def new_voter_prefix(self) -> str:
        """A prefix of voter ids that no voter of the file has."""
        prefix = NEW_SUPPORTER
        while any(voter.startswith(prefix) for voter in self.args.voters):
            prefix += "~"
        return prefix

    def new_supporter_points(self, project: str) -> float:
        """What an added supporter gives the project: 1, or under the points model
        the median of what its supporters gave it (1 when it has none)."""
        if self.points is None or not self.points[project]:
            return 1.0
        return float(statistics.median(points for _, points in self.points[project]))
