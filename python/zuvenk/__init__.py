"""Participatory-budgeting elections decided by the Method of Equal Shares.

    import zuvenk

    election = zuvenk.read_election("city.pb")
    outcome = zuvenk.decide(election)  # rule add1, the utility model the ballots suggest
    explanation = zuvenk.explain(election, rule="utils", utility="cost")
    comparison = zuvenk.compare(election)  # beside greedy and the recorded selection

The command-line tool lives in zuvenk.cli, which this module does not import.
"""

from __future__ import annotations

from .arguments import UTILITY_MODELS
from .comparison import Comparison, MethodFigures, compare
from .explanation import Explanation, FundedMargin, NotFunded, Round, RunSummary, VoterSummary, explain
from .outcome import EQUAL_SHARES_RULES, RULES, TIE_RULES, DecidedTie, FundedProject, Outcome, run_rule
from .pabulib import Election, PabulibError, parse_election, read_election

__all__ = [
    "RULES", "EQUAL_SHARES_RULES", "UTILITY_MODELS", "TIE_RULES", "DecidedTie",
    "Election", "PabulibError", "read_election", "parse_election",
    "Outcome", "FundedProject", "decide",
    "Explanation", "RunSummary", "Round", "NotFunded", "FundedMargin", "VoterSummary", "explain",
    "Comparison", "MethodFigures", "compare",
]


def decide(election: Election, rule: str = "add1", utility: str | None = None, ties: str = "rule") -> Outcome:
    """The projects that a rule (add1, utils or approval, the Method of Equal
    Shares; or greedy, the usual method: most votes first while the budget
    lasts) funds under a utility model (approval, cost or points; by default
    points for ballots that carry points; greedy counts supporters, or the
    points of cumulative and scoring ballots, and takes no other). Raises
    ValueError for a rule or utility model that does not apply, RuntimeError
    when the rule meets a tie it cannot break (zuvenk._engine.UnresolvedTie,
    naming the projects) unless ties="listed", which funds the tied project
    listed first and records the tie."""
    return run_rule(election, rule, utility, ties)
