"""The Method of Equal Shares as the package runs it: a rule of the engine on
the election's supporter lists under a utility model."""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, ClassVar

from . import engine
from .arguments import RuleArguments, rule_arguments
from .election import Election
from .outcome import Outcome, decided_ties, outcome_of, ties_listed

if TYPE_CHECKING:
    from ._engine import Explanation


@dataclass(frozen=True)
class EqualShares:
    """How a rule of the Method of Equal Shares decides: by a rule of the engine."""

    engine_rule: str  # as zuvenk._engine names it
    family: ClassVar[str] = "the Method of Equal Shares"

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str) -> Outcome:
        args = rule_arguments(election, utility)
        decision = engine.decision(self.engine_rule, args, ties_listed(ties))
        supporter_counts = {p: len(backers) for p, backers in args.utilities.items()}
        return outcome_of(
            election, rule, args.utility_model, decision["outcome"], supporter_counts, decided_ties(decision["ties"])
        )

    def explanation(self, election: Election, utility: str | None, ties: str) -> tuple[RuleArguments, Explanation]:
        """The engine's explanation of the outcome, with the arguments it was computed from."""
        args = rule_arguments(election, utility)
        return args, engine.explanation(self.engine_rule, args, ties_listed(ties))

    @staticmethod
    def utility_words(utility: str) -> str:
        return f"{utility} utilities"
