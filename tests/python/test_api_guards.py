"""What the Python API refuses before any rule runs: an Election with numbers
the rules cannot take or names listed twice (a ValueError of the package, at
the moment the Election is made), and a call with no Election at all; and
what the tool's JSON holds where a figure is not a finite number."""

import dataclasses
import json
import math

import pytest

import zuvenk
from zuvenk.election import Ballot, BallotTable
from zuvenk.errors import BadInput, InvalidElection, NotApplicable
from zuvenk.cli._json_output import json_text
from zuvenk.report import report_of

from helpers import zuvenk as run_zuvenk

SMALL = "\n".join([
    "META", "key;value", "budget;100", "vote_type;cumulative", "PROJECTS", "project_id;cost", "A;30", "B;45",
    "VOTES", "voter_id;vote;points", "1;A,B;1,2", "2;B;3",
]) + "\n"  # fmt: skip


@pytest.fixture
def small() -> zuvenk.Election:
    return zuvenk.parse_election(SMALL, "small.pb")


def with_points(election, voter, points):
    return [*election.ballots, Ballot(voter, points)]


# Each case: what replaces a field of the election, and words of the message.
INVALID = {
    "budget_nan": (lambda e: {"budget": math.nan}, "the budget nan is not a number"),
    "budget_infinite": (lambda e: {"budget": math.inf}, "the budget inf is out of range: money lies between"),
    "budget_negative": (lambda e: {"budget": -5.0}, "the budget -5.0 is out of range"),
    "budget_of_1e308": (lambda e: {"budget": 1e308}, "the budget 1e+308 is out of range"),
    "budget_an_int_beyond_floats": (lambda e: {"budget": 10**400}, "the budget 1000000000000000000000000000000000000..."),
    "budget_a_text": (lambda e: {"budget": "100"}, "the budget '100' is not a number"),
    "cost_negative": (
        lambda e: {"projects": [dataclasses.replace(e.projects[0], cost=-1.0), e.projects[1]]},
        "the cost -1.0 of project 'A' is out of range",
    ),
    "cost_nan": (
        lambda e: {"projects": [e.projects[0], dataclasses.replace(e.projects[1], cost=math.nan)]},
        "the cost nan of project 'B' is not a number",
    ),
    "project_twice": (lambda e: {"projects": [e.projects[0], e.projects[0]]}, "project 'A' is listed twice"),
    "points_nan": (lambda e: {"ballots": with_points(e, "3", {"A": math.nan})}, "voter '3' gives points nan"),
    "points_negative": (
        lambda e: {"ballots": with_points(e, "3", {"A": -1.0})}, "voter '3' gives points -1.0, which is negative"
    ),
    "points_of_1e308": (lambda e: {"ballots": with_points(e, "3", {"A": 1e308})}, "which is out of range"),
    "voter_twice": (lambda e: {"ballots": with_points(e, "1", {"A": 1.0})}, "voter '1' is listed twice"),
    "voter_twice_in_a_table": (
        lambda e: {"ballots": BallotTable.of(with_points(e, "2", {"A": 1.0}), ["A", "B"])},
        "voter '2' is listed twice",
    ),
    "points_out_of_range_in_a_table": (
        lambda e: {"ballots": BallotTable.of(with_points(e, "3", {"A": math.inf}), ["A", "B"])},
        "a ballot gives points inf",
    ),
    "unlisted_project": (
        lambda e: {"ballots": with_points(e, "3", {"C": 1.0})}, "votes for project 'C', which is not among"
    ),
    "vote_type_unknown": (lambda e: {"vote_type": "plurality"}, "vote_type 'plurality' is not one of"),
}


@pytest.mark.parametrize("change, problem", INVALID.values(), ids=INVALID.keys())
def test_an_election_the_rules_cannot_take_is_refused_when_made(small, change, problem):
    with pytest.raises(InvalidElection) as caught:
        dataclasses.replace(small, **change(small))
    assert isinstance(caught.value, ValueError) and caught.value.exit_status == BadInput.exit_status
    assert str(caught.value).startswith("small.pb: ") and problem in str(caught.value)


def test_an_election_made_in_python_within_the_bounds_is_decided(small):
    by_hand = dataclasses.replace(small, budget=100, ballots=list(small.ballots))
    assert [p.id for p in zuvenk.decide(by_hand).funded] == [p.id for p in zuvenk.decide(small).funded]


@pytest.mark.parametrize("call", [zuvenk.decide, zuvenk.explain, zuvenk.compare, report_of])
def test_a_path_in_place_of_an_election_is_a_type_error_that_says_what_is_needed(call):
    with pytest.raises(TypeError, match=r"an Election is needed, as zuvenk\.read_election\(path\).*str 'x\.pb'"):
        call("x.pb")


NO_BALLOTS = "META\nkey;value\nbudget;100\nnum_votes;0\nPROJECTS\nproject_id;cost\nA;30\nB;45\nVOTES\nvoter_id;vote\n"


def refuse_constants(name):
    raise ValueError(f"{name} is no JSON")


def test_json_has_no_nan_or_infinity(election_file):
    assert json.loads(json_text({"share": math.inf, "figures": [math.nan, -math.inf, 1.5], "count": 3})) == {
        "share": None, "figures": [None, None, 1.5], "count": 3}
    path = election_file(NO_BALLOTS)
    for command in ([], ["compare"]):
        result = run_zuvenk(*command, str(path), "--json")
        assert result.returncode == 0, result.stderr
        json.loads(result.stdout, parse_constant=refuse_constants)


def test_no_ballots_are_decided_and_compared_but_not_explained(election_file, tmp_path):
    """Without ballots the share per voter is the budget over no voters: there is no run to explain."""
    election = zuvenk.parse_election(NO_BALLOTS, "none.pb")
    assert zuvenk.decide(election).funded == [] and zuvenk.compare(election).voters == 0
    for call in (zuvenk.explain, report_of):
        with pytest.raises(NotApplicable, match="^none.pb: the file has no ballots, so no voter has a share"):
            call(election)
    path = election_file(NO_BALLOTS)
    for command in (["explain"], ["explain", "--json"], ["report", "-o", str(tmp_path / "out.html")]):
        result = run_zuvenk(command[0], str(path), *command[1:])
        assert result.returncode == 2 and result.stdout == ""
        assert result.stderr == (
            "zuvenk: bad.pb: the file has no ballots, so no voter has a share of the budget to explain; "
            "zuvenk decides it (nothing is funded)\n"
        )
    assert not (tmp_path / "out.html").exists()
