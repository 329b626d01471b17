"""Running a rule on an election and describing what it funds."""

from __future__ import annotations

from dataclasses import asdict, dataclass

from . import _engine
from .arguments import RuleArguments, rule_arguments
from .greedy import GREEDY, counts_points, greedy_selection, supporters, votes_model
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
    """A rule of zuvenk._engine, named as _engine.decision and _engine.explanation take it."""

    name: str

    def decision(self, args: RuleArguments, ties: str = "rule") -> dict:
        return _engine.decision(self.name, *_arguments(args), ties_listed=_listed(ties))

    def explanation(self, args: RuleArguments, ties: str = "rule") -> dict:
        return _engine.explanation(self.name, *_arguments(args), ties_listed=_listed(ties))


def _listed(ties: str) -> bool:
    if ties not in TIE_RULES:
        raise ValueError(f"unknown tie rule {ties!r}")
    return ties == "listed"


# The tool's names of the Method of Equal Shares, each with its rule of the engine.
RULE_FUNCTIONS = {
    "add1": EngineRule("equal_shares_add1"),
    "utils": EngineRule("equal_shares_utils"),
    "approval": EngineRule("equal_shares"),
}
EQUAL_SHARES_RULES = tuple(RULE_FUNCTIONS)
# Every rule that decides an election; greedy, the usual method, is computed in zuvenk.greedy.
RULES = (*EQUAL_SHARES_RULES, GREEDY)


def engine_rule(rule: str) -> EngineRule:
    if rule == GREEDY:
        raise ValueError(f"the rule {GREEDY} is not the Method of Equal Shares and has no explanation; "
                         f"explanations cover {', '.join(EQUAL_SHARES_RULES)}")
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
    if rule == GREEDY:
        return greedy_outcome(election, utility_model, ties)
    chosen = engine_rule(rule)
    args = rule_arguments(election, utility_model)
    decision = chosen.decision(args, ties)
    supporter_counts = {p: len(backers) for p, backers in args.utilities.items()}
    return outcome_of(election, rule, args.utility_model, decision["outcome"], supporter_counts,
                      decided_ties(decision["ties"]))


def greedy_outcome(election: Election, utility_model: str | None, ties: str) -> Outcome:
    """The usual method; its utility model is what its votes count, as the ballots fix it."""
    _listed(ties)  # checked as for every rule, though greedy orders every tie itself
    model = votes_model(election)
    if utility_model not in (None, model):
        counted = "points" if counts_points(election) else "supporters"
        raise ValueError(f"{election.source}: the rule {GREEDY} counts the {counted} of {election.vote_type} "
                         f"ballots; the utility model {utility_model} does not apply to it")
    return outcome_of(election, GREEDY, model, greedy_selection(election), supporters(election))


def outcome_of(election: Election, rule: str, utility_model: str, winners: list[str],
               supporter_counts: dict[str, int], ties: tuple[DecidedTie, ...] = ()) -> Outcome:
    projects = {p.id: p for p in election.projects}
    funded = [FundedProject(p, projects[p].name, projects[p].cost, supporter_counts[p]) for p in winners]
    return Outcome(election.source, rule, utility_model, election.budget, funded, recorded_selection(election),
                   ties)


def recorded_selection(election: Election) -> list[str] | None:
    """The projects the file records as selected (a recorded 1), when it records a selection."""
    return [p.id for p in election.projects if p.is_selected] if election.records_selection else None
