"""The command-line tool end to end."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from helpers import DATA, EDGE, GOOD, HOSTILE, TIE, malformed, table_rows, zuvenk

WIELICZKA = DATA / "Poland_Wieliczka_2023_Green_Budget.pb"
# What the console script `zuvenk` runs.
CONSOLE_SCRIPT = ["-c", "import sys; from zuvenk.cli import main; sys.exit(main())"]




def test_built_in_example():
    result = zuvenk()
    assert result.returncode == 0, result.stderr
    assert "Footbridge over the mill stream" in result.stdout
    assert "4 projects funded, 88,000 spent of a budget of 100,000" in result.stdout
    data = json.loads(zuvenk("--json").stdout)
    assert [p["id"] for p in data["funded"]] == ["R1", "R4", "R6", "R5"]
    assert data["spent"] == 88000 and data["rule"] == "add1" and data["comparison"] is None


def test_rules_and_utility_models_on_the_example():
    funded = {}
    for rule, utility in (("add1", "approval"), ("add1", "cost"), ("utils", "approval"), ("utils", "cost"),
                          ("approval", "cost")):  # fmt: skip
        result = zuvenk("--json", "--rule", rule, "--utility", utility)
        assert result.returncode == 0, result.stderr
        data = json.loads(result.stdout)
        assert data["utility_means"].startswith({"cost": "the project's cost", "approval": "1 from each"}[utility])
        funded[rule, utility] = [p["id"] for p in data["funded"]]
    # Counting supporters is the cost model; with 1 from each project the cheap R4 and R6 go first.
    assert funded["utils", "cost"] == funded["approval", "cost"] != funded["utils", "approval"]
    assert funded["utils", "approval"][:2] == ["R4", "R6"]
    result = zuvenk("--utility", "points")
    assert result.returncode == 2 and "carry no points" in result.stderr
    result = zuvenk("--rule", "approval", "--utility", "approval")
    assert result.returncode == 2 and "the rule approval takes the utility model cost, not approval" in result.stderr


@pytest.mark.skipif(not WIELICZKA.exists(), reason="shared/data/pabulib is not beside the project")
def test_real_file_with_recorded_selection():
    result = zuvenk("--json", str(WIELICZKA))
    assert result.returncode == 0, result.stderr
    data = json.loads(result.stdout)
    assert data["spent"] <= data["budget"] == 1000000
    comparison = data["comparison"]
    assert comparison["agree"] + len(comparison["computed_only"]) == len(data["funded"])
    assert "The file records" in zuvenk(str(WIELICZKA)).stdout


def test_malformed_file_exits_2_without_traceback(tmp_path: Path):
    bad = tmp_path / "bad.pb"
    bad.write_text(malformed(8, "B;twenty"))
    result = zuvenk(str(bad))
    assert result.returncode == 2
    assert result.stdout == ""
    assert "bad.pb:8: cost of project B 'twenty' is not a number" in result.stderr
    assert "Traceback" not in result.stderr


def test_folder_runs_every_file_with_a_summary(tmp_path: Path):
    (tmp_path / "a.pb").write_text("\n".join(GOOD) + "\n")
    (tmp_path / "b.pb").write_text("\n".join(GOOD).replace("budget;100", "budget;30") + "\n")
    (tmp_path / "c.pb").write_text(malformed(12, "2;C;3"))
    (tmp_path / "d.pb").write_text("\n".join(GOOD).replace("budget;100", "budget;70") * 50 + "\n")  # big, broken
    # Unreadable figures in META, which the order of the work only guesses from.
    (tmp_path / "e.pb").write_text("\n".join(GOOD).replace("budget;100", 'budget;1e400\nnum_votes;"0') + "\n")
    table = zuvenk("--jobs", "1", str(tmp_path))
    assert table.returncode == 2
    assert "a.pb" in table.stdout and "b.pb" in table.stdout and "which PROJECTS does not list" in table.stdout
    # In processes of their own, longest expected first: the same table, in the same order.
    assert zuvenk("--jobs", "3", str(tmp_path)).stdout == table.stdout
    rows = json.loads(zuvenk("--json", "--jobs", "2", str(tmp_path)).stdout)
    assert [row["file"] for row in rows] == ["a.pb", "b.pb", "c.pb", "d.pb", "e.pb"]
    assert rows[0]["spent"] == 30 and all("error" in row for row in rows[2:])


def test_bad_bytes_are_rejected_in_one_file_and_in_a_folder(tmp_path: Path):
    (tmp_path / "good.pb").write_text("\n".join(GOOD) + "\n")
    (tmp_path / "utf16.pb").write_bytes("\n".join(GOOD).encode("utf-16"))
    message = "utf16.pb:1: not UTF-8 text: byte 0xff (invalid start byte)"
    result = zuvenk(str(tmp_path / "utf16.pb"))
    assert (result.returncode, result.stdout, result.stderr) == (2, "", f"zuvenk: {message}\n")
    result = zuvenk("--json", str(tmp_path))
    assert result.returncode == 2 and result.stderr == ""
    good, bad = json.loads(result.stdout)
    assert good["spent"] == 30 and bad == {"file": "utf16.pb", "error": message}


def test_endless_input_is_rejected_at_once():
    result = zuvenk("/dev/zero")
    assert result.returncode == 2
    assert result.stderr == "zuvenk: zero:1: no META section in the first 1024 bytes\n"


def test_an_error_is_one_line_however_narrow_the_terminal(tmp_path: Path):
    bad = tmp_path / ("a_long_name_" * 8 + ".pb")
    bad.write_text(malformed(12, "2;C;3"))
    result = zuvenk(str(bad), columns=40)
    assert result.returncode == 2
    assert result.stderr == f"zuvenk: {bad.name}:12: voter 2 votes for project 'C', which PROJECTS does not list\n"






def test_text_of_the_file_and_its_name_is_printed_literally(tmp_path: Path):
    path = tmp_path / "[bold]x\x1b.pb"
    path.write_text(HOSTILE)
    result = zuvenk(str(path))
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("[bold]x\\x1b.pb: [bold]red\\x1b[31m[/]\n")
    assert [row[1:3] for row in table_rows(result.stdout)] == [["[/]", "bell\\x07[/]"], ["P\\x9b", "back\\x08space"]]
    assert not set(result.stdout) & {"\x1b", "\x07", "\x9b", "\x08"}


def test_text_of_a_failing_file_is_printed_literally(tmp_path: Path):
    (tmp_path / "[bold]x\x1b.pb").write_text(HOSTILE)
    (tmp_path / "[red]y\x07.pb").write_text(HOSTILE.replace("2;P\x9b", "2;[/]\x1b"))
    message = "[red]y\\x07.pb:12: voter 2 votes for project '[/]\\x1b', which PROJECTS does not list"
    result = zuvenk(str(tmp_path / "[red]y\x07.pb"))
    assert (result.returncode, result.stderr) == (2, f"zuvenk: {message}\n")
    result = zuvenk(str(tmp_path), columns=300)  # the folder run goes on past the failing file
    assert result.returncode == 2
    assert [(row[0], row[1], row[-1]) for row in table_rows(result.stdout)] == [
        ("[bold]x\\x1b.pb", "2", ""), ("[red]y\\x07.pb", "", message),
    ]
    assert not set(result.stdout) & {"\x1b", "\x07"}


@pytest.mark.parametrize("entry", [["-m", "zuvenk"], CONSOLE_SCRIPT], ids=["module", "console_script"])
@pytest.mark.parametrize("output", [[], ["--json"]], ids=["table", "json"])
def test_a_closed_pipe_ends_the_run_quietly(entry, output):
    read_end, write_end = os.pipe()
    os.close(read_end)  # as `| head` does once it has what it wants
    with os.fdopen(write_end, "wb") as pipe:
        result = subprocess.run([sys.executable, *entry, *output], stdout=pipe, stderr=subprocess.PIPE, timeout=60)
    assert (result.returncode, result.stderr) == (141, b"")


def test_a_dash_reads_standard_input():
    result = zuvenk("--json", "-", input="\n".join(GOOD))
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["file"] == "<stdin>"
    result = zuvenk("-", input=malformed(8, "B;0"))
    assert (result.returncode, result.stderr) == (2, "zuvenk: <stdin>:8: cost of project B '0' is not greater than 0\n")


def test_ordinal_ballots_default_to_borda_points():
    ranking = malformed(4, "vote_type;ordinal").replace(
        "voter_id;vote;points\n1;A,B;1,2\n2;B;3", "voter_id;vote\n1;A,B\n2;B"
    )
    result = zuvenk("--json", "-", input=ranking)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["utility"] == "points"


def long_election_file(path: Path) -> Path:
    """An election whose add-one completion takes several seconds: money in
    units so small that the completion makes one run per unit for long, and
    points of 1 to 3, whose runs no certificate covers."""
    import random

    rng = random.Random(1)
    voters = [f"v{i}" for i in range(3000)]
    projects = [f"p{j}" for j in range(60)]
    cost = {p: rng.randrange(1000, 50000) * 1000 for p in projects}
    votes: dict[str, list[str]] = {v: [] for v in voters}
    for p in projects:
        for v in rng.sample(voters, rng.randrange(50, 1500)):
            votes[v].append(p)
    lines = ["META", "key;value", f"budget;{sum(cost.values()) // 4}", "vote_type;cumulative", "PROJECTS",
             "project_id;cost", *(f"{p};{c}" for p, c in cost.items()), "VOTES", "voter_id;vote;points",
             *(f"{v};{','.join(chosen)};{','.join(str(rng.randrange(1, 4)) for _ in chosen)}"
               for v, chosen in votes.items() if chosen)]
    path.write_text("\n".join(lines) + "\n")
    return path


def test_ctrl_c_ends_a_long_computation_at_once(tmp_path: Path):
    import signal
    import time

    election = long_election_file(tmp_path / "long.pb")
    child = subprocess.Popen([sys.executable, "-m", "zuvenk", str(election)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    time.sleep(2.0)  # reading and converting take well under a second; then the completion runs
    assert child.poll() is None, "the completion ended too soon to be interrupted"
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    stdout, stderr = child.communicate(timeout=30)
    assert time.monotonic() - sent < 0.5
    assert child.returncode == 130
    assert stderr == "zuvenk: interrupted\n" and stdout == ""


def test_only_a_recorded_1_counts_as_selected(tmp_path: Path):
    text = "\n".join(GOOD).replace("project_id;cost", "project_id;cost;selected")
    lines = text.split("\n")
    start = lines.index("project_id;cost;selected") + 1
    lines[start] += ";2"  # A: recorded, but not as selected
    lines[start + 1] += ";1"  # B
    (tmp_path / "s.pb").write_text("\n".join(lines) + "\n")
    data = json.loads(zuvenk("--json", str(tmp_path / "s.pb")).stdout)
    assert data["comparison"]["recorded"] == ["B"]






def test_not_funded_projects_closest_first():
    from zuvenk.explanations import NotFunded, closest_first
    from zuvenk.election import Project

    projects = {p: Project(p, cost) for p, cost in (("far", 100.0), ("never", 10.0), ("near", 1000.0), ("half", 50.0))}
    not_funded = (NotFunded("far", "dropped", 1, 90.0, 10.0), NotFunded("never", "no_supporters", None, None, None),
                  NotFunded("near", "dropped", 3, 50.0, 950.0), NotFunded("half", "never_priced", None, 40.0, 25.0))
    assert [p.project for p in closest_first(not_funded, projects)] == ["near", "half", "far", "never"]




@pytest.mark.parametrize("text, options, status, message", [
    (malformed(8, "B;twenty"), [], 2, "bad.pb:8: cost of project B 'twenty' is not a number"),
    (TIE, ["--utility", "points"], 2, "bad.pb has approval ballots, which carry no points"),
    (TIE, [], 1, "bad.pb: unresolved tie between projects B, A in round 1 of the run with a budget of 40: the "
                 "tie-breaking rule cannot narrow it; decide it as the election's regulation says, or with --ties "
                 "listed, which funds the tied project listed first in the file"),
], ids=["malformed", "utility", "tie"])
def test_explain_reports_a_failure_in_one_line(tmp_path: Path, text, options, status, message):
    path = tmp_path / "bad.pb"
    path.write_text(text)
    result = zuvenk("explain", str(path), *options, columns=40)
    assert (result.returncode, result.stdout, result.stderr) == (status, "", f"zuvenk: {message}\n")


def test_explain_is_a_subcommand_that_comes_first():
    assert "zuvenk explain [FILE]" in zuvenk("--help").stdout
    assert zuvenk("explain", "--help").returncode == 0
    result = zuvenk("--json", "explain")  # after an option it is a file name
    assert (result.returncode, result.stderr) == (2, "zuvenk: explain: No such file or directory\n")


# Real elections whose add-one outcome meets a tie that the tie-breaking rule cannot narrow.
TIED_ELECTIONS = sorted(p for p in EDGE.glob("*.pb") if "Grabowka" not in p.name)


@pytest.mark.skipif(not TIED_ELECTIONS, reason="shared/data/pabulib-edge is not beside the project")
@pytest.mark.parametrize("path", TIED_ELECTIONS, ids=[p.stem for p in TIED_ELECTIONS])
def test_real_ties_are_named_or_decided_by_listing(path: Path):
    failed = zuvenk(str(path), columns=40)
    assert failed.returncode == 1 and failed.stdout == ""
    (line,) = failed.stderr.splitlines()
    assert line.startswith(f"zuvenk: {path.name}: unresolved tie between projects ") and "--ties listed" in line

    decided = zuvenk("--json", "--ties", "listed", str(path))
    assert decided.returncode == 0, decided.stderr
    data = json.loads(decided.stdout)
    assert data["ties"], "the tie that failed the run is reported"
    listed = [p.split(";")[0] for p in project_lines(path)]
    for tie in data["ties"]:
        assert tie["chosen"] == min(tie["tied"], key=listed.index)
        assert tie["chosen"] in [p["id"] for p in data["funded"]]


def project_lines(path: Path) -> list[str]:
    lines = path.read_text(encoding="utf-8").splitlines()
    start = lines.index("PROJECTS") + 2
    return lines[start:lines.index("VOTES")]


@pytest.mark.skipif(not (EDGE / "Poland_Czestochowa_2020_Grabowka.pb").exists(), reason="no pabulib-edge")
def test_a_quote_closed_mid_field_is_read():
    result = zuvenk("--json", str(EDGE / "Poland_Czestochowa_2020_Grabowka.pb"))
    assert result.returncode == 0, result.stderr
