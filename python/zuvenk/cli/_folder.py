"""Several elections at once: the files of the folders named, each decided
in a worker process of its own, the longest expected first, with the results
in the order of the files; a failing file never stops the others, nor does a
worker that the system kills. What a folder holds that is not a regular file
(a FIFO, a socket, a folder named *.pb) is skipped with a row saying so:
reading a FIFO would wait for a writer for ever."""

from __future__ import annotations

import stat
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

from rich.console import Console
from rich.markup import escape
from rich.progress import Progress

from ..election import STDIN_PATH, source_name
from ..errors import RuleFailed, UnreadableFile
from ..processes import Died, WorkerPool, expected_work, worker_count
from ..rules import raises_budget
from ._request import Request
from ._results import Result
from ._terminal_text import printable

# Reads and decides one file: a function of module level, for the worker processes to call.
ProcessOne = Callable[[Path, Request], Result]

# What a folder entry is, for the row of one that is no regular file.
_KINDS = (
    (stat.S_ISDIR, "a folder"),
    (stat.S_ISFIFO, "a FIFO"),
    (stat.S_ISSOCK, "a socket"),
    (stat.S_ISCHR, "a character device"),
    (stat.S_ISBLK, "a block device"),
)


@dataclass(frozen=True)
class Skipped:
    """An entry of a folder that is not a regular file, and is not read."""

    path: Path
    kind: str

    def result(self) -> Result:
        message = f"{source_name(self.path)}: not a regular file ({self.kind}); skipped"
        return Result(source_name(self.path), error=message, status=UnreadableFile.exit_status)


def is_folder(path: Path) -> bool:
    return str(path) != STDIN_PATH and path.is_dir()


def election_files(paths: list[Path]) -> list[Path | Skipped]:
    """The files named, with each folder named replaced by its .pb files; a
    file named is read whatever it is, an entry of a folder only when it is a
    regular file."""
    files: list[Path | Skipped] = []
    for path in paths:
        if is_folder(path):
            files.extend(map(folder_entry, sorted(path.glob("*.pb"))))
        else:
            files.append(path)
    return files


def folder_entry(path: Path) -> Path | Skipped:
    try:
        mode = path.stat().st_mode
    except OSError:  # a broken link: reading it reports why
        return path
    if stat.S_ISREG(mode):
        return path
    return Skipped(path, next((kind for test, kind in _KINDS if test(mode)), "not a file"))


def process_all(files: list[Path | Skipped], request: Request, process: ProcessOne) -> list[Result]:
    """Every file processed, in the order of files, with a progress bar on a terminal."""
    results: list[Result | None] = [entry.result() if isinstance(entry, Skipped) else None for entry in files]
    readable = [(i, entry) for i, entry in enumerate(files) if isinstance(entry, Path)]
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=request.json or not err.is_terminal) as progress:
        task = progress.add_task("Deciding elections", total=len(readable))

        def done(i: int, result: Result) -> None:
            results[i] = result
            progress.update(task, description=escape(printable(result.name)))
            progress.advance(task)

        jobs = worker_count(request.jobs, len(readable))
        if jobs <= 1:
            for i, path in readable:
                done(i, process(path, request))
        else:
            paths = [path for _, path in readable]
            process_in_workers(paths, request, process, jobs, lambda j, result: done(readable[j][0], result))
    finished = [result for result in results if result is not None]
    assert len(finished) == len(files), "every file has its result"
    return finished


def process_in_workers(
    files: list[Path], request: Request, process: ProcessOne, jobs: int, done: Callable[[int, Result], None]
) -> None:
    # Processes, not threads: reading a file and converting it for the engine
    # hold the interpreter lock, and they take much of a decision's time.
    raises = raises_budget(request.rule_options.rule, request.rule_options.completion)
    work = [expected_work(path, raises) for path in files]
    order = sorted(range(len(files)), key=lambda i: -work[i])
    with WorkerPool(process, request, jobs) as pool:
        for i, answer in pool.results(files, order):
            done(i, killed(files[i], answer) if isinstance(answer, Died) else answer)


def killed(path: Path, death: Died) -> Result:
    """The row of a file whose worker ended while deciding it, as the out-of-memory killer ends one."""
    name = source_name(path)
    message = f"{name}: the worker deciding it {death.described()} (the system ends one so when memory runs out)"
    return Result(name, error=message, status=RuleFailed.exit_status)
