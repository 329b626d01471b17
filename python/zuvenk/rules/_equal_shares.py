"""The Method of Equal Shares as the package runs it: a rule of the engine on
the election's supporter lists under a utility model, followed by the steps
that the rule names or the caller asks for (steps.py)."""

from __future__ import annotations

from collections.abc import Callable, Mapping
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, ClassVar

from .. import _progress
from ..election import BallotTable, Election
from . import _engine_calls as engine
from ._arguments import BallotArrays, RuleArguments, ballot_arrays, rule_arguments, supporter_counts, utility_model
from ._comparison_step import ComparisonStep, comparison_step
from ._greedy import usual_outcome, votes
from ._outcome import Outcome, decided_ties, outcome_of, ties_listed
from ._steps import Steps

if TYPE_CHECKING:
    from .._engine import Decision, Explanation

# The comparison step for the method's outcome, or None when the steps make none.
CompareStep = Callable[[list[str]], ComparisonStep | None]


@dataclass(frozen=True)
class ProcedureDecision:
    """What the whole procedure funds: the engine's decision, then the comparison step."""

    decision: Decision
    funded: list[str]  # in funding order, after the comparison step
    filled: tuple[str, ...]  # added by the greedy fill, at the end of the method's outcome
    step: ComparisonStep | None


@dataclass(frozen=True)
class RulesInput:
    """What the rules were handed to explain an election: its ballots' arrays,
    and the supporter lists where they were built."""

    election: Election
    utility_model: str
    projects: list[str]
    cost: dict[str, float]
    arrays: BallotArrays
    args: RuleArguments | None

    @property
    def budget(self) -> float:
        return self.election.budget

    def arguments(self) -> RuleArguments:
        """The supporter lists, for deciding the election again with one thing changed."""
        return self.args or rule_arguments(self.election, self.utility_model)


@dataclass(frozen=True)
class EqualShares:
    """How a rule of the Method of Equal Shares decides: by a rule of the engine, then its steps."""

    engine_rule: str  # as zuvenk._engine names it
    steps: Steps = field(default_factory=Steps)  # the rule's own
    family: ClassVar[str] = "the Method of Equal Shares"

    @property
    def reads_ballot_arrays(self) -> bool:
        """Whether its rule takes the ballots' arrays: equal_shares counts supporters, from supporter lists."""
        return self.engine_rule != "equal_shares"

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str, steps: Steps) -> Outcome:
        listed, fill_by = ties_listed(ties), fill_votes(election, steps)
        completion = steps.completion.engine_name
        model = utility_model(election, utility)
        if self.reads_ballot_arrays and isinstance(election.ballots, BallotTable):
            # A file's ballots go to the engine as their table's arrays: no supporter list is built.
            ids = [p.id for p in election.projects]
            cost = {p.id: p.cost for p in election.projects}
            arrays = ballot_arrays(election, model)
            decision = engine.decision_of_ballots(
                self.engine_rule, ids, cost, arrays, election.budget, listed, completion, fill_by
            )
            counts = dict(zip(ids, supporter_counts(arrays, len(ids))))
        else:
            args = rule_arguments(election, model)
            decision = engine.decision(self.engine_rule, args, listed, completion, fill_by)
            counts = {p: len(backers) for p, backers in args.utilities.items()}
        decided = finished(decision, lambda funded: comparison_step_if_asked(election, funded, steps))
        return outcome_of(
            election, rule, model, decided.funded, counts, decided_ties(decided.decision["ties"]), steps,
            decided.filled, decided.step,
        )  # fmt: skip

    def decided(
        self,
        args: RuleArguments,
        listed: bool,
        steps: Steps,
        fill_by: Mapping[str, float] | None,
        compare: CompareStep,
        arrays: BallotArrays | None = None,
    ) -> ProcedureDecision:
        """The whole procedure on the rules' arguments: the engine's run with its
        completion and fill, then the comparison step. Deciding an election and
        deciding it again with one project changed (procedure.py) both come here.
        Given the ballots' arrays, the engine reads them in place of args' supporter lists."""
        completion = steps.completion.engine_name
        if arrays is None:
            decision = engine.decision(self.engine_rule, args, listed, completion, fill_by)
        else:
            decision = engine.decision_of_ballots(
                self.engine_rule, args.projects, args.cost, arrays, args.budget, listed, completion, fill_by
            )
        return finished(decision, compare)

    def explanation(
        self,
        election: Election,
        utility: str | None,
        ties: str,
        steps: Steps,
        boundaries: Callable[[int, int], bool] = lambda entries, projects: True,
    ) -> tuple[RulesInput, Explanation]:
        """The engine's explanation of the run, with what the rules were handed;
        with each project's boundaries in the run where boundaries(supporter
        entries, projects) says so. The rules with utilities read the ballots'
        arrays, as deciding does: no supporter list is built."""
        listed, fill_by, completion = ties_listed(ties), fill_votes(election, steps), steps.completion.engine_name
        model = utility_model(election, utility)
        ids = [p.id for p in election.projects]
        cost = {p.id: p.cost for p in election.projects}
        arrays = ballot_arrays(election, model)
        wanted = boundaries(sum(supporter_counts(arrays, len(ids))), len(ids))
        args = None if self.reads_ballot_arrays else rule_arguments(election, model)
        with _progress.step("explaining the rule's run"):
            if args is None:
                raw = engine.explanation_of_ballots(
                    self.engine_rule, ids, cost, arrays, election.budget, listed, completion, fill_by, wanted
                )
            else:
                raw = engine.explanation(self.engine_rule, args, listed, completion, fill_by, wanted)
        return RulesInput(election, model, ids, cost, arrays, args), raw

    @staticmethod
    def model_shown(utility_model: str) -> str:
        return f"{utility_model} utilities"


def finished(decision: Decision, compare: CompareStep) -> ProcedureDecision:
    """The engine's decision followed by the comparison step."""
    funded = decision["outcome"]
    filled = tuple(funded[len(funded) - decision["filled"] :])
    step = compare(funded)
    if step is not None and step.replaced:
        funded = list(step.usual)
    return ProcedureDecision(decision, funded, filled, step)


def fill_votes(election: Election, steps: Steps) -> dict[str, float] | None:
    """The votes the greedy fill ranks by, as the usual method counts them, when the steps fill."""
    return votes(election).of if steps.fill else None


def comparison_step_if_asked(election: Election, funded: list[str], steps: Steps) -> ComparisonStep | None:
    """The comparison step with the usual method's outcome, when the steps make it."""
    return comparison_step(election, funded, usual_outcome(election)) if steps.comparison_step else None
