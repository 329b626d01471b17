"""An election as the arguments of the rules of the engine (zuvenk._engine, as zuvenkbindings takes them).

A utility model says what a supporter draws from a project it votes for. The
specified rules price a project per unit of what they are handed and score
it by its cost over that price, so a supporter handed u is treated as
drawing u times the project's cost. The cost model hands them 1. The
approval and points models hand what a supporter draws (1, or its points)
to the engine's drawn model, which scores a project one over its price per
unit of that: the same number as handing what is drawn divided by the cost,
with whole utilities that keep the engine's shortcuts."""

from __future__ import annotations

from array import array
from collections.abc import Iterable, Iterator
from dataclasses import dataclass
from itertools import chain, compress, islice, repeat
from operator import itemgetter
from typing import TYPE_CHECKING, Any

from .. import _progress
from ..election import POINT_BALLOTS, BallotTable, Election
from ..errors import NotApplicable, UnknownChoice

if TYPE_CHECKING:  # numpy is imported where it is used: importing zuvenk does not load it
    import numpy as np
    from numpy.typing import NDArray

# What a supporter draws from a project under each model, as --help, the
# JSON's readers, explanations and the report describe it.
UTILITY_MEANINGS = {
    "cost": "the project's cost (handed to the rules as 1)",
    "approval": "1 from each project it votes for (handed as 1, scored per unit of money)",
    "points": "the points its ballot gives the project (handed as the points, scored per unit of money)",
}
# What each model does to the outcome, for --help and the report.
UTILITY_EFFECTS = {
    "cost": "every supporter counts once: the project with the most supporters for its money goes first",
    "approval": "a supporter values every project alike, whatever it costs: cheaper projects go first",
    "points": "a supporter values a project by the points it gave it",
}
UTILITY_MODELS = tuple(UTILITY_MEANINGS)
# The engine's utility model for each (zuvenk._engine.MODELS); none: the rule's own.
ENGINE_MODELS: dict[str, str | None] = {"cost": None, "approval": "drawn", "points": "drawn"}


@dataclass(frozen=True)
class RuleArguments:
    voters: list[str]
    projects: list[str]
    cost: dict[str, float]
    utilities: dict[str, list[tuple[str, float]]]  # as handed to equal_shares_utils and equal_shares_add1
    budget: float
    utility_model: str  # what a supporter draws: cost, approval or points

    @property
    def engine_model(self) -> str | None:
        """The engine's utility model for these utilities, where it is not the rule's own."""
        return ENGINE_MODELS[self.utility_model]

    def counting_utilities(self) -> dict[str, list[tuple[str, int]]]:
        """Supporter lists for equal_shares, which counts supporters and reads no utility."""
        return {p: list(zip(map(itemgetter(0), supporters), repeat(1))) for p, supporters in self.utilities.items()}


def default_utility_model(election: Election) -> str:
    """Points for ballots that carry points, the cost for approval and choose-1 ballots."""
    return "points" if election.vote_type in POINT_BALLOTS else "cost"


def utility_model(election: Election, requested: str | None = None) -> str:
    """The utility model asked for, or the election's default."""
    model = requested or default_utility_model(election)
    if model not in UTILITY_MODELS:
        raise UnknownChoice(f"unknown utility model {model!r}")
    if model == "points" and not election.has_points:
        raise NotApplicable(f"{election.source} has {election.vote_type} ballots, which carry no points")
    return model


def rule_arguments(election: Election, requested_model: str | None = None) -> RuleArguments:
    """Supporter lists in ballot order, each supporter with what the model hands the rules."""
    model = utility_model(election, requested_model)
    ids = [p.id for p in election.projects]
    cost = {p.id: p.cost for p in election.projects}
    with _progress.step("converting the ballots for the rules"):
        table = ballot_table(election, ids)
        supporters = supporter_lists(table, model, [cost[p] for p in ids])
    return RuleArguments(
        voters=list(table.voters),
        projects=ids,
        cost=cost,
        utilities=dict(zip(ids, supporters)),  # a project id listed twice keeps its last list, as a dict would
        budget=election.budget,
        utility_model=model,
    )


def ballot_table(election: Election, project_ids: list[str]) -> BallotTable:
    """The ballots as a table over the election's projects: the reader's own,
    or one built from whatever sequence of Ballots the election holds."""
    ballots = election.ballots
    if isinstance(ballots, BallotTable) and ballots.project_ids == project_ids:
        return ballots
    return BallotTable.of(ballots, project_ids)


def supporter_lists(table: BallotTable, model: str, costs: list[float]) -> list[list[tuple[str, float]]]:
    """For each project of the table, its (voter, handed utility) pairs in ballot
    order. An entry of 0 points is no support: it is left out."""
    lists: list[list[tuple[str, float]]] = [[] for _ in table.project_ids]
    add = [supporters.append for supporters in lists]  # bound once, not looked up for every entry
    # The arrays are read as they are: a list of their numbers would take an
    # int object for every entry, more memory than the supporter lists themselves.
    chosen, points = table.chosen, table.points
    without_zeros = points is None or 0.0 not in points
    if model in ("cost", "approval") and without_zeros:  # 1 for every project of every ballot
        for voter, start, end in zip(table.voters, table.offsets, islice(table.offsets, 1, None)):
            supporter = (voter, 1.0)  # one tuple for every project of the ballot
            for project in chosen[start:end]:
                add[project](supporter)
        return lists
    utilities: Iterable[float]
    if model in ("cost", "approval"):
        utilities = repeat(1.0)
    else:
        assert points is not None  # the points model needs ballots with points
        utilities = points
    # A ballot's voter once for each project it names, repeated in C.
    voters = chain.from_iterable(map(repeat, table.voters, table.counts()))
    entries: Iterable[tuple[int, tuple[str, float]]] = zip(chosen, zip(voters, utilities))
    if not without_zeros:
        entries = compress(entries, points)  # type: ignore[arg-type]  # 0.0 is false: dropped
    for project, supporter in entries:
        add[project](supporter)
    return lists


@dataclass(frozen=True)
class BallotArrays:
    """The ballots as zuvenk._engine.decision_of_ballots takes them, in place of
    supporter lists: ballot i names the projects chosen[offsets[i]:offsets[i + 1]],
    each handed utilities at the same place (None: 1 each; 0: no support)."""

    offsets: array[int]
    chosen: array[int]
    utilities: NDArray[np.float64] | None
    utility_model: str

    @property
    def engine_model(self) -> str | None:
        """The engine's utility model for these utilities, where it is not the rule's own."""
        return ENGINE_MODELS[self.utility_model]

    def positional(self) -> tuple[array[int], array[int], NDArray[np.float64] | None]:
        """The arrays in the order the engine's functions of ballots take them."""
        return self.offsets, self.chosen, self.utilities


def ballot_arrays(election: Election, requested_model: str | None = None) -> BallotArrays:
    """What the rules are handed under a utility model, over the table's own arrays:
    the values of supporter_lists, with no object per entry."""
    import numpy as np

    model = utility_model(election, requested_model)
    ids = [p.id for p in election.projects]
    table = ballot_table(election, ids)
    points = None if table.points is None else viewed(table.points, np.float64)
    supports = None if points is None or 0.0 not in points else points != 0.0
    utilities: NDArray[np.float64] | None
    if model in ("cost", "approval"):
        utilities = None if supports is None else supports.astype(np.float64)
    else:
        assert points is not None  # the points model needs ballots with points
        utilities = points
    return BallotArrays(table.offsets, table.chosen, utilities, model)


def with_added_ballots(arrays: BallotArrays, project: int, count: int, utility: float) -> BallotArrays:
    """The ballots, then `count` more of new voters, each naming only the
    project of index `project` and handing it `utility`."""
    import numpy as np

    offsets, chosen = array("Q", arrays.offsets), array("I", arrays.chosen)
    offsets.extend(range(offsets[-1] + 1, offsets[-1] + count + 1))
    chosen.extend(repeat(project, count))
    utilities = arrays.utilities
    if utilities is not None or utility != 1.0:
        before = np.ones(len(arrays.chosen)) if utilities is None else utilities
        utilities = np.concatenate((before, np.full(count, utility)))
    return BallotArrays(offsets, chosen, utilities, arrays.utility_model)


def supporter_counts(arrays: BallotArrays, project_count: int) -> list[int]:
    """How many ballots support each project (an entry of 0 points is no support), by project index."""
    import numpy as np

    chosen = viewed(arrays.chosen, np.uint32)
    keep = None if arrays.utilities is None else arrays.utilities != 0.0
    return [int(c) for c in project_counts(chosen, project_count, keep)]


# Entries counted at a time: np.bincount copies its input as 8-byte numbers,
# 0.5 GB for a national vote's entries taken whole.
COUNTED_AT_A_TIME = 1 << 22


def project_counts(chosen: NDArray[Any], project_count: int, keep: NDArray[Any] | None = None) -> NDArray[Any]:
    """How many entries name each project (only those where keep is true), a slice at a time."""
    import numpy as np

    counts = np.zeros(project_count, dtype=np.int64)
    for at in entry_slices(len(chosen)):
        counts += np.bincount(chosen[at] if keep is None else chosen[at][keep[at]], minlength=project_count)
    return counts


def entry_slices(length: int) -> Iterator[slice]:
    """The entries COUNTED_AT_A_TIME at a time, in order."""
    return (slice(first, first + COUNTED_AT_A_TIME) for first in range(0, length, COUNTED_AT_A_TIME))


def viewed(numbers: array[Any], dtype: type[np.generic]) -> NDArray[Any]:
    """An array's numbers as a numpy array over the same memory (numpy refuses a view of no bytes)."""
    import numpy as np

    return np.frombuffer(numbers, dtype=dtype) if numbers else np.zeros(0, dtype)
