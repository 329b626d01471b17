"""Who paid what in the explained run, from the engine's own rounds: each
round funds its project at the engine's price per unit of what the rules are
handed, and a supporter pays that price times what it is handed, or all it
has left when that is less. Nothing here chooses a project or a price; it
spreads the engine's figures over the supporters, so that the explanation
can say how much money a project's supporters still held when it was
dropped, and on which projects they had spent the rest."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    import numpy as np

    from .arguments import RuleArguments


@dataclass(frozen=True)
class RunPayments:
    voters: dict[str, int]  # voter id -> column
    rounds: tuple[str, ...]  # the funded projects, in funding order
    paid: np.ndarray  # paid[r, v]: what voter v paid for the project of round r
    share: float  # what each voter starts the run with
    supporters: Mapping[str, Sequence[tuple[str, float]]]

    @classmethod
    def of(cls, args: RuleArguments, raw_rounds: Sequence[Mapping[str, Any]], share: float) -> RunPayments:
        import numpy as np

        voters = {voter: column for column, voter in enumerate(dict.fromkeys(args.voters))}
        left = np.full(len(voters), share, dtype=float)
        paid = np.zeros((len(raw_rounds), len(voters)))
        for number, record in enumerate(raw_rounds):
            supporters = args.utilities[record["project"]]
            columns = np.fromiter((voters[v] for v, _ in supporters), dtype=np.intp, count=len(supporters))
            handed = np.fromiter((u for _, u in supporters), dtype=float, count=len(supporters))
            due = np.minimum(record["price"] * handed, left[columns])
            paid[number, columns] = due
            left[columns] -= due
        return cls(voters, tuple(r["project"] for r in raw_rounds), paid, share, args.utilities)

    def columns(self, project: str) -> np.ndarray:
        import numpy as np

        return np.fromiter(
            (self.voters[v] for v, _ in self.supporters.get(project, ()) if v in self.voters), dtype=np.intp
        )

    def held(self, project: str, before_round: int) -> float:
        """What its supporters still held when round before_round (1-based) began."""
        columns = self.columns(project)
        spent = float(self.paid[: before_round - 1, columns].sum())
        return max(len(columns) * self.share - spent, 0.0)

    def spent_on(self, project: str, before_round: int) -> list[tuple[str, float]]:
        """What its supporters paid for each project funded before round before_round, largest first."""
        columns = self.columns(project)
        totals = self.paid[: before_round - 1, columns].sum(axis=1)
        spent = [(self.rounds[r], float(total)) for r, total in enumerate(totals) if total > 0]
        return sorted(spent, key=lambda item: -item[1])
