"""Studies: bootstrap resamples, their summary, and the study run on a local
Dask cluster and on one started here with the `dask` commands."""

import contextlib
import gc
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import psutil
import pyarrow.parquet as pq
import pytest
from helpers import GOOD, malformed, small_election, zuvenk
from zuvenk.election import EXAMPLE
from zuvenk.rules import votes
from zuvenk.study import rank_points_counted, resampled, sample_generator
from zuvenk.processes import signals_noted
from zuvenk.study import SampleOutcome, Facts, SampleRow, StudyPlan, study_in_process, summaries

DASK = Path(sys.executable).with_name("dask")


def drawn_ballots(election):
    return sorted(tuple(sorted(ballot.points.items())) for ballot in election.ballots)


def test_a_resample_draws_as_many_ballots_from_the_election_reproducibly():
    election = small_election("cumulative", [("A", 10), ("B", 20), ("C", 5)],
                              ["A,B;1,2", "B;3", "C,A;4,1", "A;5"], 100)  # fmt: skip
    originals = set(drawn_ballots(election))
    samples = [resampled(election, sample_generator(7, 123, sample)) for sample in range(20)]
    for sample in samples:
        assert len(sample.ballots) == 4 and set(drawn_ballots(sample)) <= originals
        assert [b.voter for b in sample.ballots] == ["0", "1", "2", "3"]  # a ballot drawn twice: two voters
    assert drawn_ballots(resampled(election, sample_generator(7, 123, 5))) == drawn_ballots(samples[5])
    assert len({tuple(map(tuple, drawn_ballots(s))) for s in samples}) > 5
    empty = small_election("approval", [("A", 10)], [], 100)
    assert len(resampled(empty, sample_generator(0, 0, 0)).ballots) == 0


def test_ordinal_resamples_are_counted_by_the_rank_points_of_the_vote():
    # The score column shows the first of two ranked places worth 3 (max_length 3), not the Borda 2.
    election = small_election("ordinal", [("A", 10, 5), ("B", 10, 5), ("C", 10, 3)], ["A,B", "B,A", "C"], 15,
                              meta=("max_length;3",), project_columns=";score")  # fmt: skip
    scheme = rank_points_counted(election)
    assert scheme == votes(election).counted == "rank points from the longest ranking"
    for sample in range(10):
        drawn = resampled(election, sample_generator(1, 2, sample), scheme)
        assert votes(drawn).counted == scheme


def test_the_summary_counts_funded_shares_and_the_mean_jaccard_similarity():
    plan = StudyPlan(("add1",), samples=3, seed=0)
    facts = [Facts("e.pb", ("A", "B", "C"), (("add1", SampleOutcome(("A", "B"), 30.0)),)),
             Facts("bad.pb", error="bad.pb:3: no", status=2)]  # fmt: skip
    rows = [SampleRow("e.pb", "add1", 0, SampleOutcome(("A", "B"), 30.0)),
            SampleRow("e.pb", "add1", 1, SampleOutcome(("B", "C"), 25.0)),
            SampleRow("e.pb", "add1", 2, SampleOutcome(None, None, "tie", 1))]  # fmt: skip
    good, bad = summaries(facts, rows, plan)
    assert (good.samples, good.failed) == (2, 1)
    assert good.mean_jaccard == pytest.approx((1 + 1 / 3) / 2)
    assert dict(good.funded_share) == {"A": 0.5, "B": 1.0, "C": 0.5}
    assert (bad.samples, bad.vote.error, bad.mean_jaccard) == (0, "bad.pb:3: no", None)


def study_folder(folder: Path) -> Path:
    folder.mkdir()
    (folder / "example.pb").write_text(EXAMPLE)
    (folder / "good.pb").write_text("\n".join(GOOD) + "\n")
    (folder / "worse.pb").write_text(malformed(12, "2;C;3"))
    return folder


def table_rows(path: Path) -> list[dict]:
    return pq.read_table(path).to_pylist()


def test_a_study_on_a_local_cluster(tmp_path: Path):
    folder = study_folder(tmp_path / "elections")
    output = tmp_path / "out.parquet"
    result = zuvenk("study", str(folder), "--samples", "30", "--seed", "5", "--samples-per-task", "7",
                    "--workers", "2", "-o", str(output), "--json")  # fmt: skip
    assert result.returncode == 2, result.stderr  # worse.pb is malformed; the others are decided
    summary = json.loads(result.stdout)
    assert [(s["election"], s["rule"]) for s in summary] == [
        (name, rule) for name in ("example.pb", "good.pb", "worse.pb") for rule in ("add1", "greedy")
    ]
    assert all(s["samples"] == 30 and 0 < s["mean_jaccard"] <= 1 for s in summary[:4])
    assert summary[4]["vote_error"].startswith("worse.pb:12: voter 2 votes for project 'C'")
    # The same rows as the plain run in one process: a resample does not depend on who draws it.
    plan = StudyPlan(("add1", "greedy"), samples=30, seed=5)
    _, rows = study_in_process(sorted(folder.glob("*.pb")), plan)
    expected = [{"election": r.election, "rule": r.rule, "sample": r.sample, "funded": list(r.outcome.funded),
                 "spent": r.outcome.spent, "error": None} for r in rows]  # fmt: skip
    assert table_rows(output) == expected
    summary_rows = table_rows(tmp_path / "out.summary.parquet")
    assert [row["mean_jaccard"] for row in summary_rows] == [s["mean_jaccard"] for s in summary]


@pytest.fixture
def dask_cluster(tmp_path: Path):
    """A scheduler and two workers started with the `dask` commands on 127.0.0.1, on free ports; stopped at the end."""
    scheduler_file = tmp_path / "scheduler.json"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    started = [subprocess.Popen([str(DASK), "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                 "--scheduler-file", str(scheduler_file)], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]  # fmt: skip
    try:
        deadline = time.monotonic() + 30
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        address = json.loads(scheduler_file.read_text())["address"]
        for _ in range(2):
            started.append(subprocess.Popen(
                [str(DASK), "worker", address, "--nthreads", "1", "--no-dashboard", "--host", "127.0.0.1"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            ))  # fmt: skip
        wait_for_workers(address, 2)
        yield address
    finally:
        stop_all(started)


def wait_for_workers(address: str, count: int) -> None:
    from distributed import Client

    with Client(address, timeout=30) as client:
        client.wait_for_workers(count, timeout=60)


def stop_all(processes: list[subprocess.Popen]) -> None:
    watched = []
    for process in processes:
        with contextlib.suppress(psutil.Error):
            watched.extend([psutil.Process(process.pid), *psutil.Process(process.pid).children(recursive=True)])
        process.terminate()
    _, alive = psutil.wait_procs(watched, timeout=10)
    for process in alive:
        with contextlib.suppress(psutil.Error):
            process.kill()
    for process in processes:
        process.wait(timeout=10)


def test_a_study_on_an_existing_cluster_has_the_rows_of_the_local_one(tmp_path: Path, dask_cluster: str):
    folder = study_folder(tmp_path / "elections")
    options = ["study", str(folder), "--samples", "12", "--seed", "9", "--samples-per-task", "5"]
    remote = zuvenk(*options, "--scheduler", dask_cluster, "-o", str(tmp_path / "remote.parquet"))
    local = zuvenk(*options, "--workers", "1", "-o", str(tmp_path / "local.parquet"))
    assert remote.returncode == local.returncode == 2, remote.stderr + local.stderr
    assert remote.stdout.replace("remote", "local") == local.stdout
    assert table_rows(tmp_path / "remote.parquet") == table_rows(tmp_path / "local.parquet") != []


def test_a_ctrl_c_that_python_dropped_in_a_gc_callback_is_acted_on_again(capsys):
    # Dask's gc callbacks run in the study's main thread: a KeyboardInterrupt
    # raised in one is printed and dropped, and the study would wait on.
    def interrupted(phase: str, info: dict) -> None:
        if phase == "start":
            signal.raise_signal(signal.SIGINT)

    with signals_noted() as stop_if_signalled:
        gc.callbacks.append(interrupted)
        try:
            gc.collect()
        finally:
            gc.callbacks.remove(interrupted)
        with pytest.raises(KeyboardInterrupt):
            stop_if_signalled()
    assert capsys.readouterr().err == ""


@pytest.mark.parametrize("after", [0, 2], ids=["while the cluster starts", "while it decides"])
def test_ctrl_c_cancels_a_study_and_leaves_no_process(tmp_path: Path, after: float):
    folder = tmp_path / "elections"
    folder.mkdir()
    (folder / "example.pb").write_text(EXAMPLE)
    main = subprocess.Popen([sys.executable, "-m", "zuvenk", "study", str(folder), "--samples", "100000",
                             "--workers", "2"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)  # fmt: skip
    watched = psutil.Process(main.pid)
    seen: list[psutil.Process] = []
    try:
        deadline = time.monotonic() + 60
        while len(seen) < 2:  # the local cluster's two worker processes are running
            assert time.monotonic() < deadline, "the local cluster did not start"
            seen = [p for p in watched.children(recursive=True) if "spawn_main" in " ".join(p.cmdline())]
            time.sleep(0.2)
        time.sleep(after)
        seen = watched.children(recursive=True)
        main.send_signal(signal.SIGINT)
        _, stderr = main.communicate(timeout=30)
        assert main.returncode == 130 and stderr.endswith("zuvenk: interrupted\n"), stderr
        _, alive = psutil.wait_procs(seen, timeout=10)
        assert alive == []
    finally:
        for process in [watched, *seen]:
            with contextlib.suppress(psutil.Error):
                process.kill()
        main.communicate(timeout=10)
