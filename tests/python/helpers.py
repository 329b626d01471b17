"""What several test modules share: the real elections beside the project,
small elections and files, and running the tool as a person would. The
fixtures of conftest.py are built from these; test modules import the rest
from here, never from one another."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

from zuvenk.election import Election
from zuvenk.election import EXAMPLE
from zuvenk.election import parse_election

# Real elections, when shared/data is beside the project.
DATA = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "pabulib"
REAL_FILES = sorted(DATA.glob("*.pb"))
EDGE = DATA.parent / "pabulib-edge"
# Real elections chosen for the rules their cities recorded (see its README).
RULE_FILES = sorted((DATA.parent / "pabulib-rules").glob("*.pb"))


def zuvenk(*args: str, columns: int = 200, input: str | None = None, timeout: float = 60) -> subprocess.CompletedProcess:
    """The tool run as `python -m zuvenk`, its output captured."""
    # Wide enough by default that no table cell or line wraps.
    env = dict(os.environ, COLUMNS=str(columns))
    return subprocess.run([sys.executable, "-m", "zuvenk", *args], capture_output=True, text=True, env=env,
                          input=input, timeout=timeout)


def table_rows(output: str) -> list[list[str]]:
    rows = [line.strip("│").split("│") for line in output.splitlines() if line.startswith("│")]
    return [[cell.strip() for cell in row] for row in rows]


def titled_tables(output: str) -> dict[str, list[list[str]]]:
    """Each table's rows by the title line printed above it."""
    tables, rows, lines = {}, None, output.splitlines()
    for previous, line in zip(["", *lines], lines):
        if line.startswith("┏"):
            rows = tables[previous.strip()] = []
        elif line.startswith("│") and rows is not None:
            rows.append([cell.strip() for cell in line.strip("│").split("│")])
    return tables


# A small, well-formed file, line by line, and the same with one line replaced or removed.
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


# A file whose every piece of text is markup to rich or a terminal control.
HOSTILE = "\n".join([
    "META", "key;value", "budget;100", "description;[bold]red\x1b[31m[/]", "PROJECTS", "project_id;cost;name",
    "[/];10;bell\x07[/]", "P\x9b;20;back\x08space", "VOTES", "voter_id;vote", "1;[/]", "2;P\x9b",
]) + "\n"

# Two projects alike in cost and supporters: a tie the tie-breaking rule cannot narrow.
TIE = "\n".join(["META", "key;value", "budget;40", "PROJECTS", "project_id;cost", "A;10", "B;10", "VOTES",
                 "voter_id;vote", "1;A,B", "2;A,B"]) + "\n"


def with_recorded_selection(text: str, selected: dict[str, int]) -> str:
    """The example with a selected column: the given value for the listed projects, 0 for the others."""
    lines = text.splitlines()
    start, end = lines.index("project_id;cost;name"), lines.index("VOTES")
    lines[start] += ";selected"
    for index in range(start + 1, end):
        lines[index] += f";{selected.get(lines[index].split(';')[0], 0)}"
    return "\n".join(lines) + "\n"


# R7 recorded as 2: only a recorded 1 counts as selected.
RECORDED_EXAMPLE = with_recorded_selection(EXAMPLE, {"R1": 1, "R2": 1, "R3": 1, "R7": 2})


# Calls of the engine's rules: the arguments of a small election, and its outcome.

# Four voters with 10 each; P2 is funded first, then P1 (its backing equals its cost).
COUNTING = (
    ["a", "b", "c", "d"],
    ["P1", "P2"],
    {"P1": 12.0, "P2": 24.0},
    {"P1": [("a", 1), ("b", 1)], "P2": [("b", 1), ("c", 1), ("d", 1)]},
    40.0,
)
COUNTING_OUTCOME = ["P2", "P1"]

# Two voters with 8 each; utilities weight prices and charges.
WEIGHTED = (
    ["a", "b"],
    ["P1", "P2", "P3"],
    {"P1": 4.0, "P2": 12.0, "P3": 4.0},
    {"P1": [("b", 4.0)], "P2": [("a", 3.0), ("b", 1.0)], "P3": [("a", 2.0)]},
    16.0,
)
WEIGHTED_OUTCOME = ["P1", "P2"]


def small_election(vote_type: str, projects: list[tuple[str, int]], ballots: list[str], budget: int,
                   meta: tuple[str, ...] = (), project_columns: str = "") -> Election:
    """Ballots as the file writes them: "A,B" (approval, ordinal) or "A,B;3,1" (with points); voters
    v0, v1, ... in order. project_columns names further PROJECTS columns, whose values follow the cost."""
    points = ";points" if vote_type in ("cumulative", "scoring") else ""
    lines = ["META", "key;value", f"budget;{budget}", f"vote_type;{vote_type}", *meta, "PROJECTS",
             f"project_id;cost{project_columns}", *(";".join(map(str, p)) for p in projects), "VOTES",
             f"voter_id;vote{points}", *(f"v{number};{ballot}" for number, ballot in enumerate(ballots))]
    return parse_election("\n".join(lines) + "\n", "table.pb")


# Process functions for a folder run's workers, which import them from here.

def decide_unless_killed(path, request):
    """Decides the file, except that a worker given a file named killed*.pb is
    killed as the out-of-memory killer kills one."""
    if path.name.startswith("killed"):
        os.kill(os.getpid(), signal.SIGKILL)
    from zuvenk.cli._main import process
    return process(path, request)


def worker_pid(path, request):
    """The row of the worker process that handled the file, by its pid, after
    a while: long enough that every worker a run starts takes part."""
    from zuvenk.cli._results import Result
    time.sleep(0.3)
    return Result(str(os.getpid()))


def divide_by_zero(path, request):
    return 1 / 0
