"""Reader for elections in the Pabulib format (.pb).

A file has the sections META, PROJECTS and VOTES, each a line with the
section's name, a header line and `;`-separated rows with CSV quoting.
"""

from __future__ import annotations

import codecs
import csv
import io
import math
import re
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import BinaryIO

SECTIONS = ("META", "PROJECTS", "VOTES")
POINTS_COLUMN_BALLOTS = ("cumulative", "scoring")  # ballots whose points the file writes out
POINT_BALLOTS = (*POINTS_COLUMN_BALLOTS, "ordinal")  # an ordinal ballot's points are Borda scores
VOTE_TYPES = ("approval", "choose-1", *POINT_BALLOTS)
STDIN_PATH = "-"
STDIN_SOURCE = "<stdin>"
HEAD_SIZE = 1024  # META must open within these first bytes, so that no other file is read in full
_NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?")
_WHOLE_NUMBER = re.compile(r"[0-9]+")
_LINE_BREAK = re.compile(r"\r\n|\r|\n")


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
    selected: int | None = None  # as recorded in the file, when it has the column (some files use 2 or 3)

    @property
    def is_selected(self) -> bool:
        return self.selected == 1


@dataclass(frozen=True)
class Ballot:
    voter: str
    # project id -> points: 1 for each approved project, the Borda score of
    # each ranked project (the last ranked gets 1), or the points written out
    points: dict[str, float]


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


def source_name(path: str | Path) -> str:
    return STDIN_SOURCE if str(path) == STDIN_PATH else Path(path).name


def read_election(path: str | Path) -> Election:
    """Reads a file, or standard input for `-`."""
    if str(path) == STDIN_PATH:
        return read_stream(sys.stdin.buffer, STDIN_SOURCE)
    with open(path, "rb") as stream:
        return read_stream(stream, source_name(path))


def read_stream(stream: BinaryIO, source: str) -> Election:
    head = read_head(stream)
    head_text = decode_head(head, source)
    if len(head) == HEAD_SIZE:  # a shorter head is the whole file, which the parser checks
        require_meta_first(head_text, source)
    data = head + stream.read()
    return parse_election(decode(data, source), source)


def read_head(stream: BinaryIO) -> bytes:
    # A pipe may hand over fewer bytes than asked for before its end.
    head = b""
    while len(head) < HEAD_SIZE:
        chunk = stream.read(HEAD_SIZE - len(head))
        if not chunk:
            break
        head += chunk
    return head


def decode_head(head: bytes, source: str) -> str:
    # Incremental, as the head may end inside a character.
    try:
        return codecs.getincrementaldecoder("utf-8")().decode(head, final=False)
    except UnicodeDecodeError as error:
        raise not_utf8(head, error, source) from None


def decode(data: bytes, source: str) -> str:
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise not_utf8(data, error, source) from None


def not_utf8(data: bytes, error: UnicodeDecodeError, source: str) -> PabulibError:
    before = data[: error.start].decode("utf-8")
    line = line_at(before, len(before))
    return PabulibError(source, line, f"not UTF-8 text: byte 0x{data[error.start]:02x} ({error.reason})")


def line_at(text: str, index: int) -> int:
    """The line of text[index], counting line breaks as the parser does."""
    before = text[:index]
    return before.count("\n") + before.count("\r") - before.count("\r\n") + 1


def require_meta_first(head: str, source: str) -> None:
    lines = _LINE_BREAK.split(head.removeprefix("\ufeff"))
    for number, line in enumerate(lines[:-1], 1):  # the last line may go on past the head
        if line.strip() == "META":
            return
        if line.strip():
            raise PabulibError(source, number, "the file does not start with a META section")
    raise PabulibError(source, len(lines), f"no META section in the first {HEAD_SIZE} bytes")


def parse_election(text: str, source: str = "<text>") -> Election:
    text = text.removeprefix("\ufeff")
    if "\0" in text:  # one scan of the text, before the row by row work
        raise PabulibError(source, line_at(text, text.index("\0")), "NUL byte in a field")
    return _Parser(text, source).election()


class _StrayQuote(Exception):
    """A quoted field that goes on after its closing quote."""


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
        budget = self.positive(meta["budget"], self.meta_lines["budget"], "budget")
        projects = self.projects(sections["PROJECTS"])
        self.require_count(meta, "num_projects", len(projects), "PROJECTS lists {} projects")
        ballots = self.ballots(sections["VOTES"], {p.id for p in projects}, vote_type)
        self.require_count(meta, "num_votes", len(ballots), "VOTES lists {} voters")
        return Election(self.source, meta, budget, vote_type, projects, ballots)

    def sections(self) -> dict[str, _Section]:
        try:
            return self.read_sections(strict=True)
        except _StrayQuote:
            # A field that opens a quote and closes it before its end
            # ("Odkupmy" i my ...) is read as the csv module reads it: the
            # quoted part, then the rest as it stands.
            return self.read_sections(strict=False)

    def read_sections(self, strict: bool) -> dict[str, _Section]:
        sections: dict[str, _Section] = {}
        current = None
        reader = csv.reader(io.StringIO(self.text, newline=""), delimiter=";", quotechar='"', strict=strict)
        line = 0
        try:
            for row in reader:
                first_line, line = line + 1, reader.line_num
                if not strict and any("\n" in field or "\r" in field for field in row):
                    # Read leniently, a quote never closed would take in the rest of the file.
                    self.fail(first_line, "a quoted field is not closed on its line")
                if not row or row == [""]:
                    continue
                if len(row) == 1 and row[0].strip() in SECTIONS:
                    name = row[0].strip()
                    if current is None and name != "META":
                        self.fail(line, "the file does not start with a META section")
                    if name in sections:
                        self.fail(line, f"section {name} appears twice")
                    current = sections[name] = _Section(name, line, rows=[])
                elif current is None:
                    self.fail(line, "the file does not start with a META section")
                elif current.header is None:
                    current.header = [column.strip() for column in row]
                    current.header_line = line
                else:
                    current.rows.append((line, row))
        except csv.Error as error:
            if strict and "expected after" in str(error):
                raise _StrayQuote from None
            self.fail(reader.line_num, f"truncated line ({error})")
        end = max(reader.line_num, 1)
        for name in SECTIONS:
            if name not in sections:
                self.fail(end, f"missing section {name}")
            if sections[name].header is None:
                self.fail(end, f"section {name} has no header line")
        return sections

    def columns(self, section: _Section, required: tuple[str, ...]) -> dict[str, int]:
        index: dict[str, int] = {}
        for i, name in enumerate(section.header):
            if name in index and name:  # unnamed columns (a trailing `;`) are never read
                self.fail(section.header_line, f"{section.name} lists column {name!r} twice")
            index[name] = i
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

    def positive(self, text: str, line: int, what: str) -> float:
        value = self.number(text, line, what)
        if value <= 0:
            self.fail(line, f"{what} {text.strip()!r} is not greater than 0")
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

    def require_count(self, meta: dict[str, str], key: str, found: int, listed: str) -> None:
        """META's count, when it gives one, must be what the section lists."""
        if key not in meta:
            return
        line = self.meta_lines[key]
        if not _WHOLE_NUMBER.fullmatch(meta[key]):
            self.fail(line, f"{key} {meta[key]!r} is not a whole number")
        if int(meta[key]) != found:
            self.fail(line, f"{key} is {meta[key]} but {listed.format(found)}")

    def projects(self, section: _Section) -> list[Project]:
        index = self.columns(section, ("project_id", "cost"))
        projects, seen = [], set()
        for line, row in section.rows:
            project_id = self.field(row, line, index, "project_id").strip()
            cost = self.positive(self.field(row, line, index, "cost"), line, f"cost of project {project_id}")
            if project_id in seen:
                self.fail(line, f"project {project_id} is listed twice")
            seen.add(project_id)
            name = self.field(row, line, index, "name", required=False)
            selected = self.selected(self.field(row, line, index, "selected", required=False), line, project_id)
            projects.append(Project(project_id, cost, name, selected))
        return projects

    def selected(self, text: str | None, line: int, project_id: str) -> int | None:
        # 1 is funded, 0 is not; some files mark further classes with 2, 3, ...
        if text is None or not text.strip():
            return None
        if not _WHOLE_NUMBER.fullmatch(text.strip()):
            self.fail(line, f"selected {text.strip()!r} of project {project_id} is not a whole number")
        return int(text)

    def ballots(self, section: _Section, listed: set[str], vote_type: str) -> list[Ballot]:
        has_points_column = vote_type in POINTS_COLUMN_BALLOTS
        index = self.columns(section, ("voter_id", "vote", *(("points",) if has_points_column else ())))
        ballots, seen = [], set()
        for line, row in section.rows:
            voter = self.field(row, line, index, "voter_id").strip()
            vote = self.field(row, line, index, "vote").strip()
            chosen = [p.strip() for p in vote.split(",")] if vote else []
            if has_points_column:  # inline: a method call per ballot slows cumulative files by several percent
                points_text = self.field(row, line, index, "points").strip()
                texts = points_text.split(",") if points_text else []
                points = [self.number(p, line, f"point of voter {voter}") for p in texts]
                if len(points) != len(chosen):
                    self.fail(line, f"voter {voter} has {len(chosen)} projects but {len(points)} points")
                if "-" in points_text:  # cheaper than a test of every point
                    self.reject_negative(texts, points, line, voter)
                ballot = {}
                for project, value in zip(chosen, points):
                    ballot[project] = ballot.get(project, 0.0) + value  # a project named twice: its points add up
            elif vote_type == "ordinal":
                ballot = self.ranking(chosen, line, voter)
            else:
                ballot = self.approvals(chosen, line, voter, vote_type)
            if voter in seen:
                self.fail(line, f"voter {voter} is listed twice")
            seen.add(voter)
            if not ballot.keys() <= listed:  # one test a ballot, as most are fine
                project = next(p for p in ballot if p not in listed)
                self.fail(line, f"voter {voter} votes for project {project!r}, which PROJECTS does not list")
            ballots.append(Ballot(voter, ballot))
        return ballots

    def reject_negative(self, texts: list[str], points: list[float], line: int, voter: str) -> None:
        for text, value in zip(texts, points):
            if value < 0:
                self.fail(line, f"point of voter {voter} {text.strip()!r} is negative")

    def ranking(self, chosen: list[str], line: int, voter: str) -> dict[str, float]:
        """Best first; a project's Borda score is one more than the number ranked below it."""
        ballot = {project: float(len(chosen) - place) for place, project in enumerate(chosen)}
        if len(ballot) != len(chosen):
            repeated = next(p for p in chosen if chosen.count(p) > 1)
            self.fail(line, f"voter {voter} ranks project {repeated!r} more than once")
        return ballot

    def approvals(self, chosen: list[str], line: int, voter: str, vote_type: str) -> dict[str, float]:
        ballot = dict.fromkeys(chosen, 1.0)  # a project named twice counts once
        # A choose-1 ballot that names several projects is malformed, not a
        # set of approvals: its voter was allowed one project.
        if vote_type == "choose-1" and len(ballot) > 1:
            self.fail(line, f"voter {voter} chooses {len(ballot)} projects on a choose-1 ballot")
        return ballot
