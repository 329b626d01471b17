"""Who paid what in the explained run, from the engine's own rounds: each
round funds its project at the engine's price per unit of what the rules are
handed, and a supporter pays that price times what it is handed, or all it
has left when that is less. Nothing here chooses a project or a price; it
spreads the engine's figures over the supporters, so that the explanation
can say how much money a project's supporters still held when it was
dropped, and on which projects they had spent the rest.

A national vote has millions of voters and hundreds of rounds, so nothing
here is a table of rounds by voters: each round charges its winner's
supporters, and what each project's supporters paid in it is summed over the
ballots of those who paid. It reads the ballots' arrays, not supporter
lists: a list of a national vote's supporters costs more than the rest of
its explanation."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any

from ..rules import entry_slices, project_counts, supporter_counts, viewed

if TYPE_CHECKING:
    import numpy as np

    from ..rules import BallotArrays


@dataclass(frozen=True)
class RunPayments:
    rounds: tuple[str, ...]  # the funded projects, in funding order
    share: float  # what each voter starts the run with
    supporters: dict[str, int]  # project -> its supporters among the voters
    by_round: dict[str, np.ndarray]  # project -> what its supporters paid in each round
    round_totals: np.ndarray  # what each round's supporters paid in all
    spent_by_voter: np.ndarray  # what each voter paid in all, in ballot order

    @classmethod
    def of(
        cls, arrays: BallotArrays, projects: list[str], raw_rounds: Sequence[Mapping[str, Any]], share: float
    ) -> RunPayments:
        """From the ballots as the rules were handed them (arguments.ballot_arrays, over projects)."""
        import numpy as np

        entries = Entries.of(arrays)
        index = {project: i for i, project in enumerate(projects)}
        winners = entries.by_project([index[r["project"]] for r in raw_rounds], len(projects))
        left = np.full(entries.voters, share, dtype=float)
        count = len(raw_rounds)
        round_totals = np.zeros(count)
        paid = np.zeros((len(projects), count))
        for number, record in enumerate(raw_rounds):
            at = winners[index[record["project"]]]
            voters = entries.voter_of(at)
            # A ballot names a project once and each voter has one ballot: one charge per voter.
            due = np.minimum(record["price"] * entries.handed_at(at), left[voters])
            left[voters] -= due
            round_totals[number] = due.sum()
            paid[:, number] = entries.spread(voters, due, len(projects))
        return cls(
            tuple(r["project"] for r in raw_rounds),
            share,
            dict(zip(projects, supporter_counts(arrays, len(projects)))),
            dict(zip(projects, paid)),
            round_totals,
            share - left,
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


@dataclass(frozen=True)
class Entries:
    """The ballots' entries as numpy arrays over the reader's own, in ballot
    order: a voter's entries are offsets[v] to offsets[v + 1]. An entry
    handed 0 (0 points) is no support."""

    offsets: np.ndarray
    chosen: np.ndarray  # the project of each entry
    handed: np.ndarray | None  # what each entry hands the rules; None: 1 each

    @classmethod
    def of(cls, arrays: BallotArrays) -> Entries:
        import numpy as np

        return cls(viewed(arrays.offsets, np.int64), viewed(arrays.chosen, np.uint32), arrays.utilities)

    @property
    def voters(self) -> int:
        return len(self.offsets) - 1

    def voter_of(self, at: np.ndarray) -> np.ndarray:
        import numpy as np

        return np.searchsorted(self.offsets, at, side="right") - 1

    def handed_at(self, at: np.ndarray) -> np.ndarray | float:
        return 1.0 if self.handed is None else self.handed[at]

    def spread(self, voters: np.ndarray, amounts: np.ndarray, projects: int) -> np.ndarray:
        """For each project, the sum of the amounts of the voters (each listed
        once) whose ballots support it: what its supporters paid."""
        import numpy as np

        counts = self.offsets[voters + 1] - self.offsets[voters]
        # Voter i's entries are offsets[voters[i]] onwards, counts[i] of them.
        steps = np.arange(int(counts.sum())) - np.repeat(np.cumsum(counts) - counts, counts)
        at = np.repeat(self.offsets[voters], counts) + steps
        weights = np.repeat(amounts, counts)
        if self.handed is not None:
            weights *= self.handed[at] != 0.0
        return np.bincount(self.chosen[at], weights=weights, minlength=projects)

    def by_project(self, wanted: list[int], projects: int) -> dict[int, np.ndarray]:
        """The supporting entries of each wanted project, in ballot order:
        placed by a counting sort, a slice of entries at a time, so that
        nothing but the places kept is as long as the winners' entries."""
        import numpy as np

        is_wanted = np.zeros(projects, dtype=bool)
        is_wanted[wanted] = True
        supporting = None if self.handed is None else self.handed != 0.0
        counts = np.where(is_wanted, project_counts(self.chosen, projects, supporting), 0)
        bounds = np.concatenate(([0], np.cumsum(counts)))
        places = np.empty(int(bounds[-1]), dtype=np.int32 if len(self.chosen) < 2**31 else np.int64)
        filled = bounds[:-1].copy()  # where each project's next entry goes
        for entries in entry_slices(len(self.chosen)):
            part = self.chosen[entries]
            keep = is_wanted[part]
            if supporting is not None:
                keep &= supporting[entries]
            at = np.flatnonzero(keep)
            at = at[np.argsort(part[at], kind="stable")]
            at, project = at + entries.start, part[at]
            # The i-th of a project's entries in this slice goes i places after its next free place.
            rank = np.arange(len(at)) - np.searchsorted(project, project, side="left")
            places[filled[project] + rank] = at
            filled += np.bincount(project, minlength=projects)
        return {p: places[bounds[p] : bounds[p + 1]] for p in set(wanted)}
