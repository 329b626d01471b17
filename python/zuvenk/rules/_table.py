"""The rules that decide an election: one record each. The tool's --rule
choices and help, the report, the folder's scheduler and the explanations
read this table, and only this module names a rule. A new rule is a row;
a new way of deciding is a method (equal_shares.py, greedy.py) for rows.

Rows also carry the names that Pabulib files record in META `rule`, each on
the row that reproduces what the real files of that name fund; `recorded`
decides by that row."""

from __future__ import annotations

from dataclasses import dataclass
from itertools import groupby
from typing import ClassVar

from ..election import Election
from ..errors import NotApplicable, UnknownChoice
from ..i18n import N_
from ._arguments import UTILITY_MODELS
from ._equal_shares import EqualShares
from ._greedy import UsualMethod
from ._options import DEFAULT_RULE, RuleOptions
from ._outcome import Outcome
from ._steps import COMPLETIONS_BY_NAME, Steps, completion_named


@dataclass(frozen=True)
class AsRecorded:
    """Decides by the row of the rule that the file's META `rule` names."""

    family: ClassVar[str | None] = None


@dataclass(frozen=True)
class Rule:
    name: str  # as --rule takes it, and as outcomes and their JSON name it
    method: EqualShares | UsualMethod | AsRecorded  # how it decides
    help: str  # its words in --help, after "NAME: "
    title: str  # its name for people, in the report; a message of the catalogs
    label: str  # its column in a comparison, and its bar in the report's chart
    utility_models: tuple[str, ...] = ()  # the models that apply to it
    # The names Pabulib files record for what this row reproduces: --rule
    # takes them too, and recorded maps a file's META rule by them.
    pabulib_names: tuple[str, ...] = ()

    @property
    def explainable(self) -> bool:
        """Whether the engine explains it: the rules of the Method of Equal Shares."""
        return isinstance(self.method, EqualShares)

    @property
    def own_steps(self) -> Steps:
        """What follows the row's runs unless the options say otherwise."""
        return self.method.steps if isinstance(self.method, EqualShares) else Steps()

    @property
    def aliases(self) -> tuple[str, ...]:
        return tuple(name for name in self.pabulib_names if name != self.name)

    @property
    def work_grows_with_budget_per_voter(self) -> bool:
        """A completion makes a run for every raise of one unit per voter: the folder starts such decisions first."""
        return isinstance(self.method, EqualShares) and self.method.steps.completion.raises_budget

    def shown_with(self, utility_model: str) -> str:
        """The rule and its utility model (or what its votes count) as the terminal names them."""
        assert not isinstance(self.method, AsRecorded), "an outcome names the rule it was decided by"
        return f"{self.name} ({self.method.model_shown(utility_model)})"

    def checked_utility(self, utility: str | None) -> str | None:
        """The utility model asked for, or the row's only one; a model the row does not take is an error."""
        if utility is None:
            return self.utility_models[0] if len(self.utility_models) == 1 else None
        if utility in UTILITY_MODELS and self.utility_models and utility not in self.utility_models:
            raise NotApplicable(
                f"the rule {self.name} takes the utility model {' or '.join(self.utility_models)}, not {utility}"
            )
        return utility

    def steps_for(self, options: RuleOptions) -> Steps | None:
        """The row's own steps with the options asked for; None for the usual method, which takes none."""
        if isinstance(self.method, EqualShares):
            return self.method.steps.with_options(options)
        if completion_named(options.completion) or options.fill or options.comparison_step:
            raise NotApplicable(
                f"the rule {self.name} is the usual method; completions, the fill and the comparison step "
                "follow the Method of Equal Shares"
            )
        return None

    def decide(self, election: Election, options: RuleOptions) -> Outcome:
        method = self.method
        if isinstance(method, AsRecorded):
            return recorded_rule(election).decide(election, options)
        steps = self.steps_for(options)
        if isinstance(method, EqualShares):
            assert steps is not None
            return method.outcome(election, self.name, self.checked_utility(options.utility_model), options.ties, steps)
        return method.outcome(election, self.name, options.utility_model, options.ties)


ADD1, WHILE_FITS = COMPLETIONS_BY_NAME["add1"], COMPLETIONS_BY_NAME["add1-while-fits"]
# How the rules that cities record count votes, in their help.
USUAL_VOTES = (
    "votes are supporters, the points of cumulative and scoring ballots, or the rank points of ordinal ballots that "
    "the file's score column shows; equal votes go to the project listed first"
)

TABLE = (
    Rule(
        "add1",
        EqualShares("equal_shares_add1", Steps(ADD1)),
        help="completed by add-one as the method describes it (completion add1)",
        title=N_("Method of Equal Shares, with shares raised until no project fits"),
        label="Equal Shares (add1)",
        utility_models=UTILITY_MODELS,
    ),
    Rule(
        "utils",
        EqualShares("equal_shares_utils"),
        help="with utilities, one run at the budget",
        title=N_("Method of Equal Shares"),
        label="Equal Shares (utils)",
        utility_models=UTILITY_MODELS,
        pabulib_names=("equalshares",),
    ),
    Rule(
        "approval",
        EqualShares("equal_shares"),
        help="every supporter counts once: the utility model cost, computed by counting",
        title=N_("Method of Equal Shares, every supporter counting once"),
        label="Equal Shares (approval)",
        utility_models=("cost",),
    ),
    Rule(
        "equalshares/add1",
        EqualShares("equal_shares_utils", Steps(WHILE_FITS)),
        help="as cities record it: with utilities, completed by add-one while the next raise still fits the "
        "budget (completion add1-while-fits)",
        title=N_("Method of Equal Shares, with shares raised while the outcome fits the budget"),
        label="Equal Shares (equalshares/add1)",
        utility_models=UTILITY_MODELS,
        pabulib_names=("equalshares/add1",),
    ),
    Rule(
        "equalshares/add1-comparison",
        EqualShares("equal_shares_utils", Steps(WHILE_FITS, comparison_step=True)),
        help="equalshares/add1 followed by the comparison step with the usual method",
        title=N_(
            "Method of Equal Shares, with shares raised while the outcome fits the budget, then compared with the "
            "usual method"
        ),
        label="Equal Shares (equalshares/add1-comparison)",
        utility_models=UTILITY_MODELS,
        pabulib_names=("equalshares/add1-comparison",),
    ),
    Rule(
        "greedy",
        UsualMethod(),
        help="the usual method, the most votes first, each project funded while it fits in what is left of the "
        f"budget; {USUAL_VOTES}",
        title=N_("Usual method (most votes first)"),
        label="Greedy (most votes first)",
        pabulib_names=("greedy",),
    ),
    Rule(
        "greedy-no-skip",
        UsualMethod(skip=False, threshold_key="min_project_score_threshold", threshold_required=False),
        help="the usual method, stopping at the first project that does not fit (a project costing more than the "
        "whole budget never stops it), among the projects with at least META min_project_score_threshold votes "
        "where META gives it; Poznań's greedy-custom is this rule",
        title=N_("Usual method (most votes first), stopping at the first project that does not fit"),
        label="Greedy, stopping at the first that does not fit",
        # greedy-custom: every Poznań file that records it and its selection is this rule's outcome (README).
        pabulib_names=("greedy-no-skip", "greedy-custom"),
    ),
    Rule(
        "greedy-threshold",
        UsualMethod(threshold_key="min_project_score_threshold"),
        help="the usual method among the projects with at least META min_project_score_threshold votes",
        title=N_("Usual method (most votes first), among the projects with the votes the election required"),
        label="Greedy above the vote threshold",
        pabulib_names=("greedy-threshold",),
    ),
    Rule(
        "recorded",
        AsRecorded(),
        help="the rule the file's META rule records, by the row above that bears its name",
        title=N_("The rule the file records"),
        label="Rule the file records",
    ),
)
RULES_BY_NAME = {rule.name: rule for rule in TABLE}
RULES = tuple(RULES_BY_NAME)
# Every name --rule takes: the rows' own, then the Pabulib names the rows hold.
RULE_NAMES = (*RULES, *(alias for rule in TABLE for alias in rule.aliases))
EXPLAINABLE = tuple(rule for rule in TABLE if rule.explainable)
EQUAL_SHARES_RULES = tuple(rule.name for rule in EXPLAINABLE)
# The rules that explain, compare and report offer: those with explanations, and the file's own.
OFFERED_TO_EXPLAIN = tuple(rule for rule in TABLE if rule.explainable or isinstance(rule.method, AsRecorded))
# The usual method that comparisons and the comparison step set beside the Method of Equal Shares.
USUAL_METHOD = RULES_BY_NAME["greedy"]
BY_PABULIB_NAME = {name: rule for rule in TABLE for name in rule.pabulib_names}


def rule_named(name: str) -> Rule:
    """The row of a name --rule takes: its own, or a Pabulib name it holds."""
    if name in RULES_BY_NAME:
        return RULES_BY_NAME[name]
    if name in BY_PABULIB_NAME:
        return BY_PABULIB_NAME[name]
    raise UnknownChoice(f"unknown rule {name!r}")


def recorded_rule(election: Election) -> Rule:
    """The row that reproduces the rule the file's META records; one the file alone cannot reproduce is an error."""
    recorded = election.meta.get("rule")
    if not recorded:
        raise NotApplicable(f"{election.source}: the file records no rule (META has no rule)")
    if recorded not in BY_PABULIB_NAME:
        raise NotApplicable(
            f"{election.source}: the file records the rule {recorded!r}, which the file alone cannot reproduce; "
            f"the recorded rules decided here are {', '.join(BY_PABULIB_NAME)}"
        )
    return BY_PABULIB_NAME[recorded]


def required_election(election: object) -> Election:
    """The election of a call of the API; anything else (a path, say) is a TypeError that says what is needed."""
    if not isinstance(election, Election):
        given = repr(election)
        given = given if len(given) <= 60 else given[:57] + "..."
        raise TypeError(
            f"an Election is needed, as zuvenk.read_election(path) or zuvenk.parse_election(text) makes one; "
            f"given the {type(election).__name__} {given}"
        )
    return election


def resolved(name: str, election: Election) -> Rule:
    """The row that decides: the one named, or for recorded the one the file records."""
    required_election(election)
    rule = rule_named(name)
    return recorded_rule(election) if isinstance(rule.method, AsRecorded) else rule


def equal_shares_rule(name: str, election: Election) -> tuple[Rule, EqualShares]:
    """A rule of the Method of Equal Shares, and its method; any other is NotApplicable."""
    rule = resolved(name, election)
    if not isinstance(rule.method, EqualShares):
        raise NotApplicable(
            f"{election.source}: the rule {rule.name} is not the Method of Equal Shares and has no explanation; "
            f"explanations cover {', '.join(EQUAL_SHARES_RULES)}"
        )
    return rule, rule.method


def explained_rule(name: str, election: Election) -> tuple[Rule, EqualShares]:
    """A rule with explanations, and the method that explains it, for an election with voters to explain:
    without ballots there is no share per voter (the budget over no voters)."""
    chosen = equal_shares_rule(name, election)
    if not election.ballots:
        raise NotApplicable(
            f"{election.source}: the file has no ballots, so no voter has a share of the budget to explain; "
            "zuvenk decides it (nothing is funded)"
        )
    return chosen


def raises_budget(name: str, completion: str | None) -> bool:
    """Whether the rule's run may be at a raised budget, so that a tie names the run's budget.
    For recorded the file decides: naming it is then never wrong."""
    rule = rule_named(name)
    if isinstance(rule.method, AsRecorded):
        return True
    chosen = completion_named(completion)
    return chosen.raises_budget if chosen else rule.work_grows_with_budget_per_voter


def run_rule(election: Election, options: RuleOptions) -> Outcome:
    """What the rule named funds in the election (as zuvenk.decide)."""
    required_election(election)
    return rule_named(options.rule).decide(election, options)


def rules_help(rules: tuple[Rule, ...]) -> str:
    """The rules as --help lists them: each family once, then its rules."""
    parts = []
    for family, members in groupby(rules, key=lambda rule: rule.method.family):
        listed = "; ".join(
            f"{rule.name}{also_named(rule)}: {rule.help}{' (default)' if rule.name == DEFAULT_RULE else ''}"
            for rule in members
        )
        parts.append(f"{family}: {listed}" if family else listed)
    return "; ".join(parts)


def also_named(rule: Rule) -> str:
    return f" (also {', '.join(rule.aliases)})" if rule.aliases else ""
