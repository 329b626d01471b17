"""An election as the package holds it: the projects, the ballots (in a
compact BallotTable when read from a file) and what META says."""

from __future__ import annotations

import re
from array import array
from collections.abc import Iterable, Iterator, Sequence
from dataclasses import dataclass
from itertools import accumulate, islice
from operator import eq
from typing import TypeVar, overload

from ..errors import InvalidElection
from ._checks import ballots_problem, budget_problem, projects_problem, table_problem

POINTS_COLUMN_BALLOTS = ("cumulative", "scoring")  # ballots whose points the file writes out
POINT_BALLOTS = (*POINTS_COLUMN_BALLOTS, "ordinal")  # an ordinal ballot's points are Borda scores
VOTE_TYPES = ("approval", "choose-1", *POINT_BALLOTS)
T = TypeVar("T")


@dataclass(frozen=True)
class Project:
    id: str
    cost: float
    name: str | None = None
    selected: int | None = None  # as recorded in the file, when it has the column (some files use 2 or 3)
    # The votes the file records for it (the PROJECTS score column), when it
    # has a number there: what the city counted, against which rank points are checked.
    score: float | None = None

    @property
    def is_selected(self) -> bool:
        return self.selected == 1


@dataclass(frozen=True, slots=True)
class Ballot:
    voter: str
    # project id -> points: 1 for each approved project, the Borda score of
    # each ranked project (the last ranked gets 1), or the points written out
    points: dict[str, float]


class ListLike(Sequence[T]):
    """A sequence that compares and prints as the list it stands for."""

    __slots__ = ()

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Sequence):
            return NotImplemented
        return len(self) == len(other) and all(map(eq, self, other))

    __hash__ = None  # type: ignore[assignment]  # unhashable, like a list

    def __repr__(self) -> str:
        return repr(list(self))


# Whole numbers written plainly (no sign, no leading zero), comma-joined: at most 19 digits, below 2^64.
_PLAIN_NUMBERS = re.compile(r"(?:0|[1-9][0-9]{0,18})(?:,(?:0|[1-9][0-9]{0,18}))*")


class VoterIds(ListLike[str]):
    """Voter ids in ballot order, kept as 8-byte numbers while every id is a
    whole number written plainly (most files number their voters): a national
    vote's millions of ids would otherwise take a string object each. The
    first other id turns them all into strings; either way they read back as
    the texts the file wrote."""

    __slots__ = ("numbers", "texts")

    def __init__(self, ids: Iterable[str] = ()):
        self.numbers = array("Q")
        self.texts: list[str] | None = None
        self.extend(list(ids))

    def extend(self, ids: list[str]) -> None:
        if self.texts is None:
            joined = ",".join(ids)
            # As many commas as joins: an id with a comma of its own is no number.
            if not ids or (joined.count(",") == len(ids) - 1 and _PLAIN_NUMBERS.fullmatch(joined)):
                self.numbers.extend(map(int, ids))
                return
            self.texts, self.numbers = list(map(str, self.numbers)), array("Q")
        self.texts.extend(ids)

    def append(self, voter: str) -> None:
        self.extend([voter])

    def __len__(self) -> int:
        return len(self.numbers) if self.texts is None else len(self.texts)

    @overload
    def __getitem__(self, i: int) -> str: ...

    @overload
    def __getitem__(self, i: slice) -> list[str]: ...

    def __getitem__(self, i: int | slice) -> str | list[str]:
        if self.texts is not None:
            return self.texts[i]
        if isinstance(i, slice):
            return list(map(str, self.numbers[i]))
        return str(self.numbers[i])

    def __iter__(self) -> Iterator[str]:
        return iter(self.texts) if self.texts is not None else map(str, self.numbers)


class BallotTable(ListLike[Ballot]):
    """Ballots in a few flat arrays rather than an object and a dict each:
    ballot i is voters[i], naming the projects project_ids[j] for j in
    chosen[offsets[i]:offsets[i + 1]], with the points at the same places
    of points, or 1 each when points is None. A Ballot is built when asked for."""

    __slots__ = ("project_ids", "voters", "offsets", "chosen", "points", "checked")

    def __init__(self, project_ids: list[str], with_points: bool):
        self.project_ids = project_ids
        # True once the reader has checked every ballot as it stored it: an
        # Election then takes the table without looking through it again.
        self.checked = False
        self.voters: VoterIds | list[str] = VoterIds()
        self.offsets = array("Q", [0])
        self.chosen = array("I")
        self.points = array("d") if with_points else None

    @classmethod
    def of(cls, ballots: Iterable[Ballot], project_ids: list[str]) -> BallotTable:
        """The ballots of any sequence; a project outside project_ids is a KeyError."""
        index = {project: i for i, project in enumerate(project_ids)}
        table = cls(project_ids, with_points=True)
        for ballot in ballots:
            table.append(ballot.voter, [index[p] for p in ballot.points], ballot.points.values())
        return table

    def append(self, voter: str, projects: list[int], points: Iterable[float]) -> None:
        self.voters.append(voter)
        self.chosen.extend(projects)
        self.offsets.append(len(self.chosen))
        if self.points is not None:
            self.points.extend(points)

    def extend(self, voters: list[str], counts: list[int], projects: list[int], points: list[float]) -> None:
        """Ballots given as their voters, how many projects each names, and those projects (and points) in a row."""
        self.voters.extend(voters)
        self.chosen.fromlist(projects)
        # Each new ballot ends where the one before it ends plus its count: running sums, computed in C.
        self.offsets.extend(islice(accumulate(counts, initial=self.offsets[-1]), 1, None))
        if self.points is not None:
            self.points.fromlist(points)

    def counts(self) -> Iterator[int]:
        """How many projects each ballot names: each offset less the one before it, without a loop in Python."""
        return map(int.__sub__, islice(self.offsets, 1, None), self.offsets)

    def ballot(self, i: int) -> Ballot:
        start, end = self.offsets[i], self.offsets[i + 1]
        return self.built(self.voters[i], start, end)

    def built(self, voter: str, start: int, end: int) -> Ballot:
        names = map(self.project_ids.__getitem__, self.chosen[start:end])
        if self.points is None:
            return Ballot(voter, dict.fromkeys(names, 1.0))
        return Ballot(voter, dict(zip(names, self.points[start:end])))

    def __len__(self) -> int:
        return len(self.voters)

    @overload
    def __getitem__(self, i: int) -> Ballot: ...

    @overload
    def __getitem__(self, i: slice) -> list[Ballot]: ...

    def __getitem__(self, i: int | slice) -> Ballot | list[Ballot]:
        if isinstance(i, slice):
            return [self.ballot(j) for j in range(*i.indices(len(self)))]
        return self.ballot(range(len(self))[i])  # negative indices, and IndexError past the end

    def __iter__(self) -> Iterator[Ballot]:
        # Each project's name is looked up once for the whole pass.
        names = list(map(self.project_ids.__getitem__, self.chosen))
        bounds = zip(self.offsets, islice(self.offsets, 1, None))
        points: Iterator[dict[str, float]]
        if self.points is None:
            points = (dict.fromkeys(names[start:end], 1.0) for start, end in bounds)
        else:
            values = self.points.tolist()
            points = (dict(zip(names[start:end], values[start:end])) for start, end in bounds)
        return map(Ballot, self.voters, points)


@dataclass(frozen=True)
class Election:
    """Made only with numbers the rules can take: a budget and costs within the
    bounds of money, points within theirs, each voter and project once and
    every ballot's projects among the projects (InvalidElection otherwise)."""

    source: str
    meta: dict[str, str]
    budget: float
    vote_type: str
    projects: list[Project]
    ballots: Sequence[Ballot]  # a BallotTable when read from a file

    def __post_init__(self) -> None:
        if self.vote_type not in VOTE_TYPES:
            raise InvalidElection(f"{self.source}: vote_type {self.vote_type!r} is not one of {', '.join(VOTE_TYPES)}")
        problem = budget_problem(self.budget) or projects_problem(self.projects) or self._ballots_problem()
        if problem:
            raise InvalidElection(f"{self.source}: {problem}")

    def _ballots_problem(self) -> str | None:
        """The first thing wrong with the ballots; a table the reader checked as it stored it is not checked again."""
        if isinstance(self.ballots, BallotTable):
            return None if self.ballots.checked else table_problem(self.ballots)
        return ballots_problem(self.ballots, self.projects)

    @property
    def has_points(self) -> bool:
        return self.vote_type in POINT_BALLOTS

    @property
    def records_selection(self) -> bool:
        return any(p.selected is not None for p in self.projects)
