"""Deciding an election: the table of rules (the Method of Equal Shares and
the usual method as cities run it), the steps that may follow a run of the
Method of Equal Shares, an election as the engine's arguments under a
utility model, the door to the compiled engine, and the outcome a rule
returns. Only this subpackage names a rule or calls the engine to decide."""

from . import _engine_calls as engine
from ._arguments import (
    ENGINE_MODELS,
    UTILITY_EFFECTS,
    UTILITY_MEANINGS,
    UTILITY_MODELS,
    BallotArrays,
    RuleArguments,
    ballot_arrays,
    ballot_table,
    entry_slices,
    project_counts,
    rule_arguments,
    supporter_counts,
    utility_model,
    viewed,
    with_added_ballots,
)
from ._comparison_step import ComparisonStep, comparison_step
from ._equal_shares import EqualShares, RulesInput, comparison_step_if_asked, finished
from ._greedy import RANK_POINTS, entry_projects, summed, votes
from ._options import DEFAULT_RULE, RuleOptions
from ._outcome import TIE_RULES, DecidedTie, FundedProject, Outcome, decided_ties, recorded_selection, ties_listed
from ._steps import COMPARISON_HELP, COMPLETIONS, COMPLETIONS_BY_NAME, FILL_HELP, Completion, Steps
from ._table import (
    EQUAL_SHARES_RULES,
    OFFERED_TO_EXPLAIN,
    RULE_NAMES,
    RULES,
    TABLE,
    USUAL_METHOD,
    Rule,
    equal_shares_rule,
    explained_rule,
    raises_budget,
    recorded_rule,
    rule_named,
    rules_help,
    run_rule,
)

__all__ = [
    "engine", "DEFAULT_RULE", "RuleOptions",
    "ENGINE_MODELS", "UTILITY_EFFECTS", "UTILITY_MODELS", "UTILITY_MEANINGS", "BallotArrays", "RuleArguments",
    "ballot_arrays", "ballot_table", "entry_slices", "project_counts", "rule_arguments", "supporter_counts",
    "utility_model", "viewed", "with_added_ballots",
    "ComparisonStep", "comparison_step",
    "EqualShares", "RulesInput", "comparison_step_if_asked", "finished",
    "RANK_POINTS", "entry_projects", "summed", "votes",
    "TIE_RULES", "DecidedTie", "FundedProject", "Outcome", "decided_ties", "recorded_selection", "ties_listed",
    "COMPARISON_HELP", "COMPLETIONS", "COMPLETIONS_BY_NAME", "FILL_HELP", "Completion", "Steps",
    "EQUAL_SHARES_RULES", "OFFERED_TO_EXPLAIN", "RULE_NAMES", "RULES", "TABLE", "USUAL_METHOD",
    "Rule", "equal_shares_rule", "explained_rule", "raises_budget", "recorded_rule", "rule_named", "rules_help",
    "run_rule",
]  # fmt: skip
