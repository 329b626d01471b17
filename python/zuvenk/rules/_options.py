"""How to decide an election, as one record: the rule, the utility model,
the tie rule and the steps asked for. The public functions build it from
their keywords, the command line from its options, and everything under
them takes it whole."""

from __future__ import annotations

from dataclasses import dataclass

DEFAULT_RULE = "add1"


@dataclass(frozen=True)
class RuleOptions:
    rule: str = DEFAULT_RULE  # a name --rule takes: a row of the table of rules, or a Pabulib name of one
    utility_model: str | None = None  # cost, approval or points; None: the rule's own, or the election's default
    ties: str = "rule"  # one of TIE_RULES
    completion: str | None = None  # a completion's name in place of the rule's own; None: the rule's own
    fill: bool = False  # the usual method fills what the outcome leaves of the budget
    comparison_step: bool = False  # the comparison step with the usual method's outcome
