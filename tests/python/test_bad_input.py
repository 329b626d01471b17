"""Whatever a caller passes ends in a result or in an exception of the table,
never a crash, a hang or a changed argument."""

import copy
import math
import random

import zuvenkbindings as zb

TIE_MESSAGES = {
    "Tie-breaking failed: tie between projects could not be resolved.",
    "Tie-breaking failed: unresolved tie between projects.",
}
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


def test_random_bad_input():
    rng = random.Random(20261215)
    outcomes = 0
    for case in range(2000):
        rule = rng.choice([zb.equal_shares, zb.equal_shares_utils, zb.equal_shares_add1])
        args = pick_arguments(rng)
        before = copy.deepcopy(args)
        context = f"case {case}: {rule.__name__}{args!r}"
        try:
            outcome = rule(*args)
            assert isinstance(outcome, list) and all(isinstance(p, str) for p in outcome), context
            outcomes += 1
        except (TypeError, UnicodeDecodeError):
            pass
        except RuntimeError as error:
            assert str(error) in TIE_MESSAGES, context
        except IndexError as error:
            assert str(error) == "unordered_map::at", context
        assert repr(args) == repr(before), context
    assert outcomes > 100  # the rules ran, not only the conversions


def test_large_lists():
    voters = [f"v{i}" for i in range(200_000)]
    utilities = {"P": [(v, 1.0) for v in voters], "Q": [(v, 2.0) for v in voters[::2]]}
    cost = {"P": 150_000.0, "Q": 60_000.0}
    assert zb.equal_shares_add1(voters, ["P", "Q"], cost, utilities, 200_000.0) == ["Q"]
