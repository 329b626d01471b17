"""Calls of zuvenkbindings built from a seed, and a runner that makes each call
under an alarm.

Run as a script, the runner prints one JSON line before each call (flushed, so
the line outlives the process) and one after it. A call that outlives the limit
is ended by SIGALRM at its default disposition, which ends the whole process
even while the module's C++ code holds the interpreter lock; the caller reads
the last line to learn which call it was.

    python tests/python/hostile.py SEED [COUNT [LIMIT]]        the calls of seeds SEED .. SEED+COUNT-1
    python tests/python/hostile.py --stdin LIMIT               pickled (label, rule, args) triples on stdin
    python tests/python/hostile.py --api SEED [COUNT [LIMIT]]  the package's own entry points (decide,
                                                               explain, compare, the report) on hostile elections
"""

import json
import math
import pickle
import random
import signal
import sys

import zuvenkbindings as zb

import zuvenk
from zuvenk.election import Ballot, Election, Project
from zuvenk.errors import ZuvenkError
from zuvenk.cli._json_output import json_text

RULES = ["equal_shares", "equal_shares_utils", "equal_shares_add1"]
LIMIT = 10.0  # seconds; every call made here is tiny
ARGS_SHOWN = 2000  # characters of an argument repr that a line carries

# Arguments of any shape, most of them of the right type.
GOOD_IDS = ["a", "b", "c", "P", "Q", "R", b"a", b"P", "é"]
BAD_IDS = [b"\xff", "\udcff", 7, None]
GOOD_NUMBERS = [0, 1, 2, -1, 3, 10, 0.0, -0.0, 1.5, 10.0, -2.5, math.nan, math.inf, -math.inf, True, 1e308,
                5e-324, -(2**31), 2**31 - 1]
BAD_NUMBERS = [2**31, 2**40, "1", None]


def pick(rng, good, bad):
    return rng.choice(good if rng.random() < 0.95 else bad)


def pick_id(rng):
    return pick(rng, GOOD_IDS, BAD_IDS)


def pick_number(rng):
    return pick(rng, GOOD_NUMBERS, BAD_NUMBERS)


def pick_ids(rng):
    kind = rng.random()
    ids = [pick_id(rng) for _ in range(rng.randrange(6))]
    if kind < 0.9:
        return ids
    if kind < 0.95:
        return tuple(ids)
    return rng.choice(["abc", None, 3, {"a": 1}])


def pick_map(rng, value):
    if rng.random() < 0.02:
        return rng.choice([None, [("a", 1.0)], "P"])
    return {pick_id(rng): value(rng) for _ in range(rng.randrange(6))}


def pick_pair(rng):
    kind = rng.random()
    if kind < 0.9:
        return (pick_id(rng), pick_number(rng))
    if kind < 0.97:
        return [pick_id(rng), pick_number(rng)]
    return rng.choice([("a",), ("a", 1, 2), "ab", 4])


def pick_arguments(rng):
    return (
        pick_ids(rng),
        pick_ids(rng),
        pick_map(rng, pick_number),
        pick_map(rng, lambda r: [pick_pair(r) for _ in range(r.randrange(5))]),
        pick_number(rng),
    )


# Well-formed elections around projects that no run can fund, or only at an
# astronomically raised budget: the shapes on which the completion of
# equal_shares_add1 once kept raising the budget for ever.
BUDGETS = [10.0, 30.0, 2.0, 1e6, 10, 1.0]
DEAR_COSTS = [1e9, 1e12, 1e15, 1e300, 1e308, math.inf]
FREE_COSTS = [0.0, -0.0, -1.0, -1e9, -math.inf, math.nan]
WORTHLESS = [0.0, -0.0, -1.0, -1e308, math.nan]
TINY = [5e-324, 1e-310]
HUGE = [1e300, 1e308]
# equal_shares takes 32-bit integer utilities: the nearest it can be given.
WORTHLESS_INT = [0, -1, -(2**31)]
HUGE_INT = [2**31 - 1]

NO_LIST = object()  # the project has no entry in the utility map


def hostile_election(rng, counting):
    """The arguments of an election with some hostile projects, and the names of their shapes."""
    voters = [f"v{i}" for i in range(rng.randint(1, 4))]
    budget = rng.choice(BUDGETS)

    def fitting():
        return rng.choice([1.0, budget / 2, float(budget)])

    def backers(utilities):
        return [(v, rng.choice(utilities)) for v in rng.sample(voters, rng.randint(1, len(voters)))]

    plain = [1, 2, 3] if counting else [1.0, 2.0, 3.0]
    shapes = {
        "unlisted": lambda: (fitting(), NO_LIST),
        "empty": lambda: (fitting(), []),
        "strangers": lambda: (fitting(), [("x0", rng.choice(plain)), ("x1", rng.choice(plain))]),
        "free": lambda: (rng.choice(FREE_COSTS), rng.choice([NO_LIST, [], backers(plain)])),
        "worthless": lambda: (fitting(), backers(WORTHLESS_INT if counting else WORTHLESS)),
        "dear": lambda: (rng.choice(DEAR_COSTS), backers(plain)),
        "tiny": lambda: (fitting(), backers([1] if counting else TINY)),
        "huge": lambda: (rng.choice([fitting(), rng.choice(DEAR_COSTS)]), backers(HUGE_INT if counting else HUGE)),
    }
    chosen = [name for name in shapes if rng.random() < 0.4] or [rng.choice(list(shapes))]
    projects = {name: shapes[name]() for name in chosen}
    for i in range(rng.randrange(3)):
        projects[f"ok{i}"] = (rng.choice([1.0, 2.0, budget / 2]), backers(plain))
    names = list(projects)
    rng.shuffle(names)
    cost = {name: projects[name][0] for name in names}
    utilities = {name: projects[name][1] for name in names if projects[name][1] is not NO_LIST}
    return (voters, names, cost, utilities, budget), chosen


def call_for(seed):
    """The rule, the arguments and the hostile shapes (maybe none) of the call of a seed."""
    rng = random.Random(seed)
    rule = RULES[seed % len(RULES)]
    if rng.random() < 0.5:
        args, shapes = hostile_election(rng, counting=rule == "equal_shares")
    else:
        args, shapes = pick_arguments(rng), []
    return rule, args, shapes


def strangers(outcome, projects):
    """Winners that are not among the projects of the call."""
    given = {p.decode("utf-8", "replace") if isinstance(p, bytes) else p for p in projects}
    return [w for w in outcome if w not in given]


def emit(**record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


def run(calls, limit):
    """Makes each call under an alarm of `limit` seconds and reports it before and after."""
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    for label, rule, args, shapes in calls:
        text = repr(args)
        shown = text if len(text) <= ARGS_SHOWN else text[:ARGS_SHOWN] + " ..."
        emit(call=label, rule=rule, args=shown, shapes=shapes)
        signal.setitimer(signal.ITIMER_REAL, limit)
        try:
            outcome = getattr(zb, rule)(*args)
        except Exception as error:
            record = {"raised": type(error).__name__, "message": str(error)}
        else:
            if isinstance(outcome, list) and all(isinstance(p, str) for p in outcome):
                record = {"outcome": outcome, "strangers": strangers(outcome, args[1])}
            else:
                record = {"odd_outcome": repr(outcome)}
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        emit(ended=label, changed=repr(args) != text, **record)


# Elections made through the package's API, with numbers at and beyond its bounds.
API_MONEY = [100.0, 10, 1e-6, 1e15, 0.0, -1.0, 1e308, 1e16, math.nan, math.inf, 5e-324, True, "100", None]
API_POINTS = [1.0, 2.0, 0.0, 1e9, 0.5, -1.0, 1e308, math.nan, math.inf, 1e10, "1"]
API_VOTE_TYPES = ["approval", "choose-1", "cumulative", "scoring", "ordinal", "plurality"]
API_RULES = [*zuvenk.EQUAL_SHARES_RULES, "recorded", "greedy", "nope"]
API_ENTRIES = ["decide", "explain", "compare", "report"]


def api_call_for(seed):
    """The entry point, the election's parts and the options of the API call of a seed."""
    rng = random.Random(seed)
    good = rng.random() < 0.6  # most elections in bounds: the rules run on them

    def number(values, fine):
        return rng.choice(values) if not good and rng.random() < 0.3 else rng.choice(fine)

    projects = [(f"P{i}", number(API_MONEY, [1.0, 10.0, 30.0, 1e-6, 1e15])) for i in range(rng.randint(good, 4))]
    voters = [f"v{rng.randrange(6 if good else 4)}" for _ in range(rng.randint(0, 5))]
    if good:
        voters = list(dict.fromkeys(voters))
    ids = [p for p, _ in projects] + ([] if good else ["stranger"])
    ballots = [
        (voter, {p: number(API_POINTS, [1.0, 2.0, 1e9, 0.0]) for p in rng.sample(ids, rng.randint(0, len(ids)))})
        for voter in voters
    ]
    meta = {"rule": rng.choice(["equalshares", "greedy", "unknown", ""]), "max_length": rng.choice(["3", "x", ""])}
    parts = (number(API_MONEY, [100.0, 1e15, 1e-6, 40]), number(API_VOTE_TYPES, ["approval", "cumulative"]),
             projects, ballots, meta)
    odd = rng.random() < 0.1  # a rule, tie rule or model that the package does not know
    options = {"rule": rng.choice(API_RULES if odd else API_RULES[:-1]),
               "ties": rng.choice(["rule", "listed", "coin"] if odd else ["rule", "listed"]),
               "utility": rng.choice([None, None, "cost", "approval", "points", *(["bad"] if odd else [])])}
    return rng.choice(API_ENTRIES), parts, options


def api_call(entry, parts, options):
    """Makes the election and the call; returns what the call gave, as the tool would print it."""
    budget, vote_type, projects, ballots, meta = parts
    election = Election("hostile.pb", meta, budget, vote_type, [Project(p, cost) for p, cost in projects],
                        [Ballot(voter, points) for voter, points in ballots])
    if entry == "report":
        from zuvenk.report import render_html, report_of

        return render_html(report_of(election, **options))
    answer = getattr(zuvenk, entry)(election, **options)
    return json_text(answer.as_json())


def run_api(base, count, limit):
    """Each call under an alarm: it ends in an answer, or in an error of the package (ZuvenkError)."""
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    for seed in range(base, base + count):
        entry, parts, options = api_call_for(seed)
        emit(call=seed, rule=f"{entry} {options}", args=repr(parts)[:ARGS_SHOWN], shapes=[])
        signal.setitimer(signal.ITIMER_REAL, limit)
        try:
            text = api_call(entry, parts, options)
        except ZuvenkError as error:
            record = {"package_error": type(error).__name__}
        except Exception as error:
            record = {"raised": type(error).__name__, "message": str(error)[:ARGS_SHOWN]}
        else:
            record = {"answer": entry}
            if entry != "report":
                json.loads(text, parse_constant=lambda name: record.update(not_json=name))
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        emit(ended=seed, changed=False, **record)


def main(argv):
    if argv[0] == "--api":
        numbers = [*map(int, argv[1:3]), *map(float, argv[3:4])]
        run_api(numbers[0], numbers[1] if len(numbers) > 1 else 1, numbers[2] if len(numbers) > 2 else LIMIT)
        return
    if argv[0] == "--stdin":
        run(pickle.load(sys.stdin.buffer), float(argv[1]))
        return
    base = int(argv[0])
    count = int(argv[1]) if len(argv) > 1 else 1
    limit = float(argv[2]) if len(argv) > 2 else LIMIT
    run(((seed, *call_for(seed)) for seed in range(base, base + count)), limit)


if __name__ == "__main__":
    main(sys.argv[1:])
