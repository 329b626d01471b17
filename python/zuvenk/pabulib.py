"""Reader for elections in the Pabulib format (.pb).

A file has the sections META, PROJECTS and VOTES, each a line with the
section's name, a header line and `;`-separated rows with CSV quoting.
"""

from __future__ import annotations

import csv
import io
import math
import re
from dataclasses import dataclass
from pathlib import Path

SECTIONS = ("META", "PROJECTS", "VOTES")
POINT_BALLOTS = ("cumulative", "scoring")
VOTE_TYPES = ("approval", *POINT_BALLOTS)
_NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?")


class PabulibError(ValueError):
    """A file that is not a well-formed Pabulib election."""

    def __init__(self, source: str, line: int, problem: str):
        super().__init__(f"{source}:{line}: {problem}")
        self.source, self.line, self.problem = source, line, problem


@dataclass(frozen=True)
class Project:
    id: str
    cost: float
    name: str | None = None
    selected: bool | None = None  # as recorded in the file, when it has the column


@dataclass(frozen=True)
class Ballot:
    voter: str
    points: dict[str, float]  # project id -> points (1 for each approved project)


@dataclass(frozen=True)
class Election:
    source: str
    meta: dict[str, str]
    budget: float
    vote_type: str
    projects: list[Project]
    ballots: list[Ballot]

    @property
    def has_points(self) -> bool:
        return self.vote_type in POINT_BALLOTS

    @property
    def records_selection(self) -> bool:
        return any(p.selected is not None for p in self.projects)


def read_election(path: str | Path) -> Election:
    path = Path(path)
    with open(path, encoding="utf-8-sig", newline="") as f:
        text = f.read()
    return parse_election(text, path.name)


def parse_election(text: str, source: str = "<text>") -> Election:
    return _Parser(text.removeprefix("\ufeff"), source).election()


@dataclass
class _Section:
    name: str
    line: int  # of the section's name
    header: list[str] | None = None
    header_line: int = 0
    rows: list[tuple[int, list[str]]] | None = None


class _Parser:
    def __init__(self, text: str, source: str):
        self.text, self.source = text, source

    def fail(self, line: int, problem: str):
        raise PabulibError(self.source, line, problem)

    def election(self) -> Election:
        sections = self.sections()
        meta = self.meta(sections["META"])
        vote_type = meta.get("vote_type", "approval").strip()
        if vote_type not in VOTE_TYPES:
            self.fail(sections["META"].line, f"vote_type {vote_type!r} is not one of {', '.join(VOTE_TYPES)}")
        if "budget" not in meta:
            self.fail(sections["META"].line, "META has no budget")
        budget = self.number(meta["budget"], self.meta_lines["budget"], "budget")
        projects = self.projects(sections["PROJECTS"])
        ballots = self.ballots(sections["VOTES"], {p.id for p in projects}, vote_type in POINT_BALLOTS)
        return Election(self.source, meta, budget, vote_type, projects, ballots)

    def sections(self) -> dict[str, _Section]:
        sections: dict[str, _Section] = {}
        current = None
        reader = csv.reader(io.StringIO(self.text, newline=""), delimiter=";", quotechar='"', strict=True)
        try:
            for row in reader:
                line = reader.line_num
                if not row or row == [""]:
                    continue
                if len(row) == 1 and row[0].strip() in SECTIONS:
                    name = row[0].strip()
                    if name in sections:
                        self.fail(line, f"section {name} appears twice")
                    current = sections[name] = _Section(name, line, rows=[])
                elif current is None:
                    self.fail(line, "expected a section name (META, PROJECTS or VOTES)")
                elif current.header is None:
                    current.header = [column.strip() for column in row]
                    current.header_line = line
                else:
                    current.rows.append((line, row))
        except csv.Error as error:
            self.fail(reader.line_num, f"truncated line ({error})")
        end = max(reader.line_num, 1)
        for name in SECTIONS:
            if name not in sections:
                self.fail(end, f"missing section {name}")
            if sections[name].header is None:
                self.fail(end, f"section {name} has no header line")
        return sections

    def columns(self, section: _Section, required: tuple[str, ...]) -> dict[str, int]:
        index = {name: i for i, name in enumerate(section.header)}
        for name in required:
            if name not in index:
                self.fail(section.header_line, f"{section.name} has no column {name!r}")
        return index

    def field(self, row: list[str], line: int, index: dict[str, int], name: str, required: bool = True) -> str | None:
        i = index.get(name)
        if i is None:
            return None
        if i >= len(row):
            if required:
                self.fail(line, f"truncated line: no {name} (expected {len(index)} fields, found {len(row)})")
            return None
        return row[i]

    def number(self, text: str, line: int, what: str) -> float:
        text = text.strip()
        if not _NUMBER.fullmatch(text):
            self.fail(line, f"{what} {text!r} is not a number")
        value = float(text)
        if not math.isfinite(value):
            self.fail(line, f"{what} {text!r} is out of range")
        return value

    def meta(self, section: _Section) -> dict[str, str]:
        self.columns(section, ("key", "value"))
        meta, self.meta_lines = {}, {}
        for line, row in section.rows:
            if len(row) < 2:
                self.fail(line, f"truncated line: META row has no value")
            key = row[0].strip()
            meta[key], self.meta_lines[key] = row[1].strip(), line
        return meta

    def projects(self, section: _Section) -> list[Project]:
        index = self.columns(section, ("project_id", "cost"))
        projects, seen = [], set()
        for line, row in section.rows:
            project_id = self.field(row, line, index, "project_id").strip()
            cost = self.number(self.field(row, line, index, "cost"), line, f"cost of project {project_id}")
            if project_id in seen:
                self.fail(line, f"project {project_id} is listed twice")
            seen.add(project_id)
            name = self.field(row, line, index, "name", required=False)
            selected = self.field(row, line, index, "selected", required=False)
            if selected is not None:
                selected = selected.strip()
                if selected not in ("0", "1", ""):
                    self.fail(line, f"selected {selected!r} of project {project_id} is neither 0 nor 1")
                selected = None if selected == "" else selected == "1"
            projects.append(Project(project_id, cost, name, selected))
        return projects

    def ballots(self, section: _Section, listed: set[str], has_points: bool) -> list[Ballot]:
        index = self.columns(section, ("voter_id", "vote", *(("points",) if has_points else ())))
        ballots, seen = [], set()
        for line, row in section.rows:
            voter = self.field(row, line, index, "voter_id").strip()
            vote = self.field(row, line, index, "vote").strip()
            chosen = [p.strip() for p in vote.split(",")] if vote else []
            if has_points:
                points_text = self.field(row, line, index, "points").strip()
                points = [self.number(p, line, f"point of voter {voter}") for p in points_text.split(",")] if points_text else []
                if len(points) != len(chosen):
                    self.fail(line, f"voter {voter} has {len(chosen)} projects but {len(points)} points")
            else:
                points = [1.0] * len(chosen)
            if voter in seen:
                self.fail(line, f"voter {voter} is listed twice")
            seen.add(voter)
            ballot: dict[str, float] = {}
            for project, value in zip(chosen, points):
                if project not in listed:
                    self.fail(line, f"voter {voter} votes for project {project!r}, which PROJECTS does not list")
                # A project named twice: approval counts it once, points add up.
                ballot[project] = ballot.get(project, 0.0) + value if has_points else 1.0
            ballots.append(Ballot(voter, ballot))
        return ballots
