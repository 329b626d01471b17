"""Who paid what in the explained run, from the engine's own rounds: each
round funds its project at the engine's price per unit of what the rules are
handed, and a supporter pays that price times what it is handed, or all it
has left when that is less. Nothing here chooses a project or a price; it
spreads the engine's figures over the supporters, so that the explanation
can say how much money a project's supporters still held when it was
dropped, and on which projects they had spent the rest.

A voter pays in a few rounds at most, so the payments are kept voter by
voter rather than as a table of every round and every voter (a national vote
has millions of voters and hundreds of rounds), and what each project's
supporters paid in each round is summed once, over its list."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    import numpy as np

    from .arguments import RuleArguments

CHUNK = 1 << 21  # supporter entries expanded into their voters' payments at a time


@dataclass(frozen=True)
class RunPayments:
    rounds: tuple[str, ...]  # the funded projects, in funding order
    share: float  # what each voter starts the run with
    supporters: dict[str, int]  # project -> its supporters among the voters (a voter listed twice counts twice)
    by_round: dict[str, np.ndarray]  # project -> what its supporters paid in each round
    round_totals: np.ndarray  # what each round's supporters paid in all
    spent_by_voter: np.ndarray  # what each distinct voter paid in all, in the order of the voters

    @classmethod
    def of(cls, args: RuleArguments, raw_rounds: Sequence[Mapping[str, Any]], share: float) -> RunPayments:
        import numpy as np

        voters = {voter: column for column, voter in enumerate(dict.fromkeys(args.voters))}
        projects = list(args.utilities)
        lists = [supporter_columns(voters, args.utilities[p]) for p in projects]
        left = np.full(len(voters), share, dtype=float)
        payers, dues, numbers = [], [], []
        for number, record in enumerate(raw_rounds):
            supporters = args.utilities[record["project"]]
            columns = np.fromiter((voters[v] for v, _ in supporters), dtype=np.intp, count=len(supporters))
            handed = np.fromiter((u for _, u in supporters), dtype=float, count=len(supporters))
            due = np.minimum(record["price"] * handed, left[columns])
            left[columns] -= due  # a voter listed twice is charged as its last entry says
            last = len(columns) - 1 - np.unique(columns[::-1], return_index=True)[1]
            payers.append(columns[last])
            dues.append(due[last])
            numbers.append(np.full(len(last), number, dtype=np.intp))
        paying, paid_dues, in_round = (np.concatenate(a) if a else np.zeros(0, t) for a, t in
                                       ((payers, np.intp), (dues, float), (numbers, np.intp)))  # fmt: skip
        count = len(raw_rounds)
        round_totals = np.bincount(in_round, weights=paid_dues, minlength=count)
        spent_by_voter = np.bincount(paying, weights=paid_dues, minlength=len(voters))
        paid = paid_by_round(lists, paying, paid_dues, in_round, len(voters), count)
        return cls(
            tuple(r["project"] for r in raw_rounds),
            share,
            {p: len(c) for p, c in zip(projects, lists)},
            dict(zip(projects, paid)),
            round_totals,
            spent_by_voter,
        )

    def held(self, project: str, before_round: int) -> float:
        """What its supporters still held when round before_round (1-based) began."""
        spent = float(self.paid_before(project, before_round).sum())
        return max(self.supporters.get(project, 0) * self.share - spent, 0.0)

    def spent_on(self, project: str, before_round: int) -> list[tuple[str, float]]:
        """What its supporters paid for each project funded before round before_round, largest first."""
        totals = self.paid_before(project, before_round)
        spent = [(self.rounds[r], float(total)) for r, total in enumerate(totals) if total > 0]
        return sorted(spent, key=lambda item: -item[1])

    def paid_before(self, project: str, before_round: int) -> np.ndarray:
        import numpy as np

        paid = self.by_round.get(project)
        return np.zeros(0) if paid is None else paid[: max(before_round - 1, 0)]


def supporter_columns(voters: dict[str, int], supporters: Sequence[tuple[str, float]]) -> np.ndarray:
    """The columns of a list's supporters among the voters, in list order."""
    import numpy as np

    return np.fromiter((voters[v] for v, _ in supporters if v in voters), dtype=np.intp)


def paid_by_round(
    lists: list[np.ndarray], payer: np.ndarray, due: np.ndarray, number: np.ndarray, voters: int, rounds: int
) -> np.ndarray:
    """For each list, what its supporters paid in each round: every entry
    expanded into its voter's payments (payer, due, round number), summed by
    list and round."""
    import numpy as np

    by_voter = np.argsort(payer, kind="stable")
    payer, due, number = payer[by_voter], due[by_voter], number[by_voter]
    payments = np.bincount(payer, minlength=voters)
    first = np.concatenate(([0], np.cumsum(payments)[:-1])) if voters else np.zeros(0, np.intp)
    sizes = [len(columns) for columns in lists]
    columns = np.concatenate(lists) if lists else np.zeros(0, np.intp)
    owner = np.repeat(np.arange(len(lists)), sizes)
    paid = np.zeros(len(lists) * rounds)
    for start in range(0, len(columns), CHUNK):
        chunk, owners = columns[start : start + CHUNK], owner[start : start + CHUNK]
        counts = payments[chunk]
        total = int(counts.sum())
        if total == 0:
            continue
        # Entry i's payments are payer positions first[chunk[i]] onwards, counts[i] of them.
        steps = np.arange(total) - np.repeat(np.cumsum(counts) - counts, counts)
        at = np.repeat(first[chunk], counts) + steps
        cells = np.repeat(owners, counts) * rounds + number[at]
        paid += np.bincount(cells, weights=due[at], minlength=len(paid))
    return paid.reshape(len(lists), rounds)
