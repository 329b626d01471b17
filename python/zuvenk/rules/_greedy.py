"""The usual method of participatory budgets, as cities run it: the projects
with the most votes first, each funded while it fits in what is left of the
budget (greedy), or until the first that does not fit (greedy-no-skip), or
only among projects with at least the votes META requires (greedy-threshold).
The engine selects; this module counts the votes.

Votes are what the ballots give: supporters for approval and choose-1
ballots, the sum of the points for cumulative and scoring ballots, and for
ordinal ballots the rank points that the file's own score column shows were
counted (supporters when no scheme of rank points matches it). Equal votes go
to the project listed first in the file, as the cities' recorded selections
show (README, "The usual method, as cities run it"). A project without votes
is never funded: it would serve nobody.
"""

from __future__ import annotations

import math
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, ClassVar

from ..election import POINTS_COLUMN_BALLOTS, BallotTable, Election, count_problem
from ..errors import NotApplicable
from . import _engine_calls as engine
from ._arguments import ballot_table, project_counts
from ._outcome import Outcome, outcome_of, ties_listed

if TYPE_CHECKING:  # numpy is imported where it is used: importing zuvenk does not load it
    import numpy as np
    from numpy.typing import NDArray

    Points = Sequence[float] | NDArray[np.float64]  # one for each entry of a BallotTable


@dataclass(frozen=True)
class Votes:
    counted: str  # what a vote is: supporters, points or rank points
    of: dict[str, float]  # each project's votes, in the order of the election's projects


@dataclass(frozen=True)
class UsualMethod:
    """How a variant of the usual method decides: by the engine's greedy
    selection on the votes counted here. It counts votes as the ballots fix
    them, and takes no utility model."""

    skip: bool = True  # skip a project that does not fit; False: stop there
    threshold_key: str | None = None  # the META key of the votes a funded project needs at least
    threshold_required: bool = True  # whether a file without the key is an error; else no threshold
    family: ClassVar[str | None] = None  # no family of rules: --help names each variant alone

    def outcome(self, election: Election, rule: str, utility: str | None, ties: str) -> Outcome:
        ties_listed(ties)  # checked as for every rule, though greedy orders every tie itself
        if utility is not None:
            raise NotApplicable(
                f"{election.source}: the rule {rule} counts votes as the {election.vote_type} ballots give them "
                f"and takes no utility model ({utility} asked for)"
            )
        counted = votes(election)
        funded = selection(election, counted.of, skip=self.skip, threshold=self.threshold(election, rule))
        return outcome_of(election, rule, counted.counted, funded, supporters(election))

    def threshold(self, election: Election, rule: str) -> float:
        if self.threshold_key is None:
            return 0.0
        text = election.meta.get(self.threshold_key)
        if text is None and not self.threshold_required:
            return 0.0
        if text is None:
            raise NotApplicable(
                f"{election.source}: the rule {rule} funds only projects with at least META "
                f"{self.threshold_key} votes, and the file's META has no {self.threshold_key}"
            )
        try:
            threshold = float(text)
        except ValueError:
            threshold = math.nan
        if not math.isfinite(threshold):
            raise NotApplicable(f"{election.source}: META {self.threshold_key} {text!r} is not a number")
        return threshold

    @staticmethod
    def model_shown(counted: str) -> str:
        return f"votes: {counted}"


def selection(
    election: Election, project_votes: dict[str, float], skip: bool = True, threshold: float = 0.0
) -> list[str]:
    """The funded projects in funding order."""
    ids = [p.id for p in election.projects]
    cost = {p.id: p.cost for p in election.projects}
    return engine.greedy(ids, cost, project_votes, election.budget, skip=skip, threshold=threshold)


def usual_outcome(election: Election) -> list[str]:
    """What the usual method funds, skipping what does not fit: the outcome the comparison step weighs."""
    return selection(election, votes(election).of)


def votes(election: Election) -> Votes:
    """Each project's votes as the usual method counts them on the election's ballots."""
    table = ballot_table(election, [p.id for p in election.projects])
    if election.vote_type in POINTS_COLUMN_BALLOTS and table.points is not None:
        return Votes("points", summed(table, table.points))
    if election.vote_type == "ordinal" and table.points is not None:
        for counted, scheme in RANK_POINTS.items():
            points = scheme(table, election)
            if points is None:
                continue
            totals = summed(table, points)
            if matches_score_column(election, totals):
                return Votes(counted, totals)
    return Votes("supporters", summed(table, None))


def summed(table: BallotTable, points: Points | None) -> dict[str, float]:
    """Each project's points (None: 1 from each supporter) added up ballot by
    ballot, in ballot order: numpy's bincount adds each entry's weight to its
    project's total in the order of the entries, as a loop over them would."""
    import numpy as np

    if points is None:
        totals = project_counts(entry_projects(table), len(table.project_ids))
    else:
        weights = np.asarray(points, dtype=np.float64)
        totals = np.bincount(entry_projects(table), weights=weights, minlength=len(table.project_ids))
    return dict(zip(table.project_ids, totals.astype(np.float64).tolist()))


def entry_projects(table: BallotTable) -> Any:
    """The project number of every entry of the table, as a numpy array over the table's own memory."""
    import numpy as np

    return (
        np.frombuffer(table.chosen, dtype=np.dtype(f"u{table.chosen.itemsize}")) if table.chosen else np.zeros(0, int)
    )


def borda_points(table: BallotTable, election: Election) -> Points | None:
    """The reader's own: n for the first of n ranked, down to 1 for the last."""
    assert table.points is not None
    return table.points


def points_from_longest_ranking(table: BallotTable, election: Election) -> Points | None:
    """k for the first place, k - 1 for the second, ..., with k the places a ballot
    may fill (META max_length): a short ranking's last place is worth more than 1.
    None when META gives no such number of places, which rules the scheme out."""
    assert table.points is not None
    places_text = election.meta.get("max_length") or "0"
    if not (places_text.isascii() and places_text.isdigit()) or count_problem(places_text):
        return None
    import numpy as np

    places = float(places_text)
    # A ballot of n ranks holds n, ..., 1: each of its places gains k - n.
    counts = np.diff(np.frombuffer(table.offsets, dtype=np.uint64)).astype(np.float64)
    return np.asarray(table.points, dtype=np.float64) + np.repeat(places - counts, counts.astype(np.int64))


# The schemes of rank points a city may have counted, tried in this order against the file's score column.
RANK_POINTS: dict[str, Callable[[BallotTable, Election], Points | None]] = {
    "rank points": borda_points,
    "rank points from the longest ranking": points_from_longest_ranking,
}


def matches_score_column(election: Election, totals: dict[str, float]) -> bool:
    """Whether the file records every project's score and these are those."""
    return all(p.score is not None and p.score == totals[p.id] for p in election.projects)


def supporters(election: Election) -> dict[str, int]:
    """How many ballots support each project; an entry of 0 points supports nothing."""
    import numpy as np

    table = ballot_table(election, [p.id for p in election.projects])
    keep = None
    if table.points is not None and 0.0 in table.points:
        keep = np.asarray(table.points, dtype=np.float64) != 0.0
    counts = project_counts(entry_projects(table), len(table.project_ids), keep)
    return dict(zip(table.project_ids, counts.tolist()))
