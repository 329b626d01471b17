"""Why a rule funds what it funds: the rounds of the run whose outcome it
returns, the projects it leaves out and how close they came, how far the
funded ones could have cost more, and what the voters spent."""

from __future__ import annotations

import statistics
from collections.abc import Iterable, Mapping
from dataclasses import asdict, dataclass, fields, replace
from typing import TYPE_CHECKING, Any

from .comparison_step import ComparisonStep
from .election import Election, Project
from .equal_shares import compared
from .outcome import DecidedTie, decided_ties
from .rules import DEFAULT_RULE, explained_rule

if TYPE_CHECKING:
    from _typeshed import DataclassInstance

# Why a project of the election is not funded, as the engine names it.
REASONS = (
    "cost_not_positive",
    "no_supporters",
    "no_supporter_among_voters",
    "utility_not_positive",
    "dropped",  # its supporters held less than its cost
    "never_priced",
)
# The reasons as a person reads them, in the tool's tables and the report.
REASON_TEXT = {
    "cost_not_positive": "its cost is not above 0",
    "no_supporters": "no supporters",
    "no_supporter_among_voters": "no supporter is a voter",
    "utility_not_positive": "its supporters draw no utility",
    "dropped": "unaffordable",
    "never_priced": "never priced",
}


@dataclass(frozen=True)
class RunSummary:
    rule: str  # the tool's name of the rule, one of zuvenk.EQUAL_SHARES_RULES
    utility: str  # the utility model: cost, approval or points
    budget: float  # of the election
    run_budget: float  # of the run explained; a completion raises it above the election's budget
    raises: int  # how many raises of one unit per voter the run's budget is above the base
    share: float  # each voter's starting budget in the run
    completion: str = "none"  # the completion whose run is explained
    fill: bool = False  # whether the usual method filled what the run left
    comparison: bool = False  # whether the comparison step weighed the outcome against the usual method's


@dataclass(frozen=True)
class Round:
    project: str
    cost: float
    # 1 / price: the utility its supporters draw per unit of money; each round funds the best.
    score: float
    # What a supporter pays per unit of the utility it draws (the model's, not what the
    # rules are handed): a supporter paying in full pays price times its utility.
    price: float
    supporters: int
    paid_in_full: int  # supporters who paid the price for their utility
    capped: int  # supporters who paid everything they had left, less than that
    paid: float  # by all supporters together

    @property
    def rounding(self) -> float:
        """What the payments differ from the cost by (floating-point rounding)."""
        return self.paid - self.cost


@dataclass(frozen=True)
class NotFunded:
    project: str
    reason: str  # one of REASONS
    dropped_in_round: int | None  # 1-based; for the reason "dropped"
    shortfall: float | None  # cost minus what its supporters held at the end of the run (candidates only)
    cost_needed: float | None  # the highest cost at which the same run funds it; None if never a candidate


@dataclass(frozen=True)
class FundedMargin:
    project: str
    highest_cost: float  # at which the same run still funds it


@dataclass(frozen=True)
class VoterSummary:
    count: int  # distinct voters
    with_funded_project: int  # voters who support at least one funded project
    spent_nothing: int
    # Least, median and most share of its starting budget that a voter spent (None without voters).
    min: float | None
    median: float | None
    max: float | None
    spent_shares: tuple[float, ...]  # per voter, in the order of the election's ballots

    @classmethod
    def of(cls, spent_shares: Iterable[float], with_funded_project: int) -> VoterSummary:
        shares = tuple(spent_shares)
        return cls(
            count=len(shares),
            with_funded_project=with_funded_project,
            spent_nothing=sum(1 for share in shares if share == 0),
            min=min(shares, default=None),
            median=statistics.median(shares) if shares else None,
            max=max(shares, default=None),
            spent_shares=shares,
        )

    def as_json(self) -> dict[str, Any]:
        return {name: value for name, value in asdict(self).items() if name != "spent_shares"}


@dataclass(frozen=True)
class Explanation:
    run: RunSummary
    rounds: tuple[Round, ...]  # in funding order
    not_funded: tuple[NotFunded, ...]  # in the order of the election's projects
    funded_margin: tuple[FundedMargin, ...]
    voters: VoterSummary
    ties: tuple[DecidedTie, ...] = ()  # decided by listing (ties="listed")
    filled: tuple[str, ...] = ()  # added by the greedy fill after the run's rounds
    comparison_step: ComparisonStep | None = None  # when the comparison step was made

    @property
    def outcome(self) -> list[str]:
        """The funded projects in funding order: the rule's outcome, which the
        comparison step may have replaced by the usual method's."""
        if self.comparison_step is not None and self.comparison_step.replaced:
            return list(self.comparison_step.usual)
        return [r.project for r in self.rounds] + list(self.filled)

    def as_json(self) -> dict[str, Any]:
        return {
            "run": asdict(self.run),
            "rounds": [asdict(r) for r in self.rounds],
            "not_funded": [asdict(p) for p in self.not_funded],
            "funded_margin": [asdict(m) for m in self.funded_margin],
            "voters": self.voters.as_json(),
            "ties": [asdict(t) for t in self.ties],
            "filled": list(self.filled),
            "comparison_step": None if self.comparison_step is None else self.comparison_step.as_json(),
        }


def explain(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
) -> Explanation:
    """Explains the outcome of a rule of the Method of Equal Shares (one of
    zuvenk.EQUAL_SHARES_RULES, or recorded when the file records one) under a
    utility model (cost, approval or points; by default points for ballots
    that carry points, cost otherwise), with the steps that follow its run
    (as zuvenk.decide takes them). Raises ValueError (zuvenk.errors.BadInput)
    for a rule or utility model that does not apply, zuvenk.UnresolvedTie (a
    RuntimeError naming the projects) when the rule meets a tie it cannot
    break, unless ties="listed"."""
    chosen, method = explained_rule(rule, election)
    steps = chosen.steps_for(completion, fill, comparison)
    assert steps is not None  # a rule of the Method of Equal Shares
    args, raw = method.explanation(election, chosen.checked_utility(utility), ties, steps)
    run = RunSummary(
        chosen.name, args.utility_model, args.budget, raw["run_budget"], raw["raises"], raw["share"],
        steps.completion.name, steps.fill, steps.comparison,
    )  # fmt: skip
    explanation = explanation_of(run, raw)
    step = compared(election, [r.project for r in explanation.rounds] + list(explanation.filled), steps)
    return replace(explanation, comparison_step=step)


def explanation_of(run: RunSummary, raw: Mapping[str, Any]) -> Explanation:
    """The engine's explanation (a dict) as typed records; its prices, per
    unit of what the rules were handed (a utility over the project's cost),
    become prices per unit of the utility itself."""
    return Explanation(
        run=run,
        rounds=tuple(replace(r, price=r.price / r.cost) for r in (record(Round, r) for r in raw["rounds"])),
        not_funded=tuple(record(NotFunded, p) for p in raw["not_funded"]),
        funded_margin=tuple(record(FundedMargin, m) for m in raw["funded_margin"]),
        voters=VoterSummary.of(raw["spent_shares"], raw["with_funded_project"]),
        ties=decided_ties(raw["ties"]),
        filled=tuple(raw.get("filled", ())),
    )


def record[Record: DataclassInstance](cls: type[Record], fields_by_name: Mapping[str, Any]) -> Record:
    # By the record's own fields, so that a key the engine adds later is no error.
    return cls(**{f.name: fields_by_name[f.name] for f in fields(cls)})


def closest_first(not_funded: tuple[NotFunded, ...], projects: dict[str, Project]) -> list[NotFunded]:
    """By the cost needed as a share of the cost, highest first; projects that
    never were candidates last, in the election's order."""

    def closeness(project: NotFunded) -> float:
        if project.cost_needed is None:
            return float("-inf")
        return project.cost_needed / projects[project.project].cost

    return sorted(not_funded, key=closeness, reverse=True)
