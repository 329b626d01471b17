"""Whatever a caller passes ends in a result or in an exception of the table,
never a crash, a hang or a changed argument: to zuvenkbindings, and to the
package's own entry points (decide, explain, compare and the report), whose
only exceptions are the package's errors and whose JSON has no NaN or Infinity.

The module holds the interpreter lock for the whole of a call, so nothing in
this process could interrupt one that never ends: every call runs in a child
process (hostile.py) under an alarm that ends the child, and a hang fails the
test with the seed or name of the call and the call itself."""

import json
import os
import pickle
import signal
import subprocess
import sys
from pathlib import Path

import pytest

HOSTILE = Path(__file__).with_name("hostile.py")
LIMIT = 10.0  # seconds per call; a sound engine ends each of these calls far sooner
BACKSTOP = 300.0  # seconds per child, in case the alarm itself never fires
BASE_SEED = int(os.environ.get("ZUVENK_HOSTILE_SEED", "20261215"))
CALLS = 4000  # about half of them well-formed hostile elections; a third for each rule
API_CALLS = 400  # a quarter for each entry point; most elections within the bounds

TIE_MESSAGES = {
    "Tie-breaking failed: tie between projects could not be resolved.",
    "Tie-breaking failed: unresolved tie between projects.",
}
# Exception name -> the messages it may carry (None: any).
EXCEPTIONS = {
    "TypeError": None,
    "UnicodeDecodeError": None,
    "ValueError": None,
    "MemoryError": None,
    "RuntimeError": TIE_MESSAGES,
    "IndexError": {"unordered_map::at"},
}


def watched(argv, calls=None):
    """Runs hostile.py with `argv` and returns the (call, ended) record pairs it printed.

    Fails, naming the call, when a call did not end within LIMIT or the child died
    in any other way."""
    stdin = pickle.dumps(calls) if calls is not None else b""
    command = [sys.executable, str(HOSTILE), *argv]
    try:
        child = subprocess.run(command, input=stdin, capture_output=True, timeout=BACKSTOP)
        stdout, stderr, code = child.stdout, child.stderr, child.returncode
    except subprocess.TimeoutExpired as expired:
        stdout, stderr, code = expired.stdout or b"", expired.stderr or b"", None
    pairs, running = [], None
    for line in stdout.split(b"\n")[:-1]:  # whole lines only: a killed child may leave half of one
        record = json.loads(line)
        if "call" in record:
            running = record
        else:
            pairs.append((running, record))
            running = None
    if code == 0:
        return pairs
    if running is None:
        pytest.fail(f"hostile.py {' '.join(argv)} ended with {code} outside a call:\n{stderr.decode()[-3000:]}")
    label, rule = running["call"], running["rule"]
    if code == -signal.SIGALRM:
        verdict = f"did not end within {LIMIT:g} s"
    elif code is None:
        verdict = f"outlived even the {BACKSTOP:g} s backstop"
    elif code < 0:
        verdict = f"crashed ({signal.Signals(-code).name})"
    else:
        verdict = f"ended the process with status {code}"
    if isinstance(label, int):
        mode = " ".join(argv[:-3])  # --api, or nothing
        name = f"seed {label} (base seed {BASE_SEED})\n  replay: {sys.executable} {HOSTILE} {mode} {label} 1"
    else:
        name = f"call {label!r}"
    pytest.fail(f"{rule} {verdict}, {name}\n  zuvenkbindings.{rule}{running['args']}\n{stderr.decode()[-3000:]}",
                pytrace=False)


def faults(call, ended):
    """What is wrong with how a call ended, if anything."""
    found = []
    if "raised" in ended:
        messages = EXCEPTIONS.get(ended["raised"], ())
        if messages is not None and ended["message"] not in messages:
            found.append(f"raised {ended['raised']}({ended['message']!r})")
    elif "odd_outcome" in ended:
        found.append(f"returned {ended['odd_outcome']}, not a list of str")
    elif ended["strangers"]:
        found.append(f"returned {ended['strangers']}, which are not projects of the call")
    if ended["changed"]:
        found.append("changed its arguments")
    return found


def test_random_calls_end_in_a_result_or_an_exception_of_the_table():
    print(f"base seed {BASE_SEED} (set ZUVENK_HOSTILE_SEED to change it)")
    pairs = watched([str(BASE_SEED), str(CALLS), str(LIMIT)])
    assert len(pairs) == CALLS
    problems = [
        f"seed {call['call']}: {call['rule']} {fault}\n  zuvenkbindings.{call['rule']}{call['args']}"
        for call, ended in pairs
        for fault in faults(call, ended)
    ]
    assert not problems, f"base seed {BASE_SEED}, {len(problems)} faults:\n" + "\n".join(problems[:10])
    assert sum("outcome" in ended for _, ended in pairs) > 1000  # the rules ran, not only the conversions
    # Each of the eight hostile shapes reached the completion, past the conversions, in a good share of calls.
    reached = {}
    for call, ended in pairs:
        if call["rule"] == "equal_shares_add1" and ended.get("raised") not in ("TypeError", "UnicodeDecodeError"):
            for shape in call["shapes"]:
                reached[shape] = reached.get(shape, 0) + 1
    assert len(reached) == 8 and min(reached.values()) >= 100, reached


# Elections on which the completion once raised the budget for ever. It raises
# the budget one unit per voter per run while some unfunded project fits in what
# the outcome leaves and the outcome costs at most the true budget.
STALLS = {
    # The dear project becomes affordable only at a budget so raised that its
    # funding costs more than the true budget, so the last accepted outcome stands.
    "dear_beside_an_empty_list": (
        (["a"], ["big", "small"], {"big": 1e12, "small": 1.0}, {"big": [("a", 1.0)], "small": []}, 10.0),
        [],
    ),
    # One voter: the budget stops growing at 2**53, long before 1e308.
    "one_voter_and_a_cost_of_1e308": (
        (["v3"], ["P4", "P0"], {"P0": 1e308, "P4": 20.0}, {"P0": [("v3", 3.0)]}, 30.0),
        [],
    ),
    # The price of q overflows at every budget, so q is never funded.
    "subnormal_utility": (
        (["a", "b"], ["p", "q"], {"p": 1.0, "q": 1.0}, {"p": [("a", 1.0)], "q": [("b", 5e-324)]}, 10.0),
        ["p"],
    ),
    "negative_cost_beside_a_dear_project": (
        (["a", "b"], ["p", "neg", "q"], {"p": 1.0, "neg": -1.0, "q": 1e9},
         {"p": [("a", 1.0)], "neg": [], "q": [("b", 1.0)]}, 2.0),
        ["p"],
    ),
}


@pytest.mark.parametrize("args, expected", STALLS.values(), ids=STALLS.keys())
def test_completion_ends_on_elections_that_once_stalled_it(request, args, expected):
    [(_, ended)] = watched(["--stdin", str(LIMIT)], [(request.node.callspec.id, "equal_shares_add1", args, [])])
    assert not ended["changed"]
    assert ended.get("outcome") == expected, ended


def test_large_lists():
    voters = [f"v{i}" for i in range(200_000)]
    utilities = {"P": [(v, 1.0) for v in voters], "Q": [(v, 2.0) for v in voters[::2]]}
    cost = {"P": 150_000.0, "Q": 60_000.0}
    args = (voters, ["P", "Q"], cost, utilities, 200_000.0)
    [(_, ended)] = watched(["--stdin", str(LIMIT)], [("large_lists", "equal_shares_add1", args, [])])
    assert ended.get("outcome") == ["Q"], ended


def test_the_package_api_ends_in_an_answer_or_a_package_error():
    print(f"base seed {BASE_SEED} (set ZUVENK_HOSTILE_SEED to change it)")
    pairs = watched(["--api", str(BASE_SEED), str(API_CALLS), str(LIMIT)])
    assert len(pairs) == API_CALLS
    problems = [
        f"seed {call['call']}: zuvenk.{call['rule']} "
        + (f"wrote {ended['not_json']}" if "not_json" in ended else f"raised {ended['raised']}: {ended['message']}")
        + f"\n  election parts {call['args']}"
        for call, ended in pairs
        if "raised" in ended or "not_json" in ended
    ]
    assert not problems, f"base seed {BASE_SEED}, {len(problems)} faults:\n" + "\n".join(problems[:10])
    answered = {ended["answer"] for _, ended in pairs if "answer" in ended}
    assert answered == {"decide", "explain", "compare", "report"}  # the rules ran, not only the checks
