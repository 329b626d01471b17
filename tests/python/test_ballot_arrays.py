"""The ballots as flat arrays hand the rules what the supporter lists hand them,
entry for entry, and the engine decides them alike."""

import pytest

from zuvenk import _engine
from zuvenk.rules import ENGINE_MODELS, ballot_arrays, rule_arguments
from zuvenk.election import read_election

from helpers import DATA, RULE_FILES, small_election

ZURICH = [p for p in RULE_FILES if "Zurich" in p.name]  # cumulative ballots with 0-point entries
FILES = [*ZURICH, DATA / "Poland_Warszawa_2026_Miedzylesie_Radosc.pb", DATA / "Poland_Wieliczka_2023_Green_Budget.pb"]


def lists_from_arrays(election, model):
    """Each project's (voter, utility) pairs as the arrays give them, an entry of utility 0 left out."""
    arrays = ballot_arrays(election, model)
    ids = [p.id for p in election.projects]
    lists = {p: [] for p in ids}
    for i, voter in enumerate(election.ballots.voters):
        for j in range(arrays.offsets[i], arrays.offsets[i + 1]):
            utility = 1.0 if arrays.utilities is None else float(arrays.utilities[j])
            if utility != 0.0:
                lists[ids[arrays.chosen[j]]].append((voter, utility))
    return lists


ELECTIONS = [
    ("approval", lambda: small_election("approval", [("A", 30), ("B", 45)], ["A,B", "B", ""], 100)),
    ("zero_points", lambda: small_election("cumulative", [("A", 30), ("B", 45)], ["A,B;0,3", "B;2", "A;1"], 100)),
]


@pytest.mark.parametrize("make", [m for _, m in ELECTIONS], ids=[n for n, _ in ELECTIONS])
@pytest.mark.parametrize("model", ["cost", "approval", "points"])
def test_the_arrays_hand_the_rules_what_the_supporter_lists_hand_them(make, model):
    election = make()
    if model == "points" and not election.has_points:
        pytest.skip("approval ballots carry no points")
    assert lists_from_arrays(election, model) == rule_arguments(election, model).utilities


@pytest.mark.skipif(not all(p.exists() for p in FILES), reason="shared/data is not beside the project")
@pytest.mark.parametrize("path", FILES, ids=[p.stem[:24] for p in FILES])
def test_real_elections_are_decided_alike_from_arrays_and_from_lists(path):
    election = read_election(path)
    for model in ("cost", "approval", "points") if election.has_points else ("cost", "approval"):
        args, arrays = rule_arguments(election, model), ballot_arrays(election, model)
        assert lists_from_arrays(election, model) == args.utilities
        for rule in ("equal_shares_utils", "equal_shares_add1"):
            from_lists = _engine.decision(rule, args.voters, args.projects, args.cost, args.utilities, args.budget)
            from_arrays = _engine.decision_of_ballots(
                rule, args.projects, args.cost, arrays.offsets, arrays.chosen, arrays.utilities, args.budget
            )
            assert from_arrays["outcome"] == from_lists["outcome"], (model, rule)


def comparable(explanation):
    """An explanation with NaN written as a string, so that two of them compare equal figure for figure."""
    if isinstance(explanation, float) and explanation != explanation:
        return "NaN"
    if isinstance(explanation, dict):
        return {key: comparable(value) for key, value in explanation.items()}
    if isinstance(explanation, (list, tuple)):
        return [comparable(value) for value in explanation]
    return explanation


# A tie that listing decides (A and B alike), and a project whose only entry gives it 0 points (C).
TIED = ("tied", lambda: small_election("cumulative", [("A", 30), ("B", 30), ("C", 20)], ["A,C;1,0", "B;1"], 60))
EXPLAINED = [TIED, *((p.stem[:24], lambda p=p: read_election(p)) for p in FILES if p.exists())]


@pytest.mark.parametrize("make", [m for _, m in EXPLAINED], ids=[n for n, _ in EXPLAINED])
def test_elections_are_explained_alike_from_arrays_and_from_lists(make):
    # Every figure, the run's boundaries and the ties decided by listing included, under every completion.
    election = make()
    for model in ("cost", "approval", "points") if election.has_points else ("cost", "approval"):
        args, arrays = rule_arguments(election, model), ballot_arrays(election, model)
        for rule, completion in (("equal_shares_utils", None), ("equal_shares_add1", None),
                                 ("equal_shares_utils", "add_one_while_fits")):
            options = dict(ties_listed=True, completion=completion, model=ENGINE_MODELS[model])
            from_lists = _engine.explanation(
                rule, args.voters, args.projects, args.cost, args.utilities, args.budget, **options)
            from_arrays = _engine.explanation_of_ballots(
                rule, args.projects, args.cost, arrays.offsets, arrays.chosen, arrays.utilities, args.budget,
                **options)
            assert comparable(from_arrays) == comparable(from_lists), (model, rule, completion)


def test_a_table_is_not_explained_by_counting_supporters():
    arrays = ballot_arrays(ELECTIONS[0][1](), "cost")
    with pytest.raises(ValueError, match="counting supporters"):
        _engine.explanation_of_ballots("equal_shares", ["A", "B"], {"A": 30.0, "B": 45.0}, arrays.offsets,
                                       arrays.chosen, arrays.utilities, 100.0)
