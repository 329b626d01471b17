"""The Method of Equal Shares as the package runs it: a rule of the engine on
the election's supporter lists under a utility model, followed by the steps
that the rule names or the caller asks for (steps.py)."""

from __future__ import annotations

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
    from ._engine import Explanation


@dataclass(frozen=True)
class EqualShares:
    """How a rule of the Method of Equal Shares decides: by a rule of the engine, then its steps."""

    engine_rule: str  # as zuvenk._engine names it
    steps: Steps = field(default_factory=Steps)  # the rule's own
    family: ClassVar[str] = "the Method of Equal Shares"

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str, steps: Steps) -> Outcome:
        args = rule_arguments(election, utility)
        decision = engine.decision(
            self.engine_rule, args, ties_listed(ties), steps.completion.engine_name, fill_votes(election, steps)
        )
        funded = decision["outcome"]
        filled = tuple(funded[len(funded) - decision["filled"] :])
        step = compared(election, funded, steps)
        if step is not None and step.replaced:
            funded = list(step.usual)
        supporter_counts = {p: len(backers) for p, backers in args.utilities.items()}
        return outcome_of(
            election, rule, args.utility_model, funded, supporter_counts, decided_ties(decision["ties"]),
            steps, filled, step,
        )  # fmt: skip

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
