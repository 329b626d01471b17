"""Studies of how stable outcomes are: every election decided again by each
rule on many bootstrap resamples of its voters (resampling.py), by the same
rule code as `zuvenk` (rules.run_rule), then summed up per election and rule:
how often each project is funded, and how alike the outcomes are to the real
vote's (their mean Jaccard similarity).

The functions here are what a cluster's workers run (study_cluster.py sends
them there); study_in_process runs the same steps in one process, plainly.
"""

from __future__ import annotations

import io
from collections import Counter
from collections.abc import Iterable, Iterator, Sequence
from dataclasses import dataclass
from itertools import chain
from pathlib import Path

from ..election import Election, read_stream, source_name
from ..errors import UnreadableFile, ZuvenkError
from ..rules import RuleOptions, run_rule
from ._resampling import file_digest, rank_points_counted, resampled, sample_generator


@dataclass(frozen=True)
class StudyPlan:
    rules: tuple[str, ...]
    samples: int
    seed: int
    ties: str = "rule"
    samples_per_task: int = 20  # samples a task decides (each by every rule)

    def chunks(self) -> Iterator[range]:
        """The samples, a task's worth at a time."""
        for start in range(0, self.samples, self.samples_per_task):
            yield range(start, min(start + self.samples_per_task, self.samples))


@dataclass(frozen=True)
class SampleOutcome:
    """A rule's outcome on one election or resample, or why it has none."""

    funded: tuple[str, ...] | None  # in funding order
    spent: float | None
    error: str | None = None
    status: int = 0  # the exit status of the failure


@dataclass(frozen=True)
class SampleRow:
    election: str
    rule: str
    sample: int
    outcome: SampleOutcome


@dataclass(frozen=True)
class Prepared:
    """An election read on a worker, once for all its samples."""

    name: str
    election: Election
    digest: int  # of the file's bytes: with the seed and the sample, it fixes a resample
    rank_points: str | None  # how the usual method counts its ordinal ballots, for the resamples alike


@dataclass(frozen=True)
class Facts:
    """What the summary needs of an election: its projects and the real vote's outcomes, or why it failed."""

    name: str
    projects: tuple[str, ...] = ()
    vote: tuple[tuple[str, SampleOutcome], ...] = ()  # (rule, outcome)
    error: str | None = None
    status: int = 0


def sample_outcome(election: Election, rule: str, ties: str) -> SampleOutcome:
    try:
        outcome = run_rule(election, RuleOptions(rule, ties=ties))
    except ZuvenkError as error:
        return SampleOutcome(None, None, str(error), error.exit_status)
    return SampleOutcome(tuple(p.id for p in outcome.funded), outcome.spent)


def prepare(name: str, data: bytes) -> Prepared | Facts:
    """The election of a file's bytes, or the Facts of a file that cannot be read."""
    try:
        election = read_stream(io.BytesIO(data), name)
    except ZuvenkError as error:
        return Facts(name, error=str(error), status=error.exit_status)
    return Prepared(name, election, file_digest(data), rank_points_counted(election))


def facts(prepared: Prepared | Facts, plan: StudyPlan) -> Facts:
    if isinstance(prepared, Facts):
        return prepared
    election = prepared.election
    projects = tuple(p.id for p in election.projects)
    return Facts(
        prepared.name, projects, tuple((rule, sample_outcome(election, rule, plan.ties)) for rule in plan.rules)
    )


def sample_rows(prepared: Prepared | Facts, plan: StudyPlan, samples: range) -> list[SampleRow]:
    """Every rule's outcome on each of the samples; none for a file that cannot be read."""
    if isinstance(prepared, Facts):
        return []
    rows: list[SampleRow] = []
    for sample in samples:
        generator = sample_generator(plan.seed, prepared.digest, sample)
        election = resampled(prepared.election, generator, prepared.rank_points)
        rows.extend(
            SampleRow(prepared.name, rule, sample, sample_outcome(election, rule, plan.ties)) for rule in plan.rules
        )
    return rows


def read_bytes(path: Path) -> bytes | Facts:
    """A file's bytes, or the Facts of one that cannot be read."""
    try:
        return path.read_bytes()
    except OSError as error:
        message = f"{source_name(path)}: {error.strerror or error}"
        return Facts(source_name(path), error=message, status=UnreadableFile.exit_status)


def study_in_process(files: Sequence[Path], plan: StudyPlan) -> tuple[list[Facts], list[SampleRow]]:
    """The study in this process, one decision after another: what a cluster computes, plainly."""
    all_facts: list[Facts] = []
    rows: list[SampleRow] = []
    for path in files:
        data = read_bytes(path)
        prepared = data if isinstance(data, Facts) else prepare(source_name(path), data)
        all_facts.append(facts(prepared, plan))
        for chunk in plan.chunks():
            rows.extend(sample_rows(prepared, plan, chunk))
    return all_facts, rows


@dataclass(frozen=True)
class RuleSummary:
    """An election under one rule, over its samples."""

    election: str
    rule: str
    samples: int  # decided
    failed: int  # samples the rule has no outcome for
    vote: SampleOutcome  # the real vote's outcome
    mean_jaccard: float | None  # to the real vote's funded projects; None without both
    funded_share: tuple[tuple[str, float], ...]  # each project, the share of the decided samples funding it

    def as_json(self) -> dict[str, object]:
        return {
            "election": self.election,
            "rule": self.rule,
            "samples": self.samples,
            "failed": self.failed,
            "vote_funded": None if self.vote.funded is None else list(self.vote.funded),
            "vote_error": self.vote.error,
            "mean_jaccard": self.mean_jaccard,
            "funded_share": dict(self.funded_share),
        }


def jaccard(a: Iterable[str], b: Iterable[str]) -> float:
    """|A ∩ B| / |A ∪ B|; two empty outcomes are alike."""
    first, second = set(a), set(b)
    union = first | second
    return len(first & second) / len(union) if union else 1.0


def summaries(all_facts: Sequence[Facts], rows: Sequence[SampleRow], plan: StudyPlan) -> list[RuleSummary]:
    """A summary per election (in the order of the facts) and rule (in the study's order); an
    election that failed has its error in place of the vote's outcome under each rule."""
    by_key: dict[tuple[str, str], list[SampleOutcome]] = {}
    for row in rows:
        by_key.setdefault((row.election, row.rule), []).append(row.outcome)
    result = []
    for about in all_facts:
        failure = SampleOutcome(None, None, about.error, about.status)
        for rule, vote in about.vote if about.error is None else [(rule, failure) for rule in plan.rules]:
            outcomes = by_key.get((about.name, rule), [])
            funded = [d.funded for d in outcomes if d.funded is not None]
            times = Counter(chain.from_iterable(funded))
            shares = tuple((p, times[p] / len(funded) if funded else 0.0) for p in about.projects)
            similarity = None
            if funded and vote.funded is not None:
                similarity = sum(jaccard(f, vote.funded) for f in funded) / len(funded)
            result.append(
                RuleSummary(about.name, rule, len(funded), len(outcomes) - len(funded), vote, similarity, shares)
            )
    return result
