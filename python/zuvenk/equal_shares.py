"""The Method of Equal Shares as the package runs it: a rule of the engine on
the election's supporter lists under a utility model, followed by the steps
that the rule names or the caller asks for (steps.py)."""

from __future__ import annotations

from collections.abc import Callable, Mapping
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, ClassVar

from . import engine
from .arguments import RuleArguments, rule_arguments
from .comparison_step import ComparisonStep, comparison_step
from .election import Election
from .greedy import usual_outcome, votes
from .outcome import Outcome, decided_ties, outcome_of, ties_listed
from .steps import Steps

if TYPE_CHECKING:
    from ._engine import Decision, Explanation

# The comparison step for the method's outcome, or None when the steps make none.
CompareStep = Callable[[list[str]], ComparisonStep | None]


@dataclass(frozen=True)
class Decided:
    """What the whole procedure funds: the engine's decision, then the comparison step."""

    decision: Decision
    funded: list[str]  # in funding order, after the comparison step
    filled: tuple[str, ...]  # added by the greedy fill, at the end of the method's outcome
    step: ComparisonStep | None


@dataclass(frozen=True)
class EqualShares:
    """How a rule of the Method of Equal Shares decides: by a rule of the engine, then its steps."""

    engine_rule: str  # as zuvenk._engine names it
    steps: Steps = field(default_factory=Steps)  # the rule's own
    family: ClassVar[str] = "the Method of Equal Shares"

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str, steps: Steps) -> Outcome:
        args = rule_arguments(election, utility)
        decided = self.decided(
            args,
            ties_listed(ties),
            steps,
            fill_votes(election, steps),
            lambda funded: compared(election, funded, steps),
        )
        supporter_counts = {p: len(backers) for p, backers in args.utilities.items()}
        return outcome_of(
            election, rule, args.utility_model, decided.funded, supporter_counts,
            decided_ties(decided.decision["ties"]), steps, decided.filled, decided.step,
        )  # fmt: skip

    def decided(
        self,
        args: RuleArguments,
        listed: bool,
        steps: Steps,
        fill_by: Mapping[str, float] | None,
        compare: CompareStep,
    ) -> Decided:
        """The whole procedure on the rules' arguments: the engine's run with its
        completion and fill, then the comparison step. Deciding an election and
        deciding it again with one project changed (procedure.py) both come here."""
        decision = engine.decision(self.engine_rule, args, listed, steps.completion.engine_name, fill_by)
        funded = decision["outcome"]
        filled = tuple(funded[len(funded) - decision["filled"] :])
        step = compare(funded)
        if step is not None and step.replaced:
            funded = list(step.usual)
        return Decided(decision, funded, filled, step)

    def explanation(
        self, election: Election, utility: str | None, ties: str, steps: Steps
    ) -> tuple[RuleArguments, Explanation]:
        """The engine's explanation of the run, with the arguments it was computed from."""
        args = rule_arguments(election, utility)
        raw = engine.explanation(
            self.engine_rule, args, ties_listed(ties), steps.completion.engine_name, fill_votes(election, steps)
        )
        return args, raw

    @staticmethod
    def utility_words(utility: str) -> str:
        return f"{utility} utilities"


def fill_votes(election: Election, steps: Steps) -> dict[str, float] | None:
    """The votes the greedy fill ranks by, as the usual method counts them, when the steps fill."""
    return votes(election).of if steps.fill else None


def compared(election: Election, funded: list[str], steps: Steps) -> ComparisonStep | None:
    """The comparison step with the usual method's outcome, when the steps make it."""
    return comparison_step(election, funded, usual_outcome(election)) if steps.comparison else None
