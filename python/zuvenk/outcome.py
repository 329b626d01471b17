"""Running a rule on an election and describing what it funds."""

from __future__ import annotations

from dataclasses import asdict, dataclass

from . import _engine
from .arguments import RuleArguments, rule_arguments
from .pabulib import Election


# How a tie that the tie-breaking rule leaves standing is decided: it fails
# the rule ("rule", as the Method of Equal Shares specifies), or the project
# listed first in the file's PROJECTS section is funded ("listed").
TIE_RULES = ("rule", "listed")


def _arguments(args: RuleArguments) -> tuple:
    # The engine counts supporters for equal_shares whatever the utilities.
    return args.voters, args.projects, args.cost, args.utilities, args.budget


@dataclass(frozen=True)
class EngineRule:
    """A rule of zuvenk._engine, named as _engine.decide and _engine.explain take it."""

    name: str

    def decision(self, args: RuleArguments, ties: str = "rule") -> dict:
        return _engine.decide(self.name, *_arguments(args), ties_listed=_listed(ties))

    def explanation(self, args: RuleArguments, ties: str = "rule") -> dict:
        return _engine.explain(self.name, *_arguments(args), ties_listed=_listed(ties))


def _listed(ties: str) -> bool:
    if ties not in TIE_RULES:
        raise ValueError(f"unknown tie rule {ties!r}")
    return ties == "listed"


# The tool's rule names, each with its rule of the engine.
RULE_FUNCTIONS = {
    "add1": EngineRule("equal_shares_add1"),
    "utils": EngineRule("equal_shares_utils"),
    "approval": EngineRule("equal_shares"),
}
RULES = tuple(RULE_FUNCTIONS)


def engine_rule(rule: str) -> EngineRule:
    if rule not in RULE_FUNCTIONS:
        raise ValueError(f"unknown rule {rule!r}")
    return RULE_FUNCTIONS[rule]


@dataclass(frozen=True)
class DecidedTie:
    """A tie that the tie-breaking rule left standing, decided by the order of the projects."""

    round: int
    tied: tuple[str, ...]
    chosen: str  # listed first in the file's PROJECTS section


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
    ties: tuple[DecidedTie, ...] = ()  # decided by listing (ties="listed")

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
            "ties": [asdict(t) for t in self.ties],
        }


def decided_ties(raw: list[dict]) -> tuple[DecidedTie, ...]:
    return tuple(DecidedTie(t["round"], tuple(t["tied"]), t["chosen"]) for t in raw)


def run_rule(election: Election, rule: str = "add1", utility_model: str | None = None,
             ties: str = "rule") -> Outcome:
    chosen = engine_rule(rule)
    args = rule_arguments(election, utility_model)
    decision = chosen.decision(args, ties)
    winners = decision["outcome"]
    projects = {p.id: p for p in election.projects}
    funded = [FundedProject(p, projects[p].name, projects[p].cost, len(args.utilities[p])) for p in winners]
    recorded = [p.id for p in election.projects if p.is_selected] if election.records_selection else None
    return Outcome(election.source, rule, args.utility_model, election.budget, funded, recorded,
                   decided_ties(decision["ties"]))
