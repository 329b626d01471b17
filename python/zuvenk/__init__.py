"""Participatory-budgeting elections decided by the Method of Equal Shares.

    import zuvenk

    election = zuvenk.read_election("city.pb")
    outcome = zuvenk.decide(election)  # the default rule, the utility model the ballots suggest
    explanation = zuvenk.explain(election, rule="utils", utility="cost")
    comparison = zuvenk.compare(election)  # beside the usual method and the recorded selection

The command-line tool lives in zuvenk.cli, which this module does not import.
"""

from __future__ import annotations

from .comparison import Comparison, MethodFigures, compare
from .election import Election, parse_election, read_election
from .errors import PabulibError, UnresolvedTie
from .explanations import Explanation, FundedMargin, NotFunded, Round, RunSummary, VoterSummary, explain
from .rules import (
    COMPLETIONS_BY_NAME,
    DEFAULT_RULE,
    EQUAL_SHARES_RULES,
    RULES,
    TIE_RULES,
    UTILITY_MODELS,
    ComparisonStep,
    DecidedTie,
    FundedProject,
    Outcome,
    run_rule,
)

COMPLETIONS = tuple(COMPLETIONS_BY_NAME)

__all__ = [
    "RULES", "EQUAL_SHARES_RULES", "UTILITY_MODELS", "TIE_RULES", "COMPLETIONS", "DecidedTie", "ComparisonStep",
    "Election", "PabulibError", "UnresolvedTie", "read_election", "parse_election",
    "Outcome", "FundedProject", "decide",
    "Explanation", "RunSummary", "Round", "NotFunded", "FundedMargin", "VoterSummary", "explain",
    "Comparison", "MethodFigures", "compare",
]  # fmt: skip


def decide(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
) -> Outcome:
    """The projects that a rule of zuvenk.RULES (or a Pabulib name of one)
    funds: the Method of Equal Shares (zuvenk.EQUAL_SHARES_RULES), the usual
    method as cities run it (greedy, greedy-no-skip, greedy-threshold), or
    recorded, the rule the file's META records. A utility model (cost,
    approval or points; by default points for ballots that carry points,
    cost otherwise) says what a supporter draws from a project; the usual
    method counts votes and takes none. For the Method of Equal Shares,
    completion (one of zuvenk.COMPLETIONS) replaces the rule's own, fill adds
    the usual method's fill of what is left, and comparison the comparison
    step with the usual method's outcome. Raises ValueError
    (zuvenk.errors.BadInput) for a rule, utility model or step that does not
    apply, zuvenk.UnresolvedTie (a RuntimeError naming the projects) when the
    rule meets a tie it cannot break, unless ties="listed", which funds the
    tied project listed first and records the tie."""
    return run_rule(election, rule, utility, ties, completion, fill, comparison)
