"""Times a study (zuvenk study) of a folder on a local Dask cluster of one and
of two workers, against the same decisions made plainly in one process, and
prints the cluster's overhead: its time on one worker over the plain time
(target: at most 1.2), and on two workers, their core-seconds over it.

    python bench/study.py ../shared/data/pabulib [--samples 100] [--rules add1,greedy]
"""

from __future__ import annotations

import argparse
import time
from pathlib import Path

from zuvenk.study import StudyPlan, study_in_process
from zuvenk.study import dask_client, study_on_cluster


def no_progress(total: int):
    return lambda: None


def on_cluster(files: list[Path], plan: StudyPlan, workers: int) -> tuple[float, float, list]:
    """Seconds with the cluster's start and stop, seconds of the study alone, and its rows."""
    start = time.perf_counter()
    with dask_client(None, workers) as client:
        client.wait_for_workers(workers)
        begun = time.perf_counter()
        _, rows = study_on_cluster(client, files, plan, no_progress)
        studied = time.perf_counter() - begun
    return time.perf_counter() - start, studied, rows


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", type=Path)
    parser.add_argument("--samples", type=int, default=100)
    parser.add_argument("--rules", default="add1,greedy")
    options = parser.parse_args()
    files = sorted(options.folder.glob("*.pb"))
    plan = StudyPlan(tuple(options.rules.split(",")), options.samples, seed=1)
    decisions = len(files) * plan.samples * len(plan.rules)
    print(f"Study of {len(files)} elections, {plan.samples} samples, rules {', '.join(plan.rules)}: "
          f"{decisions:,} decisions")  # fmt: skip

    start = time.perf_counter()
    _, plain_rows = study_in_process(files, plan)
    plain = time.perf_counter() - start
    print(f"  plain, one process:  {plain:8.1f} s")

    for workers in (1, 2):
        total, studied, rows = on_cluster(files, plan, workers)
        assert rows == plain_rows, "the cluster decides as the plain run does"
        core_seconds = workers * studied
        print(f"  {workers} local worker{'s' if workers > 1 else ' '}:     {studied:8.1f} s "
              f"({total:.1f} s with the cluster's start and stop); "
              f"overhead {core_seconds / plain:.2f} (core-seconds over plain, target at most 1.2)")  # fmt: skip


if __name__ == "__main__":
    main()
