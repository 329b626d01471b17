"""The Pabulib reader on real elections and on malformed files."""

from pathlib import Path

import pytest

from zuvenk.pabulib import PabulibError, parse_election, read_election

DATA = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "pabulib"
REAL_FILES = sorted(DATA.glob("*.pb"))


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


GOOD = [
    "META",
    "key;value",
    "budget;100",
    "vote_type;cumulative",
    "PROJECTS",
    "project_id;cost",
    "A;10",
    "B;20",
    "VOTES",
    "voter_id;vote;points",
    "1;A,B;1,2",
    "2;B;3",
]


def malformed(line: int, replacement: str | None) -> str:
    lines = list(GOOD)
    if replacement is None:
        del lines[line - 1]
    else:
        lines[line - 1] = replacement
    return "\n".join(lines) + "\n"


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
    "points_and_votes_differ": (malformed(11, "1;A,B;1"), 11, "2 projects but 1 points"),
    "missing_budget": (malformed(3, "currency;PLN"), 1, "META has no budget"),
}


@pytest.mark.parametrize("text, line, problem", MALFORMED.values(), ids=MALFORMED.keys())
def test_malformed_files_name_file_line_and_problem(text, line, problem):
    with pytest.raises(PabulibError) as caught:
        parse_election(text, "bad.pb")
    assert str(caught.value).startswith(f"bad.pb:{line}: ")
    assert problem in str(caught.value)
