"""Running a rule on an election and describing what it funds."""

from __future__ import annotations

from dataclasses import dataclass

from . import _engine
from .arguments import RuleArguments, default_utility_model, rule_arguments
from .pabulib import Election

RULES = ("add1", "utils", "approval")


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
    model = utility_model or default_utility_model(election)
    args = rule_arguments(election, model)
    if rule == "approval":
        winners = _engine.equal_shares(*_positional(args, args.counting_utilities()))
    elif rule == "utils":
        winners = _engine.equal_shares_utils(*_positional(args, args.utilities))
    elif rule == "add1":
        winners = _engine.equal_shares_add1(*_positional(args, args.utilities))
    else:
        raise ValueError(f"unknown rule {rule!r}")
    projects = {p.id: p for p in election.projects}
    funded = [FundedProject(p, projects[p].name, projects[p].cost, len(args.utilities[p])) for p in winners]
    recorded = [p.id for p in election.projects if p.is_selected] if election.records_selection else None
    return Outcome(election.source, rule, model, election.budget, funded, recorded)


def _positional(args: RuleArguments, utilities: dict) -> tuple:
    return args.voters, args.projects, args.cost, utilities, args.budget
