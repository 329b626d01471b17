"""Benchmark: reading `.pb` files and turning them into the rules' arguments.

For each file, largest first, a fresh interpreter reads it: the peak of the
memory Python allocates while reading (tracemalloc) and the growth of the
process's resident set, then the fastest of several timed reads and of
several rule_arguments calls. `--synthetic MB` also writes an approval
election of about that size to a temporary directory and measures it.
Nothing here asserts anything about time.
"""

from __future__ import annotations

import argparse
import gc
import json
import random
import resource
import subprocess
import sys
import tempfile
import time
import tracemalloc
from pathlib import Path

# The installed package (scripts/bench.sh installs the checkout first).
from zuvenk.election import read_election
from zuvenk.rules import rule_arguments

MB = 1_000_000
KB_PER_MAXRSS = 1024  # Linux reports ru_maxrss in kilobytes


def fastest(call, repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def measure(path: Path, repeat: int) -> dict:
    """Runs in a fresh interpreter: memory first, while the process is new."""
    rss_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    election = read_election(path)
    rss_growth = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - rss_before) * KB_PER_MAXRSS
    del election
    gc.collect()
    tracemalloc.start()
    election = read_election(path)
    _, traced_peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    return {
        "size": path.stat().st_size,
        "voters": len(election.ballots),
        "traced_peak": traced_peak,
        "rss_growth": rss_growth,
        "read": fastest(lambda: read_election(path), repeat),
        "arguments": fastest(lambda: rule_arguments(election), repeat),
    }


def measure_in_fresh_process(path: Path, repeat: int) -> dict:
    command = [sys.executable, __file__, "--measure", str(path), "--repeat", str(repeat)]
    return json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)


def write_synthetic(path: Path, megabytes: float, seed: int = 2026) -> None:
    """An approval election shaped like Warszawa's: 200 projects, about five
    approvals a voter, popular projects more often, a few extra columns."""
    rng = random.Random(seed)
    projects = [str(1000 + p) for p in range(200)]
    weights = [1.0 / (rank + 8) for rank in range(len(projects))]
    # Distinct ballots are drawn once and reused, which keeps writing fast.
    votes = [",".join(dict.fromkeys(rng.choices(projects, weights, k=rng.randint(1, 9)))) for _ in range(20_000)]
    extras = [f"{age};{sex};internet;Bemowo" for age in range(16, 90) for sex in "FM"]
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(f"META\nkey;value\nbudget;{1000 * 30 * len(projects)}\nvote_type;approval\n")
        out.write(f"num_projects;{len(projects)}\n")
        count_at = out.tell() + len("num_votes;")
        out.write("num_votes;000000000000\n")  # written once the count is known; leading zeros read the same
        out.write("PROJECTS\nproject_id;cost;name\n")
        out.writelines(f"{p};{rng.randint(20, 400) * 1000};Projekt {p}\n" for p in projects)
        out.write("VOTES\nvoter_id;vote;age;sex;voting_method;neighborhood\n")
        voters, target = 0, int(megabytes * MB)
        while out.tell() < target:
            out.writelines(f"{100_000 + voters + i};{rng.choice(votes)};{rng.choice(extras)}\n" for i in range(10_000))
            voters += 10_000
        out.seek(count_at)
        out.write(f"{voters:012d}")


def report(name: str, figures: dict) -> None:
    size = figures["size"]
    print(f"{name[:44]:44} {size / MB:8.2f} {figures['voters']:9d} {figures['read']:8.3f} "
          f"{size / MB / figures['read']:7.1f} {figures['traced_peak'] / MB:9.1f} "
          f"{figures['traced_peak'] / size:6.2f} {figures['rss_growth'] / MB:9.1f} "
          f"{figures['arguments']:8.3f}", flush=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data", nargs="?", type=Path, help="a folder of .pb files")
    parser.add_argument("--synthetic", type=float, metavar="MB", help="also an approval election of about MB")
    parser.add_argument("--repeat", type=int, default=5, help="timed runs of which the fastest counts")
    parser.add_argument("--min-size", type=float, default=0.0, metavar="MB", help="skip smaller files")
    parser.add_argument("--measure", type=Path, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.measure:
        print(json.dumps(measure(options.measure, options.repeat)))
        return
    paths = sorted(options.data.glob("*.pb"), key=lambda p: -p.stat().st_size) if options.data else []
    paths = [p for p in paths if p.stat().st_size >= options.min_size * MB]
    print(f"{'file':44} {'MB':>8} {'voters':>9} {'read s':>8} {'MB/s':>7} {'peak MB':>9} "
          f"{'peak/x':>6} {'rss+ MB':>9} {'args s':>8}")
    for path in paths:
        report(path.stem, measure_in_fresh_process(path, options.repeat))
    if options.synthetic:
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "synthetic.pb"
            write_synthetic(path, options.synthetic)
            report(f"synthetic {options.synthetic:g} MB", measure_in_fresh_process(path, min(options.repeat, 2)))


if __name__ == "__main__":
    main()
