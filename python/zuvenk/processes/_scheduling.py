"""How many worker processes decide a folder, and the order in which its
elections go to them.

The longest decisions start first, so that none is left to run alone at the
end. How long a decision takes is only guessed, from the file's size and the
first lines of its META section; a wrong guess costs time, never a result.
"""

from __future__ import annotations

import csv
import math
import os
import stat
from pathlib import Path

HINT_BYTES = 16 * 1024  # META, with a long description, fits in these


def expected_work(path: Path, raises_budget: bool) -> float:
    """A number that grows with the time the rule takes on the file.

    Every rule reads every list entry, and the file's size counts those. The
    add-one completion makes a run for (about) every raise until it spends its
    budget, and a raise adds one unit of money per voter, so its number of
    runs grows with the budget per voter (raises_budget: whether the
    decision completes its runs so). On the real elections this orders the
    completions as they take time: Warszawa 2026 (budget 392 per voter),
    Warszawa 2022 Mokotów (729, on a fifth of the entries), Łódź 2022 (67).
    """
    try:
        status = path.stat()
    except OSError:  # reading the file reports it
        return 0.0
    if not stat.S_ISREG(status.st_mode):  # a FIFO named: opening it here would wait for its writer
        return 0.0
    size = status.st_size
    if not raises_budget:
        return float(size)
    meta = meta_values(path)
    try:
        per_voter = float(meta["budget"]) / int(meta["num_votes"])
    except (KeyError, ValueError, ZeroDivisionError, OverflowError):
        return float(size)
    if not math.isfinite(per_voter):
        return float(size)
    return size * max(1.0, per_voter)


def meta_values(path: Path) -> dict[str, str]:
    """META's keys and values found in the file's first bytes; whatever cannot
    be read there is left out (the reader itself reports bad files)."""
    try:
        with open(path, "rb") as stream:
            head = stream.read(HINT_BYTES).decode("utf-8", errors="replace")
    except OSError:
        return {}
    lines = head.splitlines()[:-1]  # the last line may go on past the head
    values: dict[str, str] = {}
    in_meta = False
    try:
        for row in csv.reader(lines, delimiter=";"):
            first = row[0].strip() if row else ""
            if first in ("PROJECTS", "VOTES"):
                break
            if first == "META":
                in_meta = True
            elif in_meta and len(row) >= 2:
                values[first] = row[1].strip()
    except csv.Error:
        pass
    return values


# Workers beyond the cores only wait for them, each holding an election in
# memory; a few more than the cores still cover the time spent reading files.
JOBS_PER_CORE = 4


def worker_count(requested: int | None, files: int) -> int:
    """The worker processes of a folder run: as many as asked (by default one
    per core), but no more than the files, nor than JOBS_PER_CORE per core."""
    cores = os.process_cpu_count() or 1
    return max(1, min(requested or cores, files, JOBS_PER_CORE * cores))
