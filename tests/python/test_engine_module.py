"""The zuvenk package's own module: the same outcomes as zuvenkbindings,
computed without the interpreter lock and stoppable by Ctrl-C."""

import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import pytest
import zuvenkbindings as zb

from zuvenk import _engine
from zuvenk.rules import rule_arguments
from zuvenk.election import read_election

from helpers import COUNTING, REAL_FILES, WEIGHTED
RULES = ("equal_shares", "equal_shares_utils", "equal_shares_add1")


def outcome_or_failure(rule, *args):
    try:
        return rule(*args)
    except TypeError:  # its message names the arguments, which only _engine declares
        return "TypeError"
    except Exception as error:  # the failure itself is compared
        return type(error).__name__, str(error)


@pytest.mark.skipif(not REAL_FILES, reason="shared/data/pabulib is not beside the project")
@pytest.mark.parametrize("path", REAL_FILES, ids=[p.stem for p in REAL_FILES])
def test_same_outcomes_as_zuvenkbindings_on_real_elections(path):
    args = rule_arguments(read_election(path))
    positional = (args.voters, args.projects, args.cost, args.utilities, args.budget)
    counting = (*positional[:3], args.counting_utilities(), args.budget)
    for name in RULES:
        call = counting if name == "equal_shares" else positional
        assert outcome_or_failure(getattr(_engine, name), *call) == outcome_or_failure(getattr(zb, name), *call)


TIE = (["a", "b"], ["A", "B"], {"A": 10.0, "B": 10.0}, {"A": [("a", 1.0), ("b", 1.0)], "B": [("a", 1.0), ("b", 1.0)]}, 40.0)


@pytest.mark.parametrize(
    "name, args",
    [
        ("equal_shares", COUNTING),
        ("equal_shares_utils", WEIGHTED),
        ("equal_shares_add1", WEIGHTED),
        ("equal_shares_utils", TIE),
        ("equal_shares", (["a"], ["A"], {}, {}, 1.0)),
        ("equal_shares_add1", (["a"], ["A"], {"A": 1.0}, {"A": [(b"\xff", 1.0)]}, 1.0)),
        ("equal_shares_add1", ("ab", [], {}, {}, 1.0)),
    ],
)
def test_same_outcomes_and_failures_as_zuvenkbindings(name, args):
    assert outcome_or_failure(getattr(_engine, name), *args) == outcome_or_failure(getattr(zb, name), *args)


# A completion that takes several seconds (UNIT 1000) or under one (UNIT
# 100): money in small units makes one run per unit, and utilities of 1 to 3
# leave no run to certificates.
LONG_ELECTION = textwrap.dedent(
    """
    import random
    rng = random.Random(1)
    voters = [f"v{i}" for i in range(3000)]
    projects = [f"p{j}" for j in range(60)]
    cost = {p: float(rng.randrange(1000, 50000)) * UNIT for p in projects}
    utilities = {p: [(v, float(rng.randrange(1, 4))) for v in rng.sample(voters, rng.randrange(50, 1500))]
                 for p in projects}
    budget = sum(cost.values()) / 4
    """
)


def test_computation_leaves_the_interpreter_lock_free():
    namespace: dict = {"UNIT": 100}
    exec(LONG_ELECTION, namespace)
    args = [namespace[k] for k in ("voters", "projects", "cost", "utilities", "budget")]
    ticks = 0
    done = threading.Event()

    def tick():
        nonlocal ticks
        while not done.is_set():
            ticks += 1
            time.sleep(0.01)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        started = time.monotonic()
        _engine.equal_shares_add1(*args)
        elapsed = time.monotonic() - started
    finally:
        done.set()
        ticker.join()
    # Holding the lock would leave the ticker one turn; free, it ticks every 10 ms or so.
    assert ticks >= elapsed / 0.01 / 4


def test_ctrl_c_stops_a_long_computation():
    script = "UNIT = 1000\n" + LONG_ELECTION + textwrap.dedent(
        """
        import sys, time
        from zuvenk import _engine
        print("started", flush=True)
        try:
            _engine.equal_shares_add1(voters, projects, cost, utilities, budget)
        except KeyboardInterrupt:
            print(f"interrupted {time.monotonic():.6f}", flush=True)
            sys.exit(3)
        print("finished", flush=True)
        """
    )
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "started"
    time.sleep(0.5)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    output, _ = child.communicate(timeout=30)
    assert child.returncode == 3, output
    stopped = float(output.split()[1])
    assert stopped - sent < 0.5


def test_interpreter_exit_during_a_call_on_a_daemon_thread_ends_cleanly():
    # The daemon thread is inside a long call when the main thread returns;
    # the interpreter ends it as it takes the lock back, and the call's worker
    # must be stopped and joined, not left to abort the process.
    script = "UNIT = 1000\n" + LONG_ELECTION + textwrap.dedent(
        """
        import threading, time
        from zuvenk import _engine
        call = lambda: _engine.equal_shares_add1(voters, projects, cost, utilities, budget)
        threading.Thread(target=call, daemon=True).start()
        time.sleep(0.3)
        print("main returns", flush=True)
        """
    )
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == "main returns" and "terminate called" not in child.stderr


def test_a_completion_that_would_take_too_many_runs_fails_plainly():
    # Three voters with 1e15: v1, with almost all of P1's utility, stays capped
    # at every budget the completion could reach in a lifetime, so no run can
    # be skipped while P0 (no supporters) keeps room open.
    args = (
        ["v1", "v3", "v5"], ["P0", "P1", "P2", "P3"], {"P0": 1, "P1": 5e14, "P2": 30, "P3": 30},
        {"P0": [], "P1": [("v1", 1e8), ("v5", 0.2)], "P2": [("v1", 1e7), ("v5", 1e7)], "P3": [("v5", 1e7)]}, 1e15,
    )
    with pytest.raises(_engine.TooManyRuns, match="more than 1000000 runs"):
        _engine.decision("equal_shares_add1", *args)
    assert _engine.decision("equal_shares_utils", *args)["outcome"] == ["P2", "P3", "P1"]
