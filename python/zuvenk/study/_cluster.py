"""A study on Dask: a local cluster of worker processes, or an existing one.

Each file's bytes are scattered to the cluster once and read there by one
task; the tasks that decide its samples take that task's election, so an
election travels to each worker that decides some of its samples once, not
once per sample. A task decides a group of samples (StudyPlan.samples_per_task)
by every rule, which keeps the scheduler's share of the time small, and the
largest elections start first. A task that fails (a fault, a worker lost)
fails its samples alone. Whatever stops the study (Ctrl-C, SIGTERM) cancels
its tasks, and a local cluster's processes end with it.
"""

from __future__ import annotations

import logging
import os
from collections.abc import Callable, Iterator, Sequence
from contextlib import ExitStack, contextmanager
from pathlib import Path
from typing import Any

from distributed import Client, LocalCluster, as_completed

from ..election import source_name
from ..processes import expected_work, signals_deferred, signals_noted
from ..rules import rule_named
from ._computation import Facts, SampleOutcome, SampleRow, StudyPlan, facts, prepare, read_bytes, sample_rows

# Advances a progress bar by one task done; given the number of tasks first.
TaskCounter = Callable[[int], Callable[[], None]]


@contextmanager
def dask_client(scheduler: str | None, workers: int | None) -> Iterator[Client]:
    """A client of the cluster at the scheduler's address, or of a local
    cluster of `workers` processes (by default one per core), one thread each:
    the decisions hold the interpreter lock for much of their time."""
    if scheduler:
        with Client(scheduler) as client:
            yield client
        return
    count = workers or os.process_cpu_count() or 1
    with ExitStack() as stack:
        # Ctrl-C while the cluster starts would leave half a cluster, which cannot be closed.
        with signals_deferred():
            cluster = stack.enter_context(
                LocalCluster(
                    n_workers=count, threads_per_worker=1, processes=True, dashboard_address=None,
                    silence_logs=logging.ERROR,
                )
            )  # fmt: skip
            client = stack.enter_context(Client(cluster))
        yield client


def study_on_cluster(
    client: Client, files: Sequence[Path], plan: StudyPlan, progress: TaskCounter
) -> tuple[list[Facts], list[SampleRow]]:
    """Facts of every file, in their order, and the rows of every sample, ordered by file, sample and rule."""
    raises = any(rule_named(rule).work_grows_with_budget_per_voter for rule in plan.rules)
    found: dict[int, Facts] = {}
    rows: dict[int, list[SampleRow]] = {}
    facts_of: dict[Any, int] = {}
    samples_of: dict[Any, tuple[int, range]] = {}
    held: dict[int, list[Any]] = {}  # an election's bytes and its read election, until its tasks are done
    remaining: dict[int, int] = {}
    try:
        # A Ctrl-C whose KeyboardInterrupt Python dropped (raised inside one of
        # Dask's gc callbacks) is acted on at the next task done.
        with signals_noted() as stop_if_signalled:
            for index, path in enumerate(files):
                data = read_bytes(path)
                if isinstance(data, Facts):
                    found[index] = data
                    continue
                priority = int(expected_work(path, raises) // 1000)  # the largest first
                scattered = client.scatter(data)
                prepared = client.submit(prepare, source_name(path), scattered, priority=priority, pure=False)
                facts_of[client.submit(facts, prepared, plan, priority=priority, pure=False)] = index
                for chunk in plan.chunks():
                    future = client.submit(sample_rows, prepared, plan, chunk, priority=priority, pure=False)
                    samples_of[future] = (index, chunk)
                held[index] = [scattered, prepared]
                remaining[index] = 1 + len(range(0, plan.samples, plan.samples_per_task))
            advance = progress(len(facts_of) + len(samples_of))
            for future in as_completed([*facts_of, *samples_of]):
                stop_if_signalled()
                if future in facts_of:
                    index = facts_of[future]
                    found[index] = facts_result(future, source_name(files[index]))
                else:
                    index, chunk = samples_of[future]
                    rows.setdefault(index, []).extend(chunk_result(future, source_name(files[index]), plan, chunk))
                future.release()
                remaining[index] -= 1
                if not remaining[index]:
                    for no_longer_needed in held.pop(index):
                        no_longer_needed.release()
                advance()
            stop_if_signalled()
    except BaseException:
        client.cancel([*facts_of, *samples_of, *(f for futures in held.values() for f in futures)], force=True)
        raise
    ordered = [row for index in sorted(rows) for row in sorted(rows[index], key=lambda r: r.sample)]
    return [found[i] for i in range(len(files))], ordered


def facts_result(future: Any, name: str) -> Facts:
    if future.status == "finished":
        result: Facts = future.result()
        return result
    return Facts(name, error=f"{name}: {failure_text(future)}", status=1)


def chunk_result(future: Any, name: str, plan: StudyPlan, chunk: range) -> list[SampleRow]:
    if future.status == "finished":
        result: list[SampleRow] = future.result()
        return result
    failure = SampleOutcome(None, None, f"{name}: {failure_text(future)}", 1)
    return [SampleRow(name, rule, sample, failure) for sample in chunk for rule in plan.rules]


def failure_text(future: Any) -> str:
    error = future.exception()
    return f"the task failed: {type(error).__name__}: {error}"
