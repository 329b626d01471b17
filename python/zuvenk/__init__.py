"""Participatory-budgeting elections decided by the Method of Equal Shares.

    import zuvenk

    election = zuvenk.read_election("city.pb")
    outcome = zuvenk.decide(election)  # the default rule, the utility model the ballots suggest
    explanation = zuvenk.explain(election, rule="utils", utility="cost")
    comparison = zuvenk.compare(election)  # beside the usual method and the recorded selection

The command-line tool lives in zuvenk.cli, which this module does not import.
"""

from __future__ import annotations

from .arguments import UTILITY_MODELS
from .comparison import Comparison, MethodFigures, compare
from .election import Election
from .errors import PabulibError, UnresolvedTie
from .explanation import Explanation, FundedMargin, NotFunded, Round, RunSummary, VoterSummary, explain
from .outcome import TIE_RULES, DecidedTie, FundedProject, Outcome
from .pabulib import parse_election, read_election
from .rules import DEFAULT_RULE, EQUAL_SHARES_RULES, RULES, run_rule

__all__ = [
    "RULES", "EQUAL_SHARES_RULES", "UTILITY_MODELS", "TIE_RULES", "DecidedTie",
    "Election", "PabulibError", "UnresolvedTie", "read_election", "parse_election",
    "Outcome", "FundedProject", "decide",
    "Explanation", "RunSummary", "Round", "NotFunded", "FundedMargin", "VoterSummary", "explain",
    "Comparison", "MethodFigures", "compare",
]  # fmt: skip


def decide(election: Election, rule: str = DEFAULT_RULE, utility: str | None = None, ties: str = "rule") -> Outcome:
    """The projects that a rule of zuvenk.RULES funds: the Method of Equal
    Shares (zuvenk.EQUAL_SHARES_RULES), or the usual method (most votes first
    while the budget lasts), under a utility model (approval, cost or points;
    by default points for ballots that carry points; the usual method counts
    supporters, or the points of cumulative and scoring ballots, and takes no
    other). Raises ValueError (zuvenk.errors.BadInput) for a rule or utility
    model that does not apply, zuvenk.UnresolvedTie (a RuntimeError naming
    the projects) when the rule meets a tie it cannot break, unless
    ties="listed", which funds the tied project listed first and records the tie."""
    return run_rule(election, rule, utility, ties)
