"""The Pabulib reader on real elections and on malformed files."""

import dataclasses
import io
import pickle
from pathlib import Path

import pytest

from zuvenk.rules import rule_arguments
from zuvenk.election import HEAD_SIZE, Ballot, parse_election, read_election, read_stream
from zuvenk.errors import PabulibError

from helpers import DATA, GOOD, REAL_FILES, malformed


@pytest.mark.skipif(not REAL_FILES, reason="shared/data/pabulib is not beside the project")
@pytest.mark.parametrize("path", REAL_FILES, ids=[p.stem for p in REAL_FILES])
def test_real_elections_match_their_meta(path):
    election = read_election(path)
    assert len(election.ballots) == int(election.meta["num_votes"])
    assert len(election.projects) == int(election.meta["num_projects"])
    assert election.budget > 0
    assert all(p.cost > 0 for p in election.projects)
    listed = {p.id for p in election.projects}
    assert all(set(b.points) <= listed for b in election.ballots)


@pytest.mark.skipif(not REAL_FILES, reason="shared/data/pabulib is not beside the project")
def test_repeated_project_in_one_vote():
    # One voter of Czestochowa 2020 gives 579 four times one point each.
    czestochowa = read_election(DATA / "Poland_Czestochowa_2020.pb")
    assert next(b for b in czestochowa.ballots if b.voter == "13026").points == {"579": 4.0}
    # One voter of Miedzylesie Radosc approves 1232 twice: it counts once.
    radosc = read_election(DATA / "Poland_Warszawa_2026_Miedzylesie_Radosc.pb")
    assert sum(len(b.points) for b in radosc.ballots) == 2616


def test_what_real_files_contain():
    text = (
        "\ufeffMETA\r\n"
        "key;value\r\n"
        "budget;1000.5\n"  # line endings mixed in one file
        "vote_type;cumulative\r\n"
        "PROJECTS\r\n"
        "name;cost;project_id;selected;latitude\r\n"  # columns in any order
        '"Ontmoeting &amp; verbinding; samen";100.0;A1;1;\r\n'
        '"The ""big"" one";250;B/2;0\r\n'  # a trailing field left out
        "VOTES\r\n"
        "voter_id;vote;points;age\r\n"
        "19444494031;A1,B/2,A1;2,3,4;\r\n"
        "7;B/2;5\r\n"
    )
    election = parse_election(text, "mixed.pb")
    assert election.budget == 1000.5
    assert [(p.id, p.name, p.cost, p.selected) for p in election.projects] == [
        ("A1", "Ontmoeting &amp; verbinding; samen", 100.0, True),
        ("B/2", 'The "big" one', 250.0, False),
    ]
    assert [(b.voter, b.points) for b in election.ballots] == [
        ("19444494031", {"A1": 6.0, "B/2": 3.0}),
        ("7", {"B/2": 5.0}),
    ]
    approval = parse_election(text.replace("cumulative", "approval"), "mixed.pb")
    assert approval.ballots[0].points == {"A1": 1.0, "B/2": 1.0}




# Each case: the file, the line the message names, words of the problem.
MALFORMED = {
    "missing_section": ("\n".join(GOOD[:8]) + "\n", 8, "missing section VOTES"),
    "missing_column": (malformed(6, "project_id;price"), 6, "no column 'cost'"),
    "missing_points_column": (malformed(10, "voter_id;vote"), 10, "no column 'points'"),
    "cost_not_a_number": (malformed(8, "B;twenty"), 8, "cost of project B 'twenty' is not a number"),
    "point_not_a_number": (malformed(12, "2;B;x"), 12, "point of voter 2 'x' is not a number"),
    "vote_for_unlisted_project": (malformed(12, "2;C;3"), 12, "project 'C', which PROJECTS does not list"),
    "truncated_row": (malformed(12, "2"), 12, "truncated line"),
    "unclosed_quote": (malformed(12, '2;"B;3'), 12, "truncated line"),
    # Beside a quote that closes mid-field, which is read leniently.
    "unclosed_quote_beside_a_stray_one": (
        malformed(7, '"The" A;10').replace("B;20", 'B;"20'), 8, "a quoted field is not closed on its line"
    ),
    "points_and_votes_differ": (malformed(11, "1;A,B;1"), 11, "2 projects but 1 points"),
    "missing_budget": (malformed(3, "currency;PLN"), 1, "META has no budget"),
    "column_listed_twice": (malformed(6, "project_id;cost;cost"), 6, "PROJECTS lists column 'cost' twice"),
    "cost_zero": (malformed(8, "B;0"), 8, "cost of project B '0' is not greater than 0"),
    "cost_negative": (malformed(8, "B;-20"), 8, "cost of project B '-20' is not greater than 0"),
    "cost_nan": (malformed(8, "B;nan"), 8, "cost of project B 'nan' is not a number"),
    "budget_zero": (malformed(3, "budget;0.0"), 3, "budget '0.0' is not greater than 0"),
    "point_negative": (malformed(12, "2;B;-3"), 12, "point of voter 2 '-3' is negative"),
    "point_overflows": (malformed(12, "2;B;1e999"), 12, "point of voter 2 '1e999' is out of range"),
    "nul_in_a_field": (malformed(7, "A\0;10"), 7, "NUL byte"),
    "nul_in_a_quoted_field": (malformed(7, '"A\r\n\0";10'), 8, "NUL byte"),
    "fewer_projects_than_meta": (
        malformed(3, "num_projects;3\nbudget;100"), 3, "num_projects is 3 but PROJECTS lists 2 projects"
    ),
    "more_votes_than_meta": (malformed(3, "budget;100\nnum_votes;1"), 4, "num_votes is 1 but VOTES lists 2 voters"),
    "meta_count_not_a_number": (malformed(3, "budget;100\nnum_votes;two"), 4, "num_votes 'two' is not a whole number"),
    "projects_before_meta": ("\n".join(GOOD[4:8] + GOOD[:4] + GOOD[8:]), 1, "does not start with a META section"),
    "text_before_meta": ("\n" + "\n".join(["# zuvenk", *GOOD]), 2, "does not start with a META section"),
    "selected_not_a_number": (
        malformed(7, "A;10;yes").replace("project_id;cost", "project_id;cost;selected"), 7,
        "selected 'yes' of project A is not a whole number",
    ),
    "choose_1_with_two_projects": (
        malformed(4, "vote_type;choose-1").replace("1;A,B;1,2", "1;A,B"), 11, "chooses 2 projects on a choose-1 ballot"
    ),
    "ordinal_repeats_a_project": (
        malformed(4, "vote_type;ordinal").replace("2;B;3", "2;B,A,B"), 12, "ranks project 'B' more than once"
    ),
    # The bounds of what is read, so that no sum or quotient of the rules overflows.
    "budget_of_1e308": (malformed(3, "budget;1e308"), 3, "budget '1e308' is out of range: money lies between"),
    "budget_of_1e+0308": (malformed(3, "budget;1e+0308"), 3, "budget '1e+0308' is out of range"),
    "budget_above_money": (malformed(3, "budget;1000000000000001"), 3, "between 0.000001 and 10^15"),
    "cost_below_money": (malformed(8, "B;0.0000009"), 8, "cost of project B '0.0000009' is out of range"),
    "point_above_the_points_bound": (
        malformed(12, "2;B;1000000001"), 12, "point of voter 2 '1000000001' is out of range: points lie between 0"
    ),
    "point_of_1e308": (malformed(12, "2;B;1e308"), 12, "point of voter 2 '1e308' is out of range"),
    "count_of_ten_digits": (
        malformed(3, "budget;100\nnum_votes;1234567890"), 4, "num_votes '1234567890' is out of range: a count has at"
    ),
    "count_beyond_python_int_parsing": (malformed(3, "budget;100\nnum_votes;" + "9" * 5000), 4, "is out of range"),
    "selected_of_ten_digits": (
        malformed(7, "A;10;1234567890").replace("project_id;cost", "project_id;cost;selected"), 7,
        "selected '1234567890' of project A is out of range",
    ),
    "field_longer_than_the_reader_takes": (
        malformed(7, "A;10;" + "x" * 140_000).replace("project_id;cost", "project_id;cost;name"), 7,
        "a field is longer than 131,072 characters",
    ),
}


def test_numbers_at_the_bounds_are_read():
    text = malformed(3, "budget;1000000000000000").replace("A;10", "A;0.000001").replace("2;B;3", "2;B;1000000000")
    election = parse_election(text)
    assert (election.budget, election.projects[0].cost, election.ballots[1].points) == (1e15, 1e-6, {"B": 1e9})


@pytest.mark.parametrize("text, line, problem", MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_files_name_file_line_and_problem(text, line, problem):
    with pytest.raises(PabulibError) as caught:
        parse_election(text, "bad.pb")
    assert str(caught.value).startswith(f"bad.pb:{line}: ")
    assert problem in str(caught.value)


def test_a_quote_closed_mid_field_reads_as_the_csv_module_reads_it():
    text = malformed(6, "project_id;cost;name").replace("A;10", 'A;10;"Odkupmy" i my - zakup')
    assert parse_election(text).projects[0].name == "Odkupmy i my - zakup"


def test_ordinal_ballots_rank_best_first_with_borda_points():
    text = malformed(4, "vote_type;ordinal").replace("B;20", "B;20\nC;30").replace(
        "voter_id;vote;points\n1;A,B;1,2\n2;B;3", "voter_id;vote\n1;C,A,B\n2;B\n3;"
    )
    election = parse_election(text, "ordinal.pb")
    assert [b.points for b in election.ballots] == [{"C": 3.0, "A": 2.0, "B": 1.0}, {"B": 1.0}, {}]
    # Handed to the rules: what a supporter draws (its Borda points; 1 under approval), for the
    # engine's drawn model; under the cost model, 1 for drawing the cost.
    assert rule_arguments(election).utilities == {
        "A": [("1", 2.0)], "B": [("1", 1.0), ("2", 1.0)], "C": [("1", 3.0)]}
    assert rule_arguments(election).engine_model == "drawn"
    assert rule_arguments(election, "approval").utilities["C"] == [("1", 1.0)]
    assert rule_arguments(election, "cost").utilities["C"] == [("1", 1.0)]
    assert rule_arguments(election, "cost").engine_model is None


def test_choose_1_ballots_approve_their_one_project():
    text = malformed(4, "vote_type;choose-1").replace(
        "voter_id;vote;points\n1;A,B;1,2\n2;B;3", "voter_id;vote;points\n1;A;\n2;B,B;\n3;;"
    )
    election = parse_election(text, "choose.pb")
    assert [b.points for b in election.ballots] == [{"A": 1.0}, {"B": 1.0}, {}]
    assert not election.has_points
    assert rule_arguments(election).utilities == {"A": [("1", 1.0)], "B": [("2", 1.0)]}


def test_selected_keeps_every_recorded_class_and_only_1_is_selected():
    text = malformed(6, "project_id;cost;selected").replace("A;10", "A;10;1\nC;5;2\nD;5;3\nE;5;")
    text = text.replace("B;20", "B;20;0")
    projects = parse_election(text, "classes.pb").projects
    assert [(p.id, p.selected, p.is_selected) for p in projects] == [
        ("A", 1, True), ("C", 2, False), ("D", 3, False), ("E", None, False), ("B", 0, False),
    ]


# Each case: the bytes, the line the message names, words of the problem.
UNREADABLE = {
    "invalid_byte": (malformed(8, "B;20\xff").encode("latin-1"), 8, "not UTF-8 text: byte 0xff"),
    "latin_1_name": (malformed(7, "A;10;Café").encode("latin-1"), 7, "byte 0xe9"),
    "utf_16": ("\n".join(GOOD).encode("utf-16"), 1, "not UTF-8 text: byte 0xff"),
    "byte_order_mark_of_utf_16": (b"\xff\xfe" + "\n".join(GOOD).encode(), 1, "not UTF-8 text"),
    "invalid_byte_after_the_head": (
        "\r\n".join([*GOOD, *[f"{i};A;1" for i in range(3, 400)], "x;\x80"]).encode("latin-1"), 410, "byte 0x80"
    ),
    "zeros": (bytes(HEAD_SIZE * 4), 1, f"no META section in the first {HEAD_SIZE} bytes"),
}


@pytest.mark.parametrize("data, line, problem", UNREADABLE.values(), ids=UNREADABLE.keys())
def test_unreadable_bytes_name_file_line_and_problem(data, line, problem):
    with pytest.raises(PabulibError) as caught:
        read_stream(io.BytesIO(data), "bad.pb")
    assert str(caught.value).startswith(f"bad.pb:{line}: ")
    assert problem in str(caught.value)


def test_a_character_across_the_end_of_the_head_is_read():
    before_name = "\n".join([*GOOD[:5], "project_id;cost;name", "A;10;"])
    name = "x" * (HEAD_SIZE - 1 - len(before_name)) + "ł"  # its two bytes straddle the head's end
    data = "\n".join([before_name + name, *GOOD[7:]]).encode()
    assert data[HEAD_SIZE - 1:HEAD_SIZE + 1] == "ł".encode()
    assert read_stream(io.BytesIO(data), "long.pb").projects[0].name == name


class Endless(io.RawIOBase):
    """A stream of zeros with no end, which a reader must not read to its end."""

    def readinto(self, buffer):
        buffer[:] = bytes(len(buffer))
        return len(buffer)

    def readable(self):
        return True

    def readall(self):
        raise AssertionError("read to the end")


def test_an_endless_stream_is_rejected_from_its_head():
    with pytest.raises(PabulibError, match="no META section"):
        read_stream(io.BufferedReader(Endless()), "zero")


def long_lines(voters: int = 3000) -> list[str]:
    """GOOD with many voters: longer than the blocks the reader decodes and
    the batches of rows it checks at once."""
    return [*GOOD[:10], *(f"{v};A,B;1,2" for v in range(1, voters + 1))]


def long_file(changes: dict[int, str]) -> str:
    """long_lines with the lines numbered as keys replaced."""
    lines = long_lines()
    for number, line in changes.items():
        lines[number - 1] = line
    return "\n".join(lines) + "\n"


# Each case: lines replaced, the line the message names, words of the problem.
# A problem far on that a reader of the whole file would find first wins
# over one met earlier; among the rows, the first problem wins.
LONG_MALFORMED = {
    "nul_far_on_beats_a_bad_budget": ({3: "budget;0", 2900: "2890;A\0;1"}, 2900, "NUL byte"),
    "nul_far_on_beats_a_section_twice": ({200: "VOTES", 2900: "2890;A\0;1"}, 2900, "NUL byte"),
    "section_twice_far_on_beats_a_bad_cost": ({8: "B;-1", 3000: "VOTES"}, 3000, "section VOTES appears twice"),
    "unclosed_quote_at_the_end_beats_a_bad_point": ({20: "10;A;x", 3010: '3000;"A;1'}, 3010, "truncated line"),
    "point_deep_in_the_votes": ({2500: "2490;A,B;1,x"}, 2500, "point of voter 2490 'x' is not a number"),
    "first_of_two_bad_rows": ({1500: "1490;A;-1", 2500: "2490;C;1"}, 1500, "point of voter 1490 '-1' is negative"),
    "point_above_the_bound_in_a_plain_batch": ({2500: "2490;A,B;1,1000000000.5"}, 2500, "point of voter 2490 "
                                               "'1000000000.5' is out of range"),
    "voter_again_far_on": ({2999: "5;B;1"}, 2999, "voter 5 is listed twice"),
    "voter_again_in_the_same_batch": ({1510: "1495;A;1"}, 1510, "voter 1495 is listed twice"),
    # One quote closed mid-field reads the whole file leniently, where a
    # quoted field across lines is a quote never closed.
    "stray_quote_far_on_rejects_a_field_across_lines": (
        {1500: '1490;"A\nB";1,2', 2990: '2980;A;"1"x'}, 1500, "a quoted field is not closed on its line"),
}


def test_points_other_than_small_whole_numbers_are_read_as_written():
    lines = [*GOOD[:10], *(f"{v};A,B;{1000 + v},2.5" for v in range(1, 600)), "600;B;007"]
    ballots = parse_election("\n".join(lines) + "\n").ballots
    assert [ballots[0].points, ballots[598].points, ballots[599].points] == [
        {"A": 1001.0, "B": 2.5}, {"A": 1599.0, "B": 2.5}, {"B": 7.0}]


@pytest.mark.parametrize("changes, line, problem", LONG_MALFORMED.values(), ids=LONG_MALFORMED.keys())
def test_long_malformed_files_name_the_first_problem_of_the_whole_file(changes, line, problem):
    data = long_file(changes).encode()
    for read in (lambda: parse_election(data.decode(), "bad.pb"), lambda: read_stream(io.BytesIO(data), "bad.pb")):
        with pytest.raises(PabulibError) as caught:
            read()
        assert str(caught.value).startswith(f"bad.pb:{line}: ")
        assert problem in str(caught.value)


def test_a_bad_byte_far_on_beats_every_other_problem():
    data = long_file({3: "budget;0", 200: "VOTES", 2000: "1990;A\0;1"}).encode()
    data = data.replace(b"2950;A,B;1,2", b"2950;A,B;1,\xff2")
    with pytest.raises(PabulibError, match=r"^bad\.pb:2960: not UTF-8 text: byte 0xff"):
        read_stream(io.BytesIO(data), "bad.pb")


def test_odd_rows_among_plain_ones_read_as_alone():
    odd = {100: " 90 ; B , A ;2, 3", 1200: "1190;A,B,A;1,2,3", 2000: "1990;;", 2990: "2980;A;4;extra"}
    election = parse_election(long_file(odd))
    points = {b.voter: b.points for b in election.ballots}
    assert len(points) == len(election.ballots) == 3000
    assert points["90"] == {"B": 2.0, "A": 3.0}
    assert points["1190"] == {"A": 4.0, "B": 2.0}
    assert points["1990"] == {}
    assert points["2980"] == {"A": 4.0}
    assert points["2979"] == points["3000"] == {"A": 1.0, "B": 2.0}


class Pipe(io.RawIOBase):
    """A stream that cannot seek and hands over a few bytes at a time."""

    def __init__(self, data: bytes):
        self.data = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, buffer):
        return self.data.readinto(memoryview(buffer)[:1000])


def test_a_pipe_reads_as_a_file_also_when_read_twice():
    # The stray quote has the text read again, leniently.
    data = long_file({2990: '2980;A;"1"'}).replace("project_id;cost\nA;10", 'project_id;cost;name\nA;10;"x" y').encode()
    from_pipe = read_stream(io.BufferedReader(Pipe(data)), "pipe.pb")
    assert from_pipe == read_stream(io.BytesIO(data), "pipe.pb")
    assert from_pipe.projects[0].name == "x y"
    assert from_pipe.ballots[2979].points == {"A": 1.0}


def test_ballots_behave_as_a_list_and_a_list_of_ballots_converts_alike():
    election = parse_election(long_file({}))
    ballots = election.ballots
    listed = list(ballots)
    assert ballots == listed and listed == ballots
    assert ballots[-1] == listed[-1] == Ballot("3000", {"A": 1.0, "B": 2.0})
    assert ballots[10:13] == listed[10:13]
    with pytest.raises(IndexError):
        ballots[3000]
    by_hand = dataclasses.replace(election, ballots=listed)
    for model in ("approval", "cost", "points"):
        assert rule_arguments(by_hand, model) == rule_arguments(election, model)


# Voter ids that int() reads as a number but that are not written plainly, each after plain ones.
NOT_PLAIN_IDS = ["007", "+5", "1_0", "\u0663", "-1", "18446744073709551616", "x", "2,5"]


@pytest.mark.parametrize("ids", [["3", "1", "0", "9999999999999999999"],
                                 *(["1", "2", odd, "4"] for odd in NOT_PLAIN_IDS)])
def test_voter_ids_read_back_as_the_file_writes_them(ids):
    lines = ["META", "key;value", "budget;10", "vote_type;approval", "PROJECTS", "project_id;cost", "A;5",
             "VOTES", "voter_id;vote", *(f"{voter};A" for voter in ids)]
    election = parse_election("\n".join(lines) + "\n", "ids.pb")
    voters = election.ballots.voters
    assert list(voters) == ids and voters[2] == ids[2] and voters[1:3] == ids[1:3]
    assert [b.voter for b in pickle.loads(pickle.dumps(election)).ballots] == ids
    # Plain numbers are kept as numbers, not as a string object each.
    assert (voters.texts is None) == (ids[2] == "0")
