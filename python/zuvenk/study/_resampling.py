"""Bootstrap resamples of an election's voters, for studies of how stable an
outcome is: as many ballots as the election has, each drawn with replacement
from its ballots.

A resample depends on the study's seed, a stable hash of the file's bytes
and the sample's number alone (numpy's SeedSequence of the three), so that it
is the same whichever process or machine draws it, and every rule of a study
decides the same resample of a given number. It is built on the reader's
BallotTable with numpy, without a Python object per voter.
"""

from __future__ import annotations

import hashlib
from array import array
from dataclasses import replace
from functools import lru_cache

import numpy as np

from ..election import BallotTable, Election, Project
from ..rules import RANK_POINTS, ballot_table, summed, votes


def file_digest(data: bytes) -> int:
    """A stable hash of a file's bytes: the first 128 bits of its SHA-256."""
    return int.from_bytes(hashlib.sha256(data).digest()[:16], "big")


def sample_generator(seed: int, digest: int, sample: int) -> np.random.Generator:
    return np.random.default_rng(np.random.SeedSequence([seed, digest, sample]))


def resampled(election: Election, generator: np.random.Generator, rank_points: str | None = None) -> Election:
    """The election with its ballots drawn with replacement, as many as it has.

    The k-th ballot drawn is voter "k": a voter drawn twice votes twice, as two
    voters. rank_points names the scheme by which the usual method counted
    the real vote's ordinal ballots (greedy.RANK_POINTS), which it finds by
    the file's score column: the resample's projects carry the scores that
    scheme gives them, so that the usual method counts the resample alike."""
    table = ballot_table(election, [p.id for p in election.projects])
    count = len(table)
    picks = generator.integers(0, count, size=count) if count else np.zeros(0, np.int64)
    offsets = np.frombuffer(table.offsets, dtype=np.uint64).astype(np.int64)
    starts = offsets[picks]
    lengths = offsets[picks + 1] - starts
    new_offsets = np.zeros(count + 1, dtype=np.int64)
    np.cumsum(lengths, out=new_offsets[1:])
    # Each entry of the resample, by where it stands in the election's arrays.
    positions = np.repeat(starts - new_offsets[:-1], lengths) + np.arange(new_offsets[-1])
    drawn = BallotTable(table.project_ids, with_points=table.points is not None)
    drawn.voters = voter_names(count)
    drawn.offsets = array("Q", new_offsets.astype(np.uint64).tobytes())
    drawn.chosen = array("I", np.frombuffer(table.chosen, dtype=np.uint32)[positions].tobytes())
    if table.points is not None:
        drawn.points = array("d", np.frombuffer(table.points, dtype=np.float64)[positions].tobytes())
    sample = replace(election, ballots=drawn)
    if rank_points in RANK_POINTS:
        return replace(sample, projects=with_scores(sample, drawn, rank_points))
    return sample


def rank_points_counted(election: Election) -> str | None:
    """The scheme of rank points by which the usual method counts the election's ordinal ballots, if any."""
    counted = votes(election).counted
    return counted if counted in RANK_POINTS else None


def with_scores(sample: Election, table: BallotTable, rank_points: str) -> list[Project]:
    totals = summed(table, RANK_POINTS[rank_points](table, sample))
    return [replace(project, score=totals[project.id]) for project in sample.projects]


@lru_cache(maxsize=8)
def _names(count: int) -> tuple[str, ...]:
    return tuple(map(str, range(count)))


def voter_names(count: int) -> list[str]:
    """The resample's voters "0", "1", ...: made once for a number of voters (tables copy them, never change them)."""
    return list(_names(count))
