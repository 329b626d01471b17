"""Reader for elections in the Pabulib format (.pb).

A file has the sections META, PROJECTS and VOTES, each a line with the
section's name, a header line and `;`-separated rows with CSV quoting.

The reader streams the file: it decodes it in blocks that end at a line
break, hands their lines to one csv reader, and keeps the ballots in a
compact BallotTable, checking VOTES rows a batch at a time. Its messages are
those of a reader that first decodes the whole file, then checks it for NUL
bytes, then splits it into sections and only then reads what they say: a
problem found early waits until no problem of an earlier kind can turn up
further on.
"""

from __future__ import annotations

import codecs
import csv
import io
import math
import os
import re
import shutil
import sys
import tempfile
from collections import deque
from collections.abc import Callable, Iterable, Iterator, Sequence
from dataclasses import dataclass, field
from functools import partial
from itertools import accumulate, chain, compress, islice, repeat
from operator import itemgetter
from pathlib import Path
from typing import Any, BinaryIO, NoReturn

from .. import _progress
from ..errors import PabulibError
from ._bounds import POINTS_MOST, count_problem, money_problem, points_problem
from ._model import POINT_BALLOTS, POINTS_COLUMN_BALLOTS, VOTE_TYPES, BallotTable, Election, Project

SECTIONS = ("META", "PROJECTS", "VOTES")
STDIN_PATH = "-"
STDIN_SOURCE = "<stdin>"
HEAD_SIZE = 1024  # META must open within these first bytes, so that no other file is read in full
BLOCK_SIZE = 1 << 14  # bytes read at a time
BATCH_ROWS = 256  # VOTES rows checked and stored together
PIECE_ROWS = 64  # a batch with an odd row is checked again in pieces this long, and an odd piece row by row
_NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?")
_WHOLE_NUMBER = re.compile(r"[0-9]+")
_LINE_BREAK = re.compile(r"\r\n|\r|\n")
# Points lists as files write them: plain non-negative decimals, none empty.
_PLAIN_POINTS = re.compile(r"[0-9]+(?:\.[0-9]+)?(?:,[0-9]+(?:\.[0-9]+)?)*")
# Whole points as they are mostly written, with their values: a text found
# here is plain, and a look-up is cheaper than float().
_WHOLE_POINTS = {str(value): float(value) for value in range(1000)}


def source_name(path: str | Path) -> str:
    """The file's name as messages, JSON and reports show it: bytes that are not UTF-8 written out as \\xNN."""
    if str(path) == STDIN_PATH:
        return STDIN_SOURCE
    return os.fsencode(Path(path).name).decode("utf-8", "backslashreplace")


def read_election(path: str | Path) -> Election:
    """Reads a file, or standard input for `-`."""
    if str(path) == STDIN_PATH:
        return read_stream(sys.stdin.buffer, STDIN_SOURCE)
    with open(path, "rb") as stream, _progress.step(f"reading {source_name(path)}", os.fstat(stream.fileno()).st_size):
        return read_stream(stream, source_name(path))


def read_stream(stream: BinaryIO, source: str) -> Election:
    start = stream.tell() if stream.seekable() else None
    head = read_head(stream)
    head_text = decode_head(head, source)
    if len(head) == HEAD_SIZE:  # a shorter head is the whole file, which the parser checks
        require_meta_first(head_text, source)
    if start is not None:
        return parse_blocks(lambda: text_blocks(byte_pieces(rewound(stream, start)), source), source)
    # The parser may read the text twice, so a pipe is first copied to disk.
    with tempfile.TemporaryFile() as copy:
        copy.write(head)
        shutil.copyfileobj(stream, copy)
        return parse_blocks(lambda: text_blocks(byte_pieces(rewound(copy, 0)), source), source)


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


def rewound(stream: BinaryIO, start: int) -> BinaryIO:
    stream.seek(start)
    return stream


def byte_pieces(stream: BinaryIO) -> Iterator[bytes]:
    """The stream's bytes in pieces that end with a line break (the last may
    not), so that each decodes alone and no `\\r\\n` is split."""
    parts: list[bytes] = []
    while block := stream.read(BLOCK_SIZE):
        _progress.advance(len(block))
        # A `\r` that ends the block may be the first half of a `\r\n`.
        cut = max(block.rfind(b"\n"), block.rfind(b"\r", 0, len(block) - 1)) + 1
        if not cut:
            parts.append(block)
            continue
        parts.append(block[:cut])
        yield b"".join(parts)
        parts = [block[cut:]]
    if any(parts):
        yield b"".join(parts)


def text_blocks(pieces: Iterable[bytes | str], source: str) -> Iterator[str]:
    """The text of pieces that each end at a line break. A byte that is not
    UTF-8 fails at once; a NUL byte stops the text but fails only after the
    rest is decoded, as a bad byte further on is the file's first problem."""
    line = 1  # where the piece starts
    nul_line = None
    for number, piece in enumerate(pieces):
        text = piece if isinstance(piece, str) else decoded(piece, source, line)
        if number == 0:
            text = text.removeprefix("\ufeff")
        if nul_line is None and "\0" in text:
            nul_line = line - 1 + line_at(text, text.index("\0"))
        if nul_line is None:
            yield text
        line += line_breaks(text)
    if nul_line is not None:
        raise PabulibError(source, nul_line, "NUL byte in a field")


def decoded(piece: bytes, source: str, line: int) -> str:
    try:
        return piece.decode("utf-8")
    except UnicodeDecodeError as error:
        raise not_utf8(piece, error, source, line) from None


def not_utf8(data: bytes, error: UnicodeDecodeError, source: str, line: int = 1) -> PabulibError:
    before = data[: error.start].decode("utf-8")
    line += line_at(before, len(before)) - 1
    return PabulibError(source, line, f"not UTF-8 text: byte 0x{data[error.start]:02x} ({error.reason})")


def line_at(text: str, index: int) -> int:
    """The line of text[index], counting line breaks as the parser does."""
    return line_breaks(text[:index]) + 1


def line_breaks(text: str) -> int:
    if "\r" not in text:
        return text.count("\n")
    return text.count("\n") + text.count("\r") - text.count("\r\n")


def require_meta_first(head: str, source: str) -> None:
    lines = _LINE_BREAK.split(head.removeprefix("\ufeff"))
    for number, line in enumerate(lines[:-1], 1):  # the last line may go on past the head
        if line.strip() == "META":
            return
        if line.strip():
            raise PabulibError(source, number, "the file does not start with a META section")
    raise PabulibError(source, len(lines), f"no META section in the first {HEAD_SIZE} bytes")


def parse_election(text: str, source: str = "<text>") -> Election:
    return parse_blocks(lambda: text_blocks([text], source), source)


def parse_blocks(open_blocks: Callable[[], Iterator[str]], source: str) -> Election:
    """Reads text blocks from open_blocks, which gives them afresh at each call."""
    try:
        return _Parser(open_blocks(), source, strict=True).election()
    except _StrayQuote:
        # A field that opens a quote and closes it before its end
        # ("Odkupmy" i my ...) is read as the csv module reads it: the
        # quoted part, then the rest as it stands. That reading holds for
        # the whole file, so it starts again.
        return _Parser(open_blocks(), source, strict=False).election()


class _StrayQuote(Exception):
    """A quoted field that goes on after its closing quote."""


@dataclass
class _Section:
    name: str
    line: int  # of the section's name
    header: list[str] | None = None
    header_line: int = 0
    rows: list[tuple[int, list[str]]] = field(default_factory=list)  # META and PROJECTS, and VOTES that waits


class _Checks:
    """The checks of fields that every part of the reader makes."""

    def __init__(self, source: str):
        self.source = source

    def fail(self, line: int, problem: str) -> NoReturn:
        raise PabulibError(self.source, line, problem)

    def columns(self, section: _Section, required: tuple[str, ...]) -> dict[str, int]:
        index: dict[str, int] = {}
        assert section.header is not None, "columns are read from a header"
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

    def required(self, row: list[str], line: int, index: dict[str, int], name: str) -> str:
        """The field of a column that columns() made sure of."""
        text = self.field(row, line, index, name)
        assert text is not None, f"{name} is a required column"
        return text

    def number(self, text: str, line: int, what: str) -> float:
        text = text.strip()
        if not _NUMBER.fullmatch(text):
            self.fail(line, f"{what} {text!r} is not a number")
        value = float(text)
        if not math.isfinite(value):
            self.fail(line, f"{what} {text!r} is out of range")
        return value

    def money(self, text: str, line: int, what: str) -> float:
        """A budget or a cost: above 0, within the bounds of money."""
        value = self.number(text, line, what)
        if value <= 0:
            self.fail(line, f"{what} {text.strip()!r} is not greater than 0")
        problem = money_problem(value)
        if problem:
            self.fail(line, f"{what} {text.strip()!r} {problem}")
        return value

    def count(self, text: str, line: int, what: str, whose: str = "") -> int:
        """A whole number of at most COUNT_DIGITS digits."""
        text = text.strip()
        problem = "is not a whole number" if not _WHOLE_NUMBER.fullmatch(text) else count_problem(text)
        if problem:
            self.fail(line, f"{what} {text!r}{whose} {problem}")
        return int(text)


class _Parser:
    """One reading of the text: its rows, a batch at a time, split into
    sections, and what the sections say. A problem in what they say waits
    in `problem` while the rest of the text is still split into sections."""

    def __init__(self, blocks: Iterator[str], source: str, strict: bool):
        self.blocks, self.source, self.strict = blocks, source, strict
        self.checks = _Checks(source)
        self.fail = self.checks.fail
        self.sections: dict[str, _Section] = {}
        self.section: _Section | None = None  # being read
        self.in_rows = False  # past its header
        self.problem: PabulibError | None = None
        self.headless = False  # a section without a header, which the end of the text rejects
        self.meta: dict[str, str] | None = None
        self.meta_lines: dict[str, int] = {}
        self.vote_type: str | None = None
        self.budget: float | None = None
        self.projects: list[Project] | None = None
        self.ballots: _BallotReader | None = None

    def election(self) -> Election:
        try:
            self.read_sections()
            self.require_sections()
        except PabulibError:
            self.drain()
            raise
        self.understood(self.finish_ballots)
        if self.problem is not None:
            raise self.problem
        # With no problem, every section was read.
        assert self.meta is not None and self.budget is not None and self.vote_type is not None
        assert self.projects is not None and self.ballots is not None
        self.ballots.table.checked = True  # ballot by ballot, as it was stored
        return Election(self.source, self.meta, self.budget, self.vote_type, self.projects, self.ballots.table)

    def drain(self) -> None:
        """Decodes the rest of the text, whose bad bytes come first."""
        for _ in self.blocks:
            pass

    def understood(self, stage: Callable[..., None], *args: Any) -> None:
        """Runs a stage of reading what the sections say, unless a problem
        is already known; its own problem waits for the end of the text."""
        if self.problem is None and not self.headless:
            try:
                stage(*args)
            except PabulibError as problem:
                self.problem = problem

    # The text, split into sections.

    def read_sections(self) -> None:
        lines = chain.from_iterable(map(partial(io.StringIO, newline=""), self.blocks))
        reader = csv.reader(lines, delimiter=";", quotechar='"', strict=self.strict)
        while True:
            before, rows = reader.line_num, list[list[str]]()
            try:
                read_batch(reader, rows)
            except csv.Error as error:
                self.take_batch(rows, before, row_ends(rows, before))  # rows before the error come first
                if self.strict and "expected after" in str(error):
                    raise _StrayQuote from None
                if "field limit" in str(error):
                    limit = csv.field_size_limit()
                    self.fail(reader.line_num, f"a field is longer than {limit:,} characters, the most it takes")
                self.fail(reader.line_num, f"truncated line ({error})")
            if not rows:
                break
            self.take_batch(rows, before, row_ends(rows, before, reader.line_num))
        if self.section is not None:
            self.end_section(self.section)
        self.end_line = max(reader.line_num, 1)

    def take_batch(self, rows: list[list[str]], before: int, ends: Sequence[int]) -> None:
        """Rows that follow line `before` and end on the lines `ends`."""
        if self.in_rows and isinstance(ends, range) and min(map(len, rows)) > 1:
            # Most batches: rows of one line each, none blank nor a section's name (which has one field),
            # go to the section whole, without a look at each row.
            assert self.section is not None  # rows past a header are in a section
            self.take_rows(self.section, rows, ends)
            return
        data, data_ends = [], []
        line = before
        for row, end in zip(rows, ends):
            first_line, line = line + 1, end
            if not self.strict and any("\n" in text or "\r" in text for text in row):
                # Read leniently, a quote never closed would take in the rest of the file.
                self.fail(first_line, "a quoted field is not closed on its line")
            if self.in_rows and len(row) > 1:
                data.append(row)
                data_ends.append(line)
            elif not row or row == [""]:
                continue
            elif len(row) == 1 and row[0].strip() in SECTIONS:
                if self.section is not None:
                    self.take_rows(self.section, data, data_ends)
                    data, data_ends = [], []
                    self.end_section(self.section)
                self.start_section(row[0].strip(), line)
            elif self.section is None:
                self.fail(line, "the file does not start with a META section")
            elif not self.in_rows:
                self.section.header = [column.strip() for column in row]
                self.section.header_line, self.in_rows = line, True
            else:
                data.append(row)
                data_ends.append(line)
        if data:
            assert self.section is not None  # data rows come past a header, in a section
            self.take_rows(self.section, data, data_ends)

    def start_section(self, name: str, line: int) -> None:
        if not self.sections and name != "META":
            self.fail(line, "the file does not start with a META section")
        if name in self.sections:
            self.fail(line, f"section {name} appears twice")
        self.section = self.sections[name] = _Section(name, line)
        self.in_rows = False

    def require_sections(self) -> None:
        for name in SECTIONS:
            if name not in self.sections:
                self.fail(self.end_line, f"missing section {name}")
            if self.sections[name].header is None:
                self.fail(self.end_line, f"section {name} has no header line")

    # What the sections say, read in the order META, PROJECTS, VOTES.

    def take_rows(self, section: _Section, rows: list[list[str]], ends: Sequence[int]) -> None:
        if not rows or self.problem is not None or self.headless:
            return
        if section.name == "VOTES" and self.ballots is not None:
            self.understood(self.ballots.add, rows, ends)
            return
        section.rows.extend(zip(ends, rows))
        if section.name == "VOTES":
            self.understood(self.read_waiting_ballots)

    def end_section(self, section: _Section) -> None:
        if section.header is None:
            self.headless = True
        elif section.name == "META":
            self.understood(self.read_meta, section)
        elif section.name == "PROJECTS":
            self.understood(self.read_projects, section)
            self.understood(self.read_waiting_ballots)

    def read_meta(self, section: _Section) -> None:
        meta = self.meta = self.meta_rows(section)
        vote_type = meta.get("vote_type", "approval").strip()
        if vote_type not in VOTE_TYPES:
            self.fail(section.line, f"vote_type {vote_type!r} is not one of {', '.join(VOTE_TYPES)}")
        if "budget" not in meta:
            self.fail(section.line, "META has no budget")
        self.budget = self.checks.money(meta["budget"], self.meta_lines["budget"], "budget")
        self.vote_type = vote_type

    def read_projects(self, section: _Section) -> None:
        projects = self.project_rows(section)
        self.require_count("num_projects", len(projects), "PROJECTS lists {} projects")
        self.projects = projects

    def read_waiting_ballots(self) -> None:
        """VOTES rows wait until PROJECTS is read, as a file may list it later."""
        votes = self.sections.get("VOTES")
        if self.projects is None or votes is None or votes.header is None:
            return
        if self.ballots is None:
            assert self.vote_type is not None  # META is read before PROJECTS
            self.ballots = _BallotReader(self.checks, votes, self.projects, self.vote_type)
        waiting, votes.rows = votes.rows, []
        self.ballots.add([row for _, row in waiting], [line for line, _ in waiting])

    def finish_ballots(self) -> None:
        self.read_waiting_ballots()
        assert self.ballots is not None  # the sections are all there
        self.require_count("num_votes", len(self.ballots.table), "VOTES lists {} voters")

    def meta_rows(self, section: _Section) -> dict[str, str]:
        self.checks.columns(section, ("key", "value"))
        meta = {}
        for line, row in section.rows:
            if len(row) < 2:
                self.fail(line, "truncated line: META row has no value")
            key = row[0].strip()
            meta[key], self.meta_lines[key] = row[1].strip(), line
        return meta

    def require_count(self, key: str, found: int, listed: str) -> None:
        """META's count, when it gives one, must be what the section lists."""
        assert self.meta is not None  # META is read first
        if key not in self.meta:
            return
        line = self.meta_lines[key]
        if self.checks.count(self.meta[key], line, key) != found:
            self.fail(line, f"{key} is {self.meta[key]} but {listed.format(found)}")

    def project_rows(self, section: _Section) -> list[Project]:
        checks = self.checks
        index = checks.columns(section, ("project_id", "cost"))
        projects, seen = [], set()
        for line, row in section.rows:
            project_id = checks.required(row, line, index, "project_id").strip()
            cost = checks.money(checks.required(row, line, index, "cost"), line, f"cost of project {project_id}")
            if project_id in seen:
                self.fail(line, f"project {project_id} is listed twice")
            seen.add(project_id)
            name = checks.field(row, line, index, "name", required=False)
            selected = self.selected(checks.field(row, line, index, "selected", required=False), line, project_id)
            score = recorded_score(checks.field(row, line, index, "score", required=False))
            projects.append(Project(project_id, cost, name, selected, score))
        return projects

    def selected(self, text: str | None, line: int, project_id: str) -> int | None:
        # 1 is funded, 0 is not; some files mark further classes with 2, 3, ...
        if text is None or not text.strip():
            return None
        return self.checks.count(text, line, "selected", f" of project {project_id}")


def recorded_score(text: str | None) -> float | None:
    """The score column's number; a file may leave it empty or write other
    things there, and the column is only ever compared, so those are None."""
    try:
        value = float(text) if text else None
    except ValueError:
        return None
    return value if value is not None and math.isfinite(value) else None


def row_ends(rows: list[list[str]], before: int, after: int | None = None) -> Sequence[int]:
    """The line each row ends on, the first following line `before`. Rows
    of one line each (as `after`, the line the last ends on, shows) end on
    a range; a row goes on for each line break within its quoted fields."""
    if after is not None and after - before == len(rows):
        return range(before + 1, after + 1)
    spans = (1 + sum(map(line_breaks, row)) for row in rows)
    return list(islice(accumulate(spans, initial=before), 1, None))


class _BallotReader:
    """VOTES rows into a BallotTable, a batch at a time. A batch whose rows
    are all plain is checked and stored with a few calls over the whole
    batch; any other batch is read row by row, which finds its first problem."""

    def __init__(self, checks: _Checks, section: _Section, projects: list[Project], vote_type: str):
        self.checks, self.vote_type = checks, vote_type
        self.has_points_column = vote_type in POINTS_COLUMN_BALLOTS
        required = ("voter_id", "vote", *(("points",) if self.has_points_column else ()))
        self.index = checks.columns(section, required)
        self.voter_of, self.vote_of = itemgetter(self.index["voter_id"]), itemgetter(self.index["vote"])
        self.points_of = itemgetter(self.index["points"]) if self.has_points_column else None
        ids = [p.id for p in projects]
        self.project_index = {project: i for i, project in enumerate(ids)}
        self.table = BallotTable(ids, with_points=vote_type in POINT_BALLOTS)
        self.seen: set[str] = set()

    def add(self, rows: list[list[str]], lines: Sequence[int]) -> None:
        if not rows or self.add_plain(rows):
            return
        # In small pieces, so that one odd row leaves the rest of the batch fast.
        for start in range(0, len(rows), PIECE_ROWS):
            piece = rows[start : start + PIECE_ROWS]
            if len(rows) <= PIECE_ROWS or not self.add_plain(piece):
                for row, line in zip(piece, lines[start : start + PIECE_ROWS]):
                    self.add_row(row, line)

    # A batch at a time.

    def add_plain(self, rows: list[list[str]]) -> bool:
        """Stores the batch and tells True when every row is plain: long
        enough, its projects listed and named once each, its voter new, and
        its points (if any) plain decimals, one for each project."""
        try:  # a row too short fails a column's getter
            voters = list(map(str.strip, map(self.voter_of, rows)))
            chosen = comma_lists(list(map(self.vote_of, rows)))  # spaces fail the look-up below
            counts = list(map(len, chosen))
            points = self.plain_points(rows, counts)
        except IndexError:
            return False
        try:
            projects = list(map(self.project_index.__getitem__, chain.from_iterable(chosen)))
        except KeyError:  # unlisted, or written with spaces
            return False
        if distinct_projects_of_longer_ballots(chosen, counts) != len(projects) - counts.count(1):
            return False
        if self.vote_type == "choose-1" and max(counts) > 1:
            return False
        if points is None:
            return False
        if not self.seen.isdisjoint(voters):
            return False
        seen_before = len(self.seen)
        self.seen.update(voters)
        if len(self.seen) != seen_before + len(voters):  # a voter twice in the batch
            self.seen.difference_update(voters)  # none was seen before it
            return False
        self.table.extend(voters, counts, projects, points)
        return True

    def plain_points(self, rows: list[list[str]], counts: list[int]) -> list[float] | None:
        """The batch's points in a row, or None when some row needs a closer look."""
        if self.vote_type == "ordinal":  # Borda scores: n, n - 1, ..., 1 for n ranked projects
            return borda_points(counts)
        if not self.has_points_column:
            return []
        assert self.points_of is not None  # ballots with a points column
        texts = list(map(self.points_of, rows))
        joined = ",".join(texts)
        try:
            points = whole_points(joined)
        except KeyError:  # other numbers, spaces, or an empty text
            texts = list(map(str.strip, texts))
            joined = ",".join(texts)
            if not _PLAIN_POINTS.fullmatch(joined):
                return None
            points = list(map(float, joined.split(",")))
            if max(points) > POINTS_MOST:  # the row-by-row reading names the point
                return None
        # Each text non-empty and plain, so that each has one more point than commas.
        return points if points_per_text(texts) == counts else None

    # A row at a time.

    def add_row(self, row: list[str], line: int) -> None:
        checks, index = self.checks, self.index
        voter = checks.required(row, line, index, "voter_id").strip()
        vote = checks.required(row, line, index, "vote").strip()
        chosen = [p.strip() for p in vote.split(",")] if vote else []
        if self.has_points_column:
            ballot = self.points_ballot(row, line, voter, chosen)
        elif self.vote_type == "ordinal":
            ballot = self.ranking(chosen, line, voter)
        else:
            ballot = self.approvals(chosen, line, voter)
        if voter in self.seen:
            checks.fail(line, f"voter {voter} is listed twice")
        self.seen.add(voter)
        if not ballot.keys() <= self.project_index.keys():  # one test a ballot, as most are fine
            project = next(p for p in ballot if p not in self.project_index)
            checks.fail(line, f"voter {voter} votes for project {project!r}, which PROJECTS does not list")
        self.table.append(voter, [self.project_index[p] for p in ballot], ballot.values())

    def points_ballot(self, row: list[str], line: int, voter: str, chosen: list[str]) -> dict[str, float]:
        checks = self.checks
        points_text = checks.required(row, line, self.index, "points").strip()
        texts = points_text.split(",") if points_text else []
        points = [checks.number(p, line, f"point of voter {voter}") for p in texts]
        if len(points) != len(chosen):
            checks.fail(line, f"voter {voter} has {len(chosen)} projects but {len(points)} points")
        if "-" in points_text or max(points, default=0.0) > POINTS_MOST:  # cheaper than a test of every point
            self.reject_out_of_range(texts, points, line, voter)
        ballot: dict[str, float] = {}
        for project, value in zip(chosen, points):
            ballot[project] = ballot.get(project, 0.0) + value  # a project named twice: its points add up
        return ballot

    def reject_out_of_range(self, texts: list[str], points: list[float], line: int, voter: str) -> None:
        for text, value in zip(texts, points):
            problem = points_problem(value)
            if problem:
                self.checks.fail(line, f"point of voter {voter} {text.strip()!r} {problem}")

    def ranking(self, chosen: list[str], line: int, voter: str) -> dict[str, float]:
        """Best first; a project's Borda score is one more than the number ranked below it."""
        ballot = {project: float(len(chosen) - place) for place, project in enumerate(chosen)}
        if len(ballot) != len(chosen):
            repeated = next(p for p in chosen if chosen.count(p) > 1)
            self.checks.fail(line, f"voter {voter} ranks project {repeated!r} more than once")
        return ballot

    def approvals(self, chosen: list[str], line: int, voter: str) -> dict[str, float]:
        ballot = dict.fromkeys(chosen, 1.0)  # a project named twice counts once
        # A choose-1 ballot that names several projects is malformed, not a
        # set of approvals: its voter was allowed one project.
        if self.vote_type == "choose-1" and len(ballot) > 1:
            self.checks.fail(line, f"voter {voter} chooses {len(ballot)} projects on a choose-1 ballot")
        return ballot


def comma_lists(texts: list[str]) -> list[list[str]]:
    """The items of comma-separated lists; an empty text has none."""
    lists = list(map(str.split, texts, repeat(",")))
    if "" in texts:
        return [items if text else [] for text, items in zip(texts, lists)]
    return lists


# The batch reader's fast paths: each does over a whole batch, in C through
# map() and friends, what a loop in Python would do row by row.


def read_batch(reader: Iterator[list[str]], rows: list[list[str]]) -> None:
    """Appends up to BATCH_ROWS rows of the reader to rows. Appending as it
    reads, rather than taking a list at the end, keeps the rows read before
    a csv.Error for the caller to look at."""
    # A deque that keeps nothing drives map() to its end in C: the "consume" recipe of itertools' documentation.
    deque(map(rows.append, islice(reader, BATCH_ROWS)), maxlen=0)


def distinct_projects_of_longer_ballots(chosen: list[list[str]], counts: list[int]) -> int:
    """The distinct projects of each ballot that names more than one, added
    up: a set is built only where a project can be named twice."""
    return sum(map(len, map(set, compress(chosen, map((1).__lt__, counts)))))


def borda_points(counts: list[int]) -> list[float]:
    """For ballots ranking counts[i] projects each, their Borda scores in a row:
    n, n - 1, ..., 1 for each, from ranges rather than a loop over places."""
    return list(map(float, chain.from_iterable(map(range, counts, repeat(0), repeat(-1)))))


def whole_points(joined: str) -> list[float]:
    """The values of comma-separated whole points below 1000 by a look-up,
    cheaper than float(); a KeyError for any other text."""
    return list(map(_WHOLE_POINTS.__getitem__, joined.split(",")))


def points_per_text(texts: list[str]) -> list[int]:
    """How many points each comma-separated text holds: one more than its commas."""
    return list(map((1).__add__, map(str.count, texts, repeat(","))))
