"""Why a rule funds what it funds: the rounds of the run whose outcome it
returns, the projects it leaves out, why, and how close they came, how far
the funded ones could have cost more, and what the voters spent.

Two kinds of figure: those about the explained run (run_cost_needed,
run_highest_cost: the engine's, with what the rules are handed held fixed)
help an analyst; those about the whole procedure (cost_to_win,
supporters_to_win, highest_cost) answer a resident, each found by deciding
the election again (procedure_figures.py)."""

from __future__ import annotations

import math
import statistics
import time
from collections.abc import Iterable, Mapping
from dataclasses import asdict, dataclass, fields, replace
from typing import TYPE_CHECKING, Any

from .. import _progress
from .._progress import ProgressCallback
from ..election import Election, Project
from ..rules import (
    ENGINE_MODELS,
    ComparisonStep,
    DecidedTie,
    RuleOptions,
    RulesInput,
    comparison_step_if_asked,
    decided_ties,
    explained_rule,
)
from ._procedure import Procedure, shares_runs
from ._reasons import Reason, reason_of
from ._run_payments import RunPayments
from ._whole_procedure import Search, WholeProcedure, whole_procedure_figures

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


@dataclass(frozen=True)
class RunSummary:
    rule: str  # the tool's name of the rule, one of zuvenk.EQUAL_SHARES_RULES
    utility_model: str  # cost, approval or points
    budget: float  # of the election
    run_budget: float  # of the run explained; a completion raises it above the election's budget
    raises: int  # how many raises of one unit per voter the run's budget is above the base
    share: float  # each voter's starting budget in the run
    completion: str = "none"  # the completion whose run is explained
    fill: bool = False  # whether the usual method filled what the run left
    comparison_step: bool = False  # whether the comparison step weighed the outcome against the usual method's

    def as_json(self) -> dict[str, Any]:
        # The JSON's keys as the tool has always written them.
        keys = {"utility_model": "utility", "comparison_step": "comparison"}
        return {keys.get(name, name): value for name, value in asdict(self).items()}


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
class MoneyWent:
    project: str  # a funded project
    amount: float  # what the supporters of a project not funded paid for it


@dataclass(frozen=True)
class NotFunded:
    project: str
    reason: str  # one of REASONS
    dropped_in_round: int | None  # 1-based; for the reason "dropped"
    shortfall: float | None  # cost minus what its supporters held at the end of the run (candidates only)
    run_cost_needed: float | None  # the highest cost at which the explained run funds it; None if never a candidate
    # The whole procedure decided again: the highest cost at or below its own at
    # which it is funded (None: no cost would do, or not computed) ...
    cost_to_win: float | None = None
    supporters_to_win: int | None = None  # ... and how many more supporters voting for it alone it needed
    # The share of its cost that its supporters still held when it was dropped (at the end of the run otherwise).
    effective_support: float | None = None
    money_went_to: tuple[MoneyWent, ...] = ()  # what its supporters paid for, before then, largest first
    plain: Reason | None = None  # the reason as a resident reads it

    def as_json(self) -> dict[str, Any]:
        data = asdict(self)
        del data["plain"]
        reason = self.plain or Reason(self.reason, {})
        data["reason"] = {"code": self.reason, "text": reason.text("en")}
        return data


@dataclass(frozen=True)
class FundedMargin:
    project: str
    run_highest_cost: float | None  # at which the explained run still funds it (None: not computed)
    highest_cost: float | None = None  # at which the whole procedure still funds it (None: not computed)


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
    whole_procedure: WholeProcedure = WholeProcedure(computed=False)  # whether its figures were computed
    run_figures_note: str | None = None  # why the figures about the explained run were not computed (None: they were)

    @property
    def outcome(self) -> list[str]:
        """The funded projects in funding order: the rule's outcome, which the
        comparison step may have replaced by the usual method's."""
        if self.comparison_step is not None and self.comparison_step.replaced:
            return list(self.comparison_step.usual)
        return [r.project for r in self.rounds] + list(self.filled)

    def as_json(self) -> dict[str, Any]:
        return {
            "run": self.run.as_json(),
            "rounds": [asdict(r) for r in self.rounds],
            "not_funded": [p.as_json() for p in self.not_funded],
            "funded_margin": [asdict(m) for m in self.funded_margin],
            "run_figures": {"computed": self.run_figures_note is None, "note": self.run_figures_note},
            "whole_procedure": {
                "computed": self.whole_procedure.computed,
                "note": self.whole_procedure.note,
                "runs": self.whole_procedure.runs,
            },
            "voters": self.voters.as_json(),
            "ties": [asdict(t) for t in self.ties],
            "filled": list(self.filled),
            "comparison_step": None if self.comparison_step is None else self.comparison_step.as_json(),
        }


@dataclass(frozen=True)
class FigureOptions:
    """Which figures an explanation computes beyond its run's own: each set
    always (True), never (False), or unless the election is too large for it
    (None)."""

    whole_procedure: bool | None = None  # the whole procedure's figures, each found by deciding again
    run_figures: bool | None = None  # the explained run's figures, a few runs of the rule per project


def explanation_of(
    election: Election,
    options: RuleOptions,
    figures: FigureOptions = FigureOptions(),
    progress: ProgressCallback | None = None,
) -> Explanation:
    """The explanation of a rule of the Method of Equal Shares on the election
    (zuvenk.explain); progress, when given, is called with the whole
    procedure's searches done and their number."""
    chosen, method = explained_rule(options.rule, election)
    steps = chosen.steps_for(options)
    assert steps is not None  # a rule of the Method of Equal Shares
    notes: list[str | None] = []

    def boundaries(entries: int, projects: int) -> bool:
        notes.append(run_figures_note(entries, projects, figures.run_figures))
        return notes[-1] is None

    start = time.perf_counter()
    given, raw = method.explanation(
        election, chosen.checked_utility(options.utility_model), options.ties, steps, boundaries
    )
    # Without the run's figures, explaining made the completion and one run more: about one decision.
    decision_seconds = time.perf_counter() - start if notes[-1] is not None else None
    run = RunSummary(
        chosen.name, given.utility_model, given.budget, raw["run_budget"], raw["raises"], raw["share"],
        steps.completion.name, steps.fill, steps.comparison_step,
    )  # fmt: skip
    explanation = replace(from_engine(run, raw), run_figures_note=notes[-1])
    step = comparison_step_if_asked(election, [r.project for r in explanation.rounds] + list(explanation.filled), steps)
    explanation = with_plain_reasons(replace(explanation, comparison_step=step), given, raw)
    if figures.whole_procedure is False:
        return explanation
    searches = searches_of(explanation, given.cost)

    def procedure() -> Procedure:  # its supporter lists are built only if a decision is made
        return Procedure.of(election, method, given.arguments(), options.ties, steps)

    shared = shares_runs(method, steps, given.utility_model)
    found = whole_procedure_figures(procedure, searches, figures.whole_procedure, progress, decision_seconds, shared)
    return with_whole_procedure(explanation, found)


# Supporter entries times projects above which the figures about the explained
# run are left out unless asked for: each project takes a few runs of the
# rule, hours for a national vote. The largest elections beside the project
# stay far below it (Lodz 2022: 5.2e7).
RUN_FIGURES_MOST_WORK = 2e9
RUN_FIGURES_TOO_LARGE = (
    "the figures about the explained run alone (run cost needed, run highest cost) were not computed: "
    "{projects:,} projects, each a few runs of the rule over {entries:,} supporter entries; ask for them with "
    "--run-figures (run_figures=True in Python)"
)
RUN_FIGURES_NOT_ASKED = "the figures about the explained run alone were not computed, as asked"


def run_figures_note(entries: int, projects: int, wanted: bool | None) -> str | None:
    """Why the figures about the explained run are left out: never when wanted
    is True, always when False, and by default for an election too large."""
    if wanted is True:
        return None
    if wanted is False:
        return RUN_FIGURES_NOT_ASKED
    if entries * projects <= RUN_FIGURES_MOST_WORK:
        return None
    return RUN_FIGURES_TOO_LARGE.format(projects=projects, entries=entries)


def with_plain_reasons(explanation: Explanation, given: RulesInput, raw: Mapping[str, Any]) -> Explanation:
    """The projects not funded with what their supporters held and spent, and the reason in plain words."""
    with _progress.step("following the voters' payments"):
        payments = RunPayments.of(given.arrays, given.projects, raw["rounds"], raw["share"])
    cost = given.cost
    not_funded = []
    for project in explanation.not_funded:
        until = project.dropped_in_round or len(explanation.rounds) + 1
        supporters = payments.supporters.get(project.project, 0)
        held = payments.held(project.project, until) if supporters else 0.0
        went = tuple(MoneyWent(p, amount) for p, amount in payments.spent_on(project.project, until))
        support = min(held / cost[project.project], 1.0) if cost[project.project] > 0 else None
        plain = reason_of(project.reason, supporters, held, cost[project.project], [m.project for m in went])
        not_funded.append(replace(project, effective_support=support, money_went_to=went, plain=plain))
    return replace(explanation, not_funded=tuple(not_funded))


def searches_of(explanation: Explanation, costs: Mapping[str, float]) -> list[Search]:
    """A search for each figure of the whole procedure, with the run's figure as its first guess."""
    share = explanation.run.share
    # By the whole procedure's outcome: the comparison step may fund what the run did not, and the other way round.
    outcome = set(explanation.outcome)
    searches = [
        Search("highest_cost", m.project, m.run_highest_cost) for m in explanation.funded_margin if m.project in outcome
    ]
    for project in explanation.not_funded:
        cost = costs[project.project]
        if cost <= 0 or project.project in outcome:
            continue
        if project.run_cost_needed is not None:
            searches.append(Search("cost_to_win", project.project, project.run_cost_needed))
        lacking = cost * (1 - (project.effective_support or 0.0))
        searches.append(Search("supporters_to_win", project.project, math.ceil(lacking / share) if share > 0 else 1))
    return searches


def with_whole_procedure(explanation: Explanation, figures: WholeProcedure) -> Explanation:
    margins = tuple(replace(m, highest_cost=figures.highest_cost.get(m.project)) for m in explanation.funded_margin)
    not_funded = tuple(
        replace(
            p,
            cost_to_win=figures.cost_to_win.get(p.project),
            supporters_to_win=figures.supporters_to_win.get(p.project),
        )
        for p in explanation.not_funded
    )
    return replace(explanation, funded_margin=margins, not_funded=not_funded, whole_procedure=figures)


def from_engine(run: RunSummary, raw: Mapping[str, Any]) -> Explanation:
    """The engine's explanation (a dict) as typed records. Its prices are per
    unit of what the rules were handed: under the cost model that is 1 for a
    supporter who draws the cost, so they become prices per unit of money;
    the drawn model is handed what a supporter draws already."""
    handed_per_cost = ENGINE_MODELS[run.utility_model] is None
    rounds = tuple(record(Round, r) for r in raw["rounds"])
    return Explanation(
        run=run,
        rounds=tuple(replace(r, price=r.price / r.cost) for r in rounds) if handed_per_cost else rounds,
        not_funded=tuple(
            NotFunded(p["project"], p["reason"], p["dropped_in_round"], p["shortfall"], p["cost_needed"])
            for p in raw["not_funded"]
        ),
        funded_margin=tuple(FundedMargin(m["project"], m["highest_cost"]) for m in raw["funded_margin"]),
        voters=VoterSummary.of(raw["spent_shares"], raw["with_funded_project"]),
        ties=decided_ties(raw["ties"]),
        filled=tuple(raw.get("filled", ())),
    )


def record[Record: DataclassInstance](cls: type[Record], fields_by_name: Mapping[str, Any]) -> Record:
    # By the record's own fields, so that a key the engine adds later is no error.
    return cls(**{f.name: fields_by_name[f.name] for f in fields(cls)})


def closest_first(not_funded: tuple[NotFunded, ...], projects: dict[str, Project]) -> list[NotFunded]:
    """By the cost to win as a share of the cost, highest first (by the explained
    run's cost needed where the whole procedure's figures were not computed);
    projects that no cost would fund last, in the election's order."""

    def closeness(project: NotFunded) -> float:
        needed = project.cost_to_win if project.cost_to_win is not None else project.run_cost_needed
        cost = projects[project.project].cost
        if needed is None or cost <= 0:
            return float("-inf")
        return needed / cost

    return sorted(not_funded, key=closeness, reverse=True)
