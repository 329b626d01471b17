"""The rules that decide an election: one record each. The tool's --rule
choices and help, the report, the folder's scheduler and the explanations
read this table, and only this module names a rule. A new rule is a row;
a new way of deciding is a method (equal_shares.py, greedy.py) for rows."""

from __future__ import annotations

from dataclasses import dataclass
from itertools import groupby

from .arguments import UTILITY_MODELS
from .election import Election
from .equal_shares import EqualShares
from .errors import NotApplicable, UnknownChoice
from .greedy import UsualMethod
from .outcome import Outcome


@dataclass(frozen=True)
class Rule:
    name: str  # as --rule takes it, and as outcomes and their JSON name it
    method: EqualShares | UsualMethod  # how it decides
    help: str  # its words in --help, after "NAME: "
    report_words: str  # how the report names it, after "Method of Equal Shares, "
    label: str  # its column in a comparison, and its bar in the report's chart
    utility_models: tuple[str, ...]  # the models that apply to it
    # The add-one completion makes a run for every raise of one unit of money
    # per voter: the folder's scheduler starts such decisions first.
    work_grows_with_budget_per_voter: bool = False
    # A run's budget is not always the election's, so a tie names the run's.
    names_its_run_budget: bool = False

    @property
    def explainable(self) -> bool:
        """Whether explain, compare and report offer it: the engine explains its rules alone."""
        return isinstance(self.method, EqualShares)

    def words(self, utility: str) -> str:
        """The rule and its utility model as the terminal names them."""
        return f"{self.name} ({self.method.utility_words(utility)})"


TABLE = (
    Rule(
        "add1",
        EqualShares("equal_shares_add1"),
        help="completed by add-one",
        report_words="completed by raising the budget one unit per voter at a time (add1)",
        label="Equal Shares (add1)",
        utility_models=UTILITY_MODELS,
        work_grows_with_budget_per_voter=True,
        names_its_run_budget=True,
    ),
    Rule(
        "utils",
        EqualShares("equal_shares_utils"),
        help="with utilities",
        report_words="with utilities (utils)",
        label="Equal Shares (utils)",
        utility_models=UTILITY_MODELS,
    ),
    Rule(
        "approval",
        EqualShares("equal_shares"),
        help="every supporter counts once",
        report_words="every supporter counts once (approval)",
        label="Equal Shares (approval)",
        utility_models=UTILITY_MODELS,
    ),
    Rule(
        "greedy",
        UsualMethod(),
        help="the usual method, the most votes first (supporters; the points of cumulative and scoring ballots), "
        "each project funded while it fits in what is left of the budget, equal votes by lower cost, then by the "
        "order of the file",
        report_words="the usual method, most votes first (greedy)",
        label="Greedy (most votes first)",
        utility_models=("approval", "points"),  # supporters, or the points of ballots that write them out
    ),
)
DEFAULT_RULE = TABLE[0].name
RULES_BY_NAME = {rule.name: rule for rule in TABLE}
RULES = tuple(RULES_BY_NAME)
EXPLAINABLE = tuple(rule for rule in TABLE if rule.explainable)
EQUAL_SHARES_RULES = tuple(rule.name for rule in EXPLAINABLE)
# The usual method that comparisons set beside the Method of Equal Shares.
USUAL_METHOD = RULES_BY_NAME["greedy"]


def rule_named(name: str) -> Rule:
    if name not in RULES_BY_NAME:
        raise UnknownChoice(f"unknown rule {name!r}")
    return RULES_BY_NAME[name]


def explained_rule(name: str) -> tuple[Rule, EqualShares]:
    """A rule with explanations, and the method that explains it."""
    rule = rule_named(name)
    if not isinstance(rule.method, EqualShares):
        raise NotApplicable(
            f"the rule {rule.name} is not the Method of Equal Shares and has no explanation; "
            f"explanations cover {', '.join(EQUAL_SHARES_RULES)}"
        )
    return rule, rule.method


def run_rule(election: Election, rule: str = DEFAULT_RULE, utility: str | None = None, ties: str = "rule") -> Outcome:
    """What the rule named funds in the election (as zuvenk.decide)."""
    return rule_named(rule).method.outcome(election, rule, utility, ties)


def rules_help(rules: tuple[Rule, ...]) -> str:
    """The rules as --help lists them: each family once, then its rules."""
    parts = []
    for family, members in groupby(rules, key=lambda rule: rule.method.family):
        listed = "; ".join(
            f"{rule.name}: {rule.help}{' (default)' if rule.name == DEFAULT_RULE else ''}" for rule in members
        )
        parts.append(f"{family}: {listed}" if family else listed)
    return "; ".join(parts)
