"""Participatory-budgeting elections decided by the Method of Equal Shares.

    import zuvenk

    election = zuvenk.read_election("city.pb")
    outcome = zuvenk.decide(election)  # the default rule, the utility model the ballots suggest
    explanation = zuvenk.explain(election, rule="utils", utility="cost")
    comparison = zuvenk.compare(election)  # beside the usual method and the recorded selection

The package's rooms, each a subpackage with one job: election (the data
model and the Pabulib reader), rules (deciding), explanations, comparison,
report (zuvenk.report, imported on its own), i18n, study, processes and cli
(the command-line tool, which this module does not import).
"""

from __future__ import annotations

from ._progress import ProgressCallback
from .comparison import Comparison, MethodFigures, comparison_of
from .election import Election, parse_election, read_election
from .errors import PabulibError, UnresolvedTie
from .explanations import (
    Explanation,
    FigureOptions,
    FundedMargin,
    NotFunded,
    Round,
    RunSummary,
    VoterSummary,
    explanation_of,
)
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
    RuleOptions,
    run_rule,
)

COMPLETIONS = tuple(COMPLETIONS_BY_NAME)

__all__ = [
    "RULES", "EQUAL_SHARES_RULES", "UTILITY_MODELS", "TIE_RULES", "COMPLETIONS", "DecidedTie", "ComparisonStep",
    "Election", "PabulibError", "UnresolvedTie", "read_election", "parse_election", "RuleOptions",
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
    return run_rule(election, RuleOptions(rule, utility, ties, completion, fill, comparison))


def explain(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
    whole_procedure: bool | None = None,
    progress: ProgressCallback | None = None,
    run_figures: bool | None = None,
) -> Explanation:
    """Explains the outcome of a rule of the Method of Equal Shares (one of
    zuvenk.EQUAL_SHARES_RULES, or recorded when the file records one) under a
    utility model, with the steps that follow its run (the options of
    zuvenk.decide). Raises as zuvenk.decide does, and ValueError for a rule
    that has no explanation.

    The figures about the whole procedure are computed when whole_procedure
    is True, never when False, and by default unless the election is too
    large for them (Explanation.whole_procedure says which); progress, when
    given, is called with the searches done and their number. The figures
    about the explained run alone (run_cost_needed, run_highest_cost), a few
    runs of the rule per project, likewise by run_figures
    (Explanation.run_figures_note says why they are missing)."""
    options = RuleOptions(rule, utility, ties, completion, fill, comparison)
    return explanation_of(election, options, FigureOptions(whole_procedure, run_figures), progress)


def compare(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
) -> Comparison:
    """The Method of Equal Shares (a rule of zuvenk.EQUAL_SHARES_RULES, or
    recorded; the options of zuvenk.decide) beside the usual method, the rule
    the file records and the recorded selection; failures as zuvenk.decide
    raises them."""
    return comparison_of(election, RuleOptions(rule, utility, ties, completion, fill, comparison))
