"""A national-scale approval election, generated in a temporary folder:
`zuvenk FILE`, `zuvenk FILE --rule greedy` and `zuvenk report FILE`, each a
process of its own, with its wall time, peak memory (the process's maximum
resident set) and MB/s of the file.

    python bench/national.py [--voters N] [--projects N] [--seed N] [--keep DIR] [--only RUN] [--limit S]

The default is the size of a national vote: 8.5 million voters, each
approving 1 to 15 of 2,000 projects (ids of five digits), about 480 MB. The
file is never kept inside the project; --keep writes it (and reuses it) in
DIR instead.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import numpy as np

CHUNK = 250_000  # ballots generated and written at a time
MOST_APPROVED = 15
FIRST_ID = 10_001
BUDGET_PER_VOTER = 50  # as a city's budget grows with its voters (at most half of what the projects cost)


def write_election(path: Path, voters: int, projects: int, seed: int) -> None:
    """Ballots of 1 to 15 distinct projects: a start and a stride below projects / 15
    make every ballot's projects distinct without a set per ballot."""
    rng = np.random.default_rng(seed)
    costs = 10_000 + rng.choice(990_000, size=projects, replace=False)  # distinct: no tie of equal costs
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("META\nkey;value\ndescription;A synthetic national vote\n")
        budget = min(BUDGET_PER_VOTER * voters, int(costs.sum()) // 2)
        out.write(f"num_projects;{projects}\nnum_votes;{voters}\nbudget;{budget}\n")
        out.write("vote_type;approval\nPROJECTS\nproject_id;cost\n")
        out.writelines(f"{FIRST_ID + p};{cost}\n" for p, cost in enumerate(costs.tolist()))
        out.write("VOTES\nvoter_id;vote\n")
        for first in range(0, voters, CHUNK):
            size = min(CHUNK, voters - first)
            counts = rng.integers(1, MOST_APPROVED + 1, size=size)
            starts = rng.integers(0, projects, size=size)
            strides = rng.integers(1, max(2, projects // MOST_APPROVED), size=size)
            places = np.arange(MOST_APPROVED)
            chosen = (starts[:, None] + strides[:, None] * places[None, :]) % projects + FIRST_ID
            rows = chosen.tolist()
            out.writelines(
                f"{first + i + 1};{','.join(map(str, row[:count]))}\n"
                for i, (row, count) in enumerate(zip(rows, counts.tolist()))
            )


def measured(command: list[str], limit: float | None) -> tuple[float, float, int]:
    """Wall seconds, peak resident MB and exit status of a command run to its end,
    or ended by SIGKILL (status -9) once it has run for limit seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    timer = threading.Timer(limit, child.kill) if limit else None
    if timer:
        timer.start()
    _, status, usage = os.wait4(child.pid, 0)
    if timer:
        timer.cancel()
    wall = time.perf_counter() - start
    return wall, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--voters", type=int, default=8_500_000)
    parser.add_argument("--projects", type=int, default=2_000)
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--keep", type=Path, help="a folder outside the project to keep the file in")
    parser.add_argument("--only", choices=("decide", "greedy", "report"), action="append")
    parser.add_argument("--limit", type=float, help="seconds after which a run is ended (its status -9)")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zuvenk-national-") as scratch:
        folder = options.keep or Path(scratch)
        path = folder / f"national-{options.voters}-{options.projects}-{options.seed}.pb"
        if not path.exists():
            start = time.perf_counter()
            write_election(path, options.voters, options.projects, options.seed)
            print(f"generated {path.name} in {time.perf_counter() - start:.0f} s")
        size = path.stat().st_size / 1e6
        print(f"{options.voters:,} voters, {options.projects:,} projects, {size:,.0f} MB")
        zuvenk = [sys.executable, "-m", "zuvenk"]
        runs = {
            "decide": [*zuvenk, str(path)],
            "greedy": [*zuvenk, str(path), "--rule", "greedy"],
            "report": [*zuvenk, "report", str(path), "-o", str(Path(scratch) / "report.html")],
        }
        print(f"{'run':<8} {'wall s':>8} {'peak MB':>9} {'x file':>7} {'MB/s':>7} status")
        for name, command in runs.items():
            if options.only and name not in options.only:
                continue
            wall, peak, status = measured(command, options.limit)
            print(f"{name:<8} {wall:8.1f} {peak:9,.0f} {peak / size:7.2f} {size / wall:7.1f} {status}", flush=True)


if __name__ == "__main__":
    main()
