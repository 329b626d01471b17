"""The Method of Equal Shares beside the usual method (greedy) and the file's
recorded selection: what each funds and spends, and what it gives the voters."""

from __future__ import annotations

from dataclasses import asdict, dataclass, replace
from typing import Any

from ..election import BallotTable, Election
from ..errors import BadInput
from ..rules import (
    USUAL_METHOD,
    ComparisonStep,
    DecidedTie,
    Rule,
    RuleOptions,
    Steps,
    ballot_table,
    entry_projects,
    equal_shares_rule,
    recorded_rule,
    recorded_selection,
    rule_named,
    run_rule,
)

# The methods compared, as the JSON names them: the Method of Equal Shares,
# the usual method (by its rule's name), the rule the file records (decided
# here) and the file's recorded selection.
EQUAL_SHARES, USUAL, RECORDED_RULE, RECORDED = "equal_shares", USUAL_METHOD.name, "recorded_rule", "recorded"


@dataclass(frozen=True)
class MethodFigures:
    method: str  # EQUAL_SHARES, USUAL or RECORDED
    funded: tuple[str, ...]  # in funding order; the recorded selection in the file's order
    spent: float
    spent_share: float  # of the budget (0 for a budget of 0)
    # Over all voters (0 without voters): the share who voted for at least one
    # funded project, how many funded projects a voter voted for, and the money
    # spent on the funded projects a voter voted for.
    voters_with_funded_project: float
    funded_per_voter: float
    money_per_voter: float
    only_here: tuple[str, ...]  # funded by this method and by no other method compared


@dataclass(frozen=True)
class Comparison:
    source: str
    budget: float
    voters: int
    rule: str  # the rule of the Method of Equal Shares, one of zuvenk.EQUAL_SHARES_RULES
    utility_model: str
    # equal_shares, the usual method, the rule the file records (when it is
    # another that the tool decides), then recorded when the file records a selection
    methods: tuple[MethodFigures, ...]
    ties: tuple[DecidedTie, ...] = ()  # decided by listing in the Equal Shares run
    steps: Steps | None = None  # what followed the Equal Shares run
    comparison_step: ComparisonStep | None = None  # when the steps made it
    recorded_rule: str | None = None  # the rule the file records, when the tool decides it

    def method(self, name: str) -> MethodFigures | None:
        return next((m for m in self.methods if m.method == name), None)

    def label(self, figures: MethodFigures) -> str:
        """How a person reads the method's name."""
        return {
            EQUAL_SHARES: rule_named(self.rule).label,
            USUAL: USUAL_METHOD.label,
            RECORDED_RULE: f"Rule the file records ({self.recorded_rule})",
            RECORDED: "Recorded selection",
        }[figures.method]

    def as_json(self) -> dict[str, Any]:
        return {
            "file": self.source,
            "budget": self.budget,
            "voters": self.voters,
            "rule": self.rule,
            "utility": self.utility_model,
            "methods": {m.method: {k: v for k, v in asdict(m).items() if k != "method"} for m in self.methods},
            "ties": [asdict(t) for t in self.ties],
            "steps": None if self.steps is None else self.steps.as_json(),
            "comparison_step": None if self.comparison_step is None else self.comparison_step.as_json(),
            "recorded_rule": self.recorded_rule,
        }


def comparison_of(election: Election, options: RuleOptions) -> Comparison:
    """The rule's outcome, of the Method of Equal Shares, beside the others (zuvenk.compare)."""
    chosen, _ = equal_shares_rule(options.rule, election)
    outcome = run_rule(election, replace(options, rule=chosen.name))
    decided = EqualSharesResult(
        outcome.rule, outcome.utility_model, [p.id for p in outcome.funded], outcome.ties, outcome.steps,
        outcome.comparison_step,
    )  # fmt: skip
    return comparison_beside(election, decided, options.ties)


@dataclass(frozen=True)
class EqualSharesResult:
    """What the comparison takes of an Equal Shares outcome, which an explanation may give as well."""

    rule: str
    utility_model: str
    funded: list[str]  # in funding order
    ties: tuple[DecidedTie, ...] = ()
    steps: Steps | None = None
    comparison_step: ComparisonStep | None = None


def comparison_beside(election: Election, outcome: EqualSharesResult, ties: str = "rule") -> Comparison:
    """The comparison for an Equal Shares outcome already computed; ties is the tie rule for the rule beside it."""
    selections = {EQUAL_SHARES: outcome.funded, USUAL: [p.id for p in run_rule(election, RuleOptions(USUAL)).funded]}
    beside = rule_beside(election, outcome.rule)
    if beside is not None:
        selections[RECORDED_RULE] = [p.id for p in run_rule(election, RuleOptions(beside.name, ties=ties)).funded]
    recorded = recorded_selection(election)
    if recorded is not None:
        selections[RECORDED] = recorded
    cost = {p.id: p.cost for p in election.projects}
    per_voter = voter_figures(ballot_table(election, [p.id for p in election.projects]), selections, cost)
    methods = tuple(
        figures_of(election, cost, method, funded, others(selections, method), per_voter[method])
        for method, funded in selections.items()
    )
    return Comparison(
        election.source, election.budget, len(election.ballots), outcome.rule, outcome.utility_model, methods,
        outcome.ties, outcome.steps, outcome.comparison_step, None if beside is None else beside.name,
    )  # fmt: skip


def rule_beside(election: Election, compared_rule: str) -> Rule | None:
    """The rule the file records, when the tool decides it and it is neither the rule compared nor the usual method."""
    try:
        rule = recorded_rule(election)
    except BadInput:
        return None
    return None if rule in (rule_named(compared_rule), USUAL_METHOD) else rule


def others(selections: dict[str, list[str]], method: str) -> set[str]:
    """What the other methods fund."""
    return {p for name, funded in selections.items() if name != method for p in funded}


def figures_of(
    election: Election,
    cost: dict[str, float],
    method: str,
    funded: list[str],
    funded_elsewhere: set[str],
    per_voter_figures: tuple[float, float, float],
) -> MethodFigures:
    spent = sum(cost[p] for p in funded)
    with_funded, per_voter, money = per_voter_figures
    return MethodFigures(
        method=method,
        funded=tuple(funded),
        spent=spent,
        spent_share=spent / election.budget if election.budget else 0.0,
        voters_with_funded_project=with_funded,
        funded_per_voter=per_voter,
        money_per_voter=money,
        only_here=tuple(p for p in funded if p not in funded_elsewhere),
    )


BALLOTS_AT_A_TIME = 1 << 17  # a national table is summed a slice of ballots at a time: no array per entry


def voter_figures(
    table: BallotTable, selections: dict[str, list[str]], cost: dict[str, float]
) -> dict[str, tuple[float, float, float]]:
    """For each method, averages over the voters: has a funded project (0 or
    1), funded projects, their money. With numpy over the table's arrays,
    without a Python object per entry: bincount adds each ballot's funded
    costs in the ballot's own order, and cumsum adds up the ballots in turn.
    The ballots are taken a slice at a time, so that no array holds a number
    for every entry of a national table."""
    import numpy as np

    voters = len(table)
    if voters == 0:
        return dict.fromkeys(selections, (0.0, 0.0, 0.0))
    projects = entry_projects(table)
    offsets = np.frombuffer(table.offsets, dtype=np.uint64).astype(np.int64)
    figures = {}
    for method, selection in selections.items():
        funded = set(selection)
        # Per project number: its cost when the method funds it, else 0 (which adds nothing to a sum).
        costs = np.array([cost[p] if p in funded else 0.0 for p in table.project_ids], dtype=np.float64)
        funded_projects = np.array([p in funded for p in table.project_ids], dtype=bool)
        per_ballot = np.zeros(voters)
        money = np.zeros(voters)
        for first in range(0, voters, BALLOTS_AT_A_TIME):
            last = min(first + BALLOTS_AT_A_TIME, voters)
            start, end = offsets[first], offsets[last]
            count = last - first
            ballot_of = np.repeat(np.arange(count), np.diff(offsets[first : last + 1]))
            in_slice = projects[start:end]
            per_ballot[first:last] = np.bincount(ballot_of, weights=funded_projects[in_slice], minlength=count)
            money[first:last] = np.bincount(ballot_of, weights=costs[in_slice], minlength=count)
        total_money = float(np.cumsum(money)[-1])
        figures[method] = (
            int(np.count_nonzero(per_ballot)) / voters,
            int(per_ballot.sum()) / voters,
            total_money / voters,
        )
    return figures
