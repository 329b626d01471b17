"""The module zuvenkbindings as Python sees it."""

import copy

import pytest
import zuvenkbindings as zb

from helpers import COUNTING, COUNTING_OUTCOME, WEIGHTED, WEIGHTED_OUTCOME

RULES = [zb.equal_shares, zb.equal_shares_utils, zb.equal_shares_add1]
TIE_INT = "Tie-breaking failed: tie between projects could not be resolved."
TIE_REAL = "Tie-breaking failed: unresolved tie between projects."


def call_unchanged(rule, *args):
    """Calls the rule and checks that it left every argument as it was."""
    before = copy.deepcopy(args)
    try:
        return rule(*args)
    finally:
        assert repr(args) == repr(before)


def test_worked_examples():
    assert call_unchanged(zb.equal_shares, *COUNTING) == COUNTING_OUTCOME
    assert call_unchanged(zb.equal_shares_utils, *WEIGHTED) == WEIGHTED_OUTCOME
    assert call_unchanged(zb.equal_shares_add1, *WEIGHTED) == WEIGHTED_OUTCOME


def test_module_surface():
    assert zb.__doc__ is None
    assert [name for name in vars(zb) if not name.startswith("_")] == [
        "equal_shares",
        "equal_shares_utils",
        "equal_shares_add1",
    ]


@pytest.mark.parametrize(
    "rule, utility",
    [(zb.equal_shares, "int"), (zb.equal_shares_utils, "float"), (zb.equal_shares_add1, "float")],
)
def test_signature_in_docstring(rule, utility):
    assert rule.__doc__ == (
        f"{rule.__name__}(arg0: list[str], arg1: list[str], arg2: dict[str, float], "
        f"arg3: dict[str, list[tuple[str, {utility}]]], arg4: float) -> list[str]\n"
    )


def with_args(base, **changes):
    args = list(base)
    for position, value in changes.items():
        args[int(position[1:])] = value
    return args


# Each case: rule, arguments, expected outcome or exception type.
CONVERSIONS = {
    "int_budget": (zb.equal_shares, with_args(COUNTING, a4=40), COUNTING_OUTCOME),
    "smallest_int_utility": (
        zb.equal_shares,
        with_args(COUNTING, a3={"P1": [("a", -(2**31)), ("b", 1)], "P2": [("b", 1), ("c", 1), ("d", 1)]}),
        COUNTING_OUTCOME,
    ),
    "bool_utility": (
        zb.equal_shares,
        with_args(COUNTING, a3={"P1": [("a", True), ("b", 1)], "P2": [("b", 1), ("c", 1), ("d", 1)]}),
        COUNTING_OUTCOME,
    ),
    "int_utility_too_large": (
        zb.equal_shares,
        with_args(COUNTING, a3={"P1": [("a", 2**31), ("b", 1)], "P2": []}),
        TypeError,
    ),
    "float_utility_for_counting": (
        zb.equal_shares,
        with_args(COUNTING, a3={"P1": [("a", 1.0), ("b", 1)], "P2": []}),
        TypeError,
    ),
    "int_utility_for_weighted": (
        zb.equal_shares_utils,
        with_args(WEIGHTED, a3={"P1": [("b", 4)], "P2": [("a", 3), ("b", 1)], "P3": [("a", 2)]}),
        WEIGHTED_OUTCOME,
    ),
    "pairs_as_lists": (
        zb.equal_shares_utils,
        with_args(WEIGHTED, a3={"P1": [["b", 4.0]], "P2": [["a", 3.0], ["b", 1.0]], "P3": [["a", 2.0]]}),
        WEIGHTED_OUTCOME,
    ),
    "three_item_pair": (
        zb.equal_shares_utils,
        with_args(WEIGHTED, a3={"P1": [("b", 4.0, 1.0)], "P2": [], "P3": []}),
        TypeError,
    ),
    "str_for_list": (zb.equal_shares_utils, with_args(WEIGHTED, a0="ab"), TypeError),
    "tuple_for_list": (zb.equal_shares_utils, with_args(WEIGHTED, a0=("a", "b")), WEIGHTED_OUTCOME),
    "bytes_identifiers": (
        zb.equal_shares_utils,
        with_args(WEIGHTED, a1=[b"P1", b"P2", "P3"], a2={b"P1": 4.0, "P2": 12.0, "P3": 4.0}),
        WEIGHTED_OUTCOME,
    ),
    "dict_subclass": (
        zb.equal_shares_utils,
        with_args(WEIGHTED, a2=type("CostDict", (dict,), {})(WEIGHTED[2])),
        WEIGHTED_OUTCOME,
    ),
    "mapping_not_dict": (zb.equal_shares_utils, with_args(WEIGHTED, a2=list(WEIGHTED[2].items())), TypeError),
    "none_budget": (zb.equal_shares_add1, with_args(WEIGHTED, a4=None), TypeError),
    "lone_surrogate": (zb.equal_shares_utils, with_args(WEIGHTED, a0=["a", "\udcff"]), TypeError),
}


@pytest.mark.parametrize("rule, args, expected", CONVERSIONS.values(), ids=CONVERSIONS.keys())
def test_conversions(rule, args, expected):
    if isinstance(expected, type):
        with pytest.raises(expected):
            call_unchanged(rule, *args)
    else:
        assert call_unchanged(rule, *args) == expected


@pytest.mark.parametrize("rule", RULES)
def test_five_positional_arguments_only(rule):
    args = COUNTING if rule is zb.equal_shares else WEIGHTED
    for bad in (args[:4], (*args, 1.0)):
        with pytest.raises(TypeError):
            rule(*bad)
    with pytest.raises(TypeError):
        rule(*args[:4], arg4=args[4])


def test_first_of_two_keys_with_the_same_bytes_stays():
    voters, projects, _, utilities, budget = WEIGHTED
    assert zb.equal_shares_utils(voters, projects, {"P2": 12.0, b"P2": 1000.0, "P1": 4.0, "P3": 4.0}, utilities,
                                 budget) == WEIGHTED_OUTCOME
    assert zb.equal_shares_utils(voters, projects, {b"P2": 1000.0, "P2": 12.0, "P1": 4.0, "P3": 4.0}, utilities,
                                 budget) == ["P1", "P3"]


def test_exceptions():
    voters = ["a", "b", "c", "d"]
    tie_int = ({"X": 10.0, "Y": 10.0}, {"X": [("a", 1), ("b", 1)], "Y": [("c", 1), ("d", 1)]})
    with pytest.raises(RuntimeError, match=f"^{TIE_INT}$"):
        call_unchanged(zb.equal_shares, voters, ["X", "Y"], *tie_int, 40.0)
    tie_real = ({"A": 10.0, "B": 10.0}, {"A": [("a", 1.0), ("b", 1.0)], "B": [("a", 1.0), ("b", 1.0)]})
    for rule in (zb.equal_shares_utils, zb.equal_shares_add1):
        with pytest.raises(RuntimeError, match=f"^{TIE_REAL}$"):
            call_unchanged(rule, ["a", "b"], ["A", "B"], *tie_real, 40.0)
    for rule in RULES:
        with pytest.raises(IndexError, match="^unordered_map::at$"):
            call_unchanged(rule, voters, ["missing"], {}, {}, 40.0)
    # A winner whose identifier is not UTF-8 cannot come back as str.
    for rule, utility in ((zb.equal_shares, 1), (zb.equal_shares_utils, 1.0)):
        with pytest.raises(UnicodeDecodeError):
            call_unchanged(rule, ["a"], [b"\xff"], {b"\xff": 1.0}, {b"\xff": [("a", utility)]}, 10.0)


def test_counting_rule_reorders_only_its_own_copy():
    voters, projects, cost, utilities, budget = COUNTING
    utilities = {"P1": [("b", 1), ("a", 1)], "P2": utilities["P2"]}
    utilities["P1"].reverse()
    assert call_unchanged(zb.equal_shares, voters, projects, cost, utilities, budget) == COUNTING_OUTCOME
