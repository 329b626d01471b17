"""A study from the command line: the files, the cluster, a progress bar over
its tasks, then the tables. Loads Dask and pyarrow, which the rest of the
tool never needs."""

from __future__ import annotations

import argparse
from collections.abc import Callable
from pathlib import Path

from rich.console import Console
from rich.progress import Progress

from .errors import BadInput
from .folder import Skipped, election_files
from .study import Facts, StudyPlan, summaries
from .study_cluster import dask_client, study_on_cluster
from .study_output import print_summaries, summary_json, summary_path, write_tables
from .views import Output, print_error, printable


def study_command(options: argparse.Namespace) -> int:
    entries = election_files(options.paths)
    if not entries:
        print_error("no .pb files found")
        return BadInput.exit_status
    plan = StudyPlan(options.rules, options.samples, options.seed, options.ties, options.samples_per_task)
    files = [entry for entry in entries if isinstance(entry, Path)]
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=options.json or not err.is_terminal) as progress:

        def bar(total: int) -> Callable[[], None]:
            task = progress.add_task("Deciding samples", total=total)
            return lambda: progress.advance(task)

        try:
            with dask_client(options.scheduler, options.workers) as client:
                found, rows = study_on_cluster(client, files, plan, bar)
        except OSError as error:  # the scheduler named cannot be reached
            print_error(f"the Dask cluster at {options.scheduler}: {error}")
            return BadInput.exit_status
    by_path = iter(found)
    all_facts = [skipped_facts(entry) if isinstance(entry, Skipped) else next(by_path) for entry in entries]
    results = summaries(all_facts, rows, plan)
    if options.output:
        write_tables(options.output, rows, results, plan)
    if options.json:
        print(summary_json(results))
    else:
        console = Output()
        print_summaries(console, results, plan)
        if options.output:
            console.print(printable(f"Wrote {options.output} and {summary_path(options.output)}."), markup=False)
    statuses = [about.status for about in all_facts] + [s.vote.status for s in results]
    return max(statuses, default=0)


def skipped_facts(entry: Skipped) -> Facts:
    result = entry.result()
    return Facts(result.name, error=result.error, status=result.status)
