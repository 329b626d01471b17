"""What a rule funds in an election, as the package returns it."""

from __future__ import annotations

from collections.abc import Iterable, Mapping
from dataclasses import asdict, dataclass
from typing import Any

from ..election import Election
from ..errors import UnknownChoice
from ._arguments import UTILITY_MEANINGS
from ._comparison_step import ComparisonStep
from ._steps import Steps

# How a tie that the tie-breaking rule leaves standing is decided: it fails
# the rule ("rule", as the Method of Equal Shares specifies), or the project
# listed first in the file's PROJECTS section is funded ("listed").
TIE_RULES = ("rule", "listed")


def ties_listed(ties: str) -> bool:
    """Whether ties are decided by listing; an unknown tie rule is an error."""
    if ties not in TIE_RULES:
        raise UnknownChoice(f"unknown tie rule {ties!r}")
    return ties == "listed"


@dataclass(frozen=True)
class DecidedTie:
    """A tie that the tie-breaking rule left standing, decided by the order of the projects."""

    round: int  # 1-based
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
    steps: Steps | None = None  # what followed the run of the Method of Equal Shares; None for the usual method
    filled: tuple[str, ...] = ()  # funded by the greedy fill, at the end of funded
    comparison_step: ComparisonStep | None = None  # when the steps hold it; funded is the outcome it kept

    @property
    def spent(self) -> float:
        return sum(p.cost for p in self.funded)

    @property
    def spent_share(self) -> float:
        """The share of the budget spent (0 for a budget of 0)."""
        return self.spent / self.budget if self.budget else 0.0

    def record_agreement(self) -> dict[str, Any] | None:
        """How the outcome agrees with the selection the file records, when it records one."""
        if self.recorded is None:
            return None
        computed = [p.id for p in self.funded]
        return {
            "recorded": self.recorded,
            "agree": len(set(computed) & set(self.recorded)),
            "computed_only": [p for p in computed if p not in self.recorded],
            "recorded_only": [p for p in self.recorded if p not in computed],
        }

    def as_json(self) -> dict[str, Any]:
        return {
            "file": self.source,
            "rule": self.rule,
            "utility": self.utility_model,
            "utility_means": utility_meaning(self.utility_model),
            "steps": None if self.steps is None else self.steps.as_json(),
            "budget": self.budget,
            "spent": self.spent,
            "funded": [vars(p) for p in self.funded],
            "comparison": self.record_agreement(),
            "ties": [asdict(t) for t in self.ties],
            "filled": list(self.filled),
            "comparison_step": None if self.comparison_step is None else self.comparison_step.as_json(),
        }


def utility_meaning(model: str) -> str:
    """What a supporter draws under a utility model, or what the usual method's votes count."""
    return UTILITY_MEANINGS.get(model, f"the usual method's votes count {model}")


def decided_ties(raw: Iterable[Mapping[str, Any]]) -> tuple[DecidedTie, ...]:
    return tuple(DecidedTie(t["round"], tuple(t["tied"]), t["chosen"]) for t in raw)


def outcome_of(
    election: Election,
    rule: str,
    utility_model: str,
    winners: list[str],
    supporter_counts: dict[str, int],
    ties: tuple[DecidedTie, ...] = (),
    steps: Steps | None = None,
    filled: tuple[str, ...] = (),
    comparison_step: ComparisonStep | None = None,
) -> Outcome:
    projects = {p.id: p for p in election.projects}
    funded = [FundedProject(p, projects[p].name, projects[p].cost, supporter_counts[p]) for p in winners]
    return Outcome(
        election.source, rule, utility_model, election.budget, funded, recorded_selection(election), ties,
        steps, filled, comparison_step,
    )  # fmt: skip


def recorded_selection(election: Election) -> list[str] | None:
    """The projects the file records as selected (a recorded 1), when it records a selection."""
    return [p.id for p in election.projects if p.is_selected] if election.records_selection else None
