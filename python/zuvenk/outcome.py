"""Running a rule on an election and describing what it funds."""

from __future__ import annotations

from dataclasses import dataclass

from . import _engine
from .arguments import RuleArguments, rule_arguments
from .pabulib import Election


def _counting(args: RuleArguments) -> tuple:
    return args.voters, args.projects, args.cost, args.counting_utilities(), args.budget


def _weighted(args: RuleArguments) -> tuple:
    return args.voters, args.projects, args.cost, args.utilities, args.budget


# The tool's rule names: the engine's function and how it takes the election.
RULE_FUNCTIONS = {
    "add1": (_engine.equal_shares_add1, _weighted),
    "utils": (_engine.equal_shares_utils, _weighted),
    "approval": (_engine.equal_shares, _counting),
}
RULES = tuple(RULE_FUNCTIONS)


@dataclass(frozen=True)
class FundedProject:
    id: str
    name: str | None
    cost: float
    supporters: int


@dataclass(frozen=True)
class Outcome:
    source: str
    rule: str
    utility_model: str
    budget: float
    funded: list[FundedProject]
    recorded: list[str] | None  # the file's own selection, when it records one

    @property
    def spent(self) -> float:
        return sum(p.cost for p in self.funded)

    @property
    def spent_share(self) -> float:
        """The share of the budget spent (0 for a budget of 0)."""
        return self.spent / self.budget if self.budget else 0.0

    def comparison(self) -> dict | None:
        if self.recorded is None:
            return None
        computed = [p.id for p in self.funded]
        return {
            "recorded": self.recorded,
            "agree": len(set(computed) & set(self.recorded)),
            "computed_only": [p for p in computed if p not in self.recorded],
            "recorded_only": [p for p in self.recorded if p not in computed],
        }

    def as_json(self) -> dict:
        return {
            "file": self.source,
            "rule": self.rule,
            "utility": self.utility_model,
            "budget": self.budget,
            "spent": self.spent,
            "funded": [vars(p) for p in self.funded],
            "comparison": self.comparison(),
        }


def run_rule(election: Election, rule: str = "add1", utility_model: str | None = None) -> Outcome:
    if rule not in RULE_FUNCTIONS:
        raise ValueError(f"unknown rule {rule!r}")
    function, arguments_of = RULE_FUNCTIONS[rule]
    args = rule_arguments(election, utility_model)
    winners = function(*arguments_of(args))
    projects = {p.id: p for p in election.projects}
    funded = [FundedProject(p, projects[p].name, projects[p].cost, len(args.utilities[p])) for p in winners]
    recorded = [p.id for p in election.projects if p.is_selected] if election.records_selection else None
    return Outcome(election.source, rule, args.utility_model, election.budget, funded, recorded)
