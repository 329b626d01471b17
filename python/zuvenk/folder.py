"""Several elections at once: the files of the folders named, each decided
in a worker process of its own, the longest expected first, with the results
in the order of the files; a failing file never stops the others."""

from __future__ import annotations

import argparse
import os
from collections.abc import Callable
from concurrent.futures import ProcessPoolExecutor, as_completed
from pathlib import Path

from rich.console import Console
from rich.markup import escape
from rich.progress import Progress

from .commands import Result
from .pabulib import STDIN_PATH, source_name
from .rules import raises_budget
from .scheduling import expected_work
from .views import printable

# Reads and decides one file: a function of module level, for the worker processes to call.
ProcessOne = Callable[[Path, argparse.Namespace], Result]


def is_folder(path: Path) -> bool:
    return str(path) != STDIN_PATH and path.is_dir()


def election_files(paths: list[Path]) -> list[Path]:
    """The files named, with each folder named replaced by its .pb files."""
    files = []
    for path in paths:
        if is_folder(path):
            files.extend(sorted(path.glob("*.pb")))
        else:
            files.append(path)
    return files


def process_all(files: list[Path], options: argparse.Namespace, process: ProcessOne) -> list[Result]:
    """Every file processed, in the order of files, with a progress bar on a terminal."""
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=options.json or not err.is_terminal) as progress:
        task = progress.add_task("Deciding elections", total=len(files))

        def done(path: Path) -> None:
            progress.update(task, description=escape(printable(source_name(path))))
            progress.advance(task)

        jobs = min(options.jobs or os.cpu_count() or 1, len(files))
        if jobs <= 1:
            results = []
            for path in files:
                results.append(process(path, options))
                done(path)
            return results
        return process_in_workers(files, options, process, jobs, done)


def process_in_workers(
    files: list[Path], options: argparse.Namespace, process: ProcessOne, jobs: int, done: Callable[[Path], None]
) -> list[Result]:
    # Processes, not threads: reading a file and converting it for the engine
    # hold the interpreter lock, and they take much of a decision's time.
    results: list[Result | None] = [None] * len(files)
    pool = ProcessPoolExecutor(max_workers=jobs)
    try:
        raises = raises_budget(options.rule, options.completion)
        work = [expected_work(path, raises) for path in files]
        order = sorted(range(len(files)), key=lambda i: -work[i])
        pending = {pool.submit(process, files[i], options): i for i in order}
        for future in as_completed(pending):
            i = pending[future]
            results[i] = future.result()
            done(files[i])
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    finished = [result for result in results if result is not None]
    assert len(finished) == len(files), "every file has its result"
    return finished
