"""Folder runs: workers killed by the system, signals to the main process,
entries that are not regular files, and the number of workers."""

import contextlib
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import psutil
import pytest

from helpers import GOOD, decide_unless_killed, divide_by_zero, worker_pid, zuvenk
from zuvenk.cli._commands import parse_arguments
from zuvenk.cli._folder import election_files, process_all
from zuvenk.cli._request import Request
from zuvenk.rules import Outcome
from zuvenk.processes import JOBS_PER_CORE, worker_count
from zuvenk.processes import WorkerFault

GOOD_TEXT = "\n".join(GOOD) + "\n"


def good_files(folder: Path, *names: str) -> list[Path]:
    for name in names:
        (folder / name).write_text(GOOD_TEXT)
    return [folder / name for name in names]


def test_a_worker_the_system_kills_fails_its_file_and_the_others_go_on(tmp_path: Path):
    files = good_files(tmp_path, "a.pb", "b.pb", "killed.pb", "c.pb", "d.pb", "e.pb")
    results = process_all(files, Request.of(parse_arguments(["--jobs", "2"])), decide_unless_killed)
    assert [r.name for r in results] == ["a.pb", "b.pb", "killed.pb", "c.pb", "d.pb", "e.pb"]
    killed = results[2]
    assert killed.answer is None and killed.status == 1
    assert killed.error is not None and killed.error.startswith("killed.pb: the worker deciding it ended by SIGKILL")
    assert all(isinstance(r.answer, Outcome) and r.answer.spent == 30 for i, r in enumerate(results) if i != 2)


def test_an_exception_in_a_worker_is_a_fault_with_its_traceback(tmp_path: Path):
    files = good_files(tmp_path, "a.pb", "b.pb")
    with pytest.raises(WorkerFault, match="ZeroDivisionError"):
        process_all(files, Request.of(parse_arguments(["--jobs", "2"])), divide_by_zero)


@pytest.mark.parametrize(("jobs", "files", "cores", "workers"), [
    (None, 10, 2, 2),  # one per core
    (None, 1, 8, 1),  # no more than the files
    (3, 10, 1, 3),
    (10**20, 3, 2, 3),
    (10**20, 10_000, 2, 2 * JOBS_PER_CORE),  # no more than a few per core
])  # fmt: skip
def test_the_number_of_workers(monkeypatch, jobs, files, cores, workers):
    monkeypatch.setattr("os.process_cpu_count", lambda: cores)
    assert worker_count(jobs, files) == workers


def test_a_huge_jobs_starts_a_few_workers_per_core(tmp_path: Path, monkeypatch):
    monkeypatch.setattr("os.process_cpu_count", lambda: 1)
    files = good_files(tmp_path, *(f"{i:02}.pb" for i in range(3 * JOBS_PER_CORE)))
    results = process_all(files, Request.of(parse_arguments(["--jobs", str(10**20)])), worker_pid)
    assert 1 < len({r.name for r in results}) <= JOBS_PER_CORE


def test_what_is_not_a_regular_file_in_a_folder_is_skipped_with_a_row(tmp_path: Path):
    good_files(tmp_path, "a.pb")
    fifo = tmp_path / "fifo.pb"
    os.mkfifo(fifo)  # reading it would wait for a writer for ever
    (tmp_path / "folder.pb").mkdir()
    assert [type(entry).__name__ for entry in election_files([tmp_path])] == ["PosixPath", "Skipped", "Skipped"]
    result = zuvenk("--json", "--jobs", "2", str(tmp_path))
    assert result.returncode == 2, result.stderr
    rows = json.loads(result.stdout)
    assert rows[0]["spent"] == 30
    assert rows[1:] == [
        {"file": "fifo.pb", "error": "fifo.pb: not a regular file (a FIFO); skipped"},
        {"file": "folder.pb", "error": "folder.pb: not a regular file (a folder); skipped"},
    ]
    table = zuvenk(str(tmp_path), columns=300)
    assert "fifo.pb: not a regular file (a FIFO); skipped" in table.stdout


@pytest.mark.parametrize(("stop", "status", "message"), [
    (signal.SIGTERM, 143, "zuvenk: terminated\n"),
    (signal.SIGINT, 130, "zuvenk: interrupted\n"),
])  # fmt: skip
def test_a_signal_to_the_main_process_stops_its_workers_at_once(tmp_path: Path, stop, status, message):
    (a,) = good_files(tmp_path, "a.pb")
    fifo = tmp_path / "fifo.pb"
    os.mkfifo(fifo)  # named, it is read: its worker waits for a writer until it is stopped
    main = subprocess.Popen([sys.executable, "-m", "zuvenk", "--jobs", "2", str(a), str(fifo)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)  # fmt: skip
    watched = psutil.Process(main.pid)
    workers: list[psutil.Process] = []
    try:
        workers = started_workers(watched, 2)
        main.send_signal(stop)
        _, stderr = main.communicate(timeout=10)
        assert (main.returncode, stderr) == (status, message)
        _, alive = psutil.wait_procs(workers, timeout=3)
        assert alive == []
    finally:
        for process in [watched, *descendants(watched), *workers]:
            with contextlib.suppress(psutil.Error):
                process.kill()
        main.communicate(timeout=10)


def started_workers(main: psutil.Process, count: int) -> list[psutil.Process]:
    """The main process's worker processes, once it has started `count` of them."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        workers = [p for p in descendants(main) if "spawn_main" in " ".join(cmdline(p))]
        if len(workers) >= count:
            return workers
        time.sleep(0.05)
    raise AssertionError(f"no {count} workers started")


def descendants(process: psutil.Process) -> list[psutil.Process]:
    try:
        return process.children(recursive=True)
    except psutil.NoSuchProcess:
        return []


def cmdline(process: psutil.Process) -> list[str]:
    try:
        return process.cmdline()
    except psutil.Error:
        return []
