"""zuvenk: who a participatory budget funds under the Method of Equal Shares.

Reads elections in the Pabulib format (.pb) and prints the funded projects in
the order in which they are funded. With no file named, it runs on a small
built-in example election; a file named - is read from standard input.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import sys
from dataclasses import dataclass
from pathlib import Path

from rich.console import Console
from rich.markup import escape
from rich.progress import Progress
from rich.table import Table
from rich.text import Text

from .arguments import UTILITY_MODELS
from .example import example_election
from .outcome import RULES, Outcome, run_rule
from .pabulib import POINT_BALLOTS, STDIN_PATH, VOTE_TYPES, Election, PabulibError, read_election, source_name

EXIT_BAD_INPUT = 2
EXIT_RULE_FAILED = 1
EXIT_BROKEN_PIPE = 141  # as a shell reports a process that SIGPIPE ended
EXIT_INTERRUPTED = 130  # as a shell reports a process that SIGINT ended


def listing(words: tuple[str, ...] | list[str]) -> str:
    *most, last = words
    return f"{', '.join(most)} and {last}" if most else last


RULE_HELP = "add1: equal shares completed by add-one (default); utils: equal shares with utilities; approval: every supporter counts once"
UTILITY_HELP = (
    "what a supporter draws from a project: 1 (approval), its cost (cost) or the ballot's points (points); "
    "an ordinal ballot approves every project it ranks, and its points are Borda scores: one more than the "
    "number of projects ranked below, so the last ranked gets 1; "
    f"default: points for {listing(POINT_BALLOTS)} ballots, "
    f"approval for {listing([t for t in VOTE_TYPES if t not in POINT_BALLOTS])} ballots"
)

# Terminal controls (C0, DEL, C1) and lone surrogates, which a file name may carry.
_UNPRINTABLE = re.compile("[\x00-\x1f\x7f-\x9f\ud800-\udfff]")
_NAMED_CONTROLS = {"\t": "\\t", "\n": "\\n", "\r": "\\r"}


class Output(Console):
    """The console of standard output, which ends the run on a closed pipe as print() does."""

    def on_broken_pipe(self) -> None:
        # Rich would exit with status 1 itself, the status of a rule that failed.
        self.quiet = True
        raise BrokenPipeError


@dataclass(frozen=True)
class Result:
    name: str  # of the file, as shown
    outcome: Outcome | None = None
    description: str = ""
    error: str | None = None
    status: int = 0


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="zuvenk", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", type=Path, metavar="FILE_OR_FOLDER",
                        help=".pb files, or folders of them; - reads standard input")
    parser.add_argument("--rule", choices=RULES, default="add1", help=RULE_HELP)
    parser.add_argument("--utility", choices=UTILITY_MODELS, help=UTILITY_HELP)
    parser.add_argument("--json", action="store_true", help="print the outcome as JSON")
    return parser.parse_args(argv)


def printable(text: str) -> str:
    """The text with every control character written out, so that none reaches the terminal."""
    return _UNPRINTABLE.sub(_escape_unprintable, text)


def _escape_unprintable(match: re.Match) -> str:
    character = match.group()
    if character in _NAMED_CONTROLS:
        return _NAMED_CONTROLS[character]
    code = ord(character)
    if 0xDC80 <= code <= 0xDCFF:  # a byte of a file name that is not UTF-8
        return f"\\x{code - 0xDC00:02x}"
    return f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"


def literal(text: str, style: str = "") -> Text:
    """User data for rich, shown as it is: no markup, no control characters."""
    return Text(printable(text), style=style)


def report(message: str) -> None:
    # One line on stderr, whatever the width of the terminal, for scripts to read.
    print(f"zuvenk: {printable(message)}", file=sys.stderr, flush=True)


def is_folder(path: Path) -> bool:
    return str(path) != STDIN_PATH and path.is_dir()


def election_files(paths: list[Path]) -> list[Path]:
    files = []
    for path in paths:
        if is_folder(path):
            files.extend(sorted(path.glob("*.pb")))
        else:
            files.append(path)
    return files


def money(value: float) -> str:
    return f"{value:,.0f}" if value == int(value) else f"{value:,.2f}"


class Failure(Exception):
    """What the tool reports of a file it could not decide: one line, and the
    exit status that the run ends with."""

    def __init__(self, message: str, status: int):
        super().__init__(message)
        self.message, self.status = message, status


def load(path: Path) -> Election:
    try:
        return read_election(path)
    except PabulibError as error:
        raise Failure(str(error), EXIT_BAD_INPUT) from None
    except OSError as error:
        raise Failure(f"{source_name(path)}: {error.strerror or error}", EXIT_BAD_INPUT) from None


def decide_election(election: Election, options: argparse.Namespace) -> Outcome:
    try:
        return run_rule(election, options.rule, options.utility)
    except ValueError as error:  # a utility model that the ballots cannot give
        raise Failure(str(error), EXIT_BAD_INPUT) from None
    except RuntimeError as error:  # a tie that the tie-breaking rule cannot narrow
        raise Failure(f"{election.source}: {error}", EXIT_RULE_FAILED) from None


def decide(source: Path | Election, options: argparse.Namespace) -> Result:
    """Reads (unless given an election) and decides one election: the one path
    of single-file and folder runs, every failure returned as its Result."""
    election = None
    try:
        election = source if isinstance(source, Election) else load(source)
        return Result(election.source, decide_election(election, options), description_of(election))
    except Failure as failure:
        name = election.source if election else source_name(source)
        description = description_of(election) if election else ""
        return Result(name, description=description, error=failure.message, status=failure.status)


def description_of(election: Election) -> str:
    return election.meta.get("description", "")


def print_outcome(console: Console, outcome: Outcome, heading: str) -> None:
    console.print(literal(heading))
    table = Table()
    table.add_column("#", justify="right")
    table.add_column("project")
    table.add_column("name")
    table.add_column("cost", justify="right")
    table.add_column("supporters", justify="right")
    for rank, project in enumerate(outcome.funded, 1):
        table.add_row(str(rank), literal(project.id), literal(project.name or ""), money(project.cost),
                      str(project.supporters))
    console.print(table)
    console.print(Text(
        f"Rule {outcome.rule} ({outcome.utility_model} utilities): {len(outcome.funded)} projects funded, "
        f"{money(outcome.spent)} spent of a budget of {money(outcome.budget)} ({outcome.spent_share:.1%})."
    ))
    comparison = outcome.comparison()
    if comparison is not None:
        console.print(Text(
            f"The file records {len(comparison['recorded'])} selected projects; "
            f"{comparison['agree']} of them are funded here."
        ))
        if comparison["computed_only"]:
            console.print(literal(f"  Funded here only: {', '.join(comparison['computed_only'])}"))
        if comparison["recorded_only"]:
            console.print(literal(f"  Recorded only: {', '.join(comparison['recorded_only'])}"))


def show_one(console: Console, result: Result, options: argparse.Namespace) -> int:
    if result.outcome is None:
        report(result.error)
        return result.status
    if options.json:
        print(json.dumps(result.outcome.as_json(), indent=2))
    else:
        heading = f"{result.name}: {result.description}" if result.description else result.name
        print_outcome(console, result.outcome, heading)
    return 0


def decide_all(files: list[Path], options: argparse.Namespace) -> list[Result]:
    results = []
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=options.json or not err.is_terminal) as progress:
        task = progress.add_task("Deciding elections", total=len(files))
        for path in files:
            progress.update(task, description=escape(printable(source_name(path))))
            results.append(decide(path, options))  # a failing file never stops the others
            progress.advance(task)
    return results


def print_summary(console: Console, results: list[Result], rule: str) -> None:
    table = Table(title=f"Rule {rule}: {len(results)} elections", title_justify="left")
    for column, justify in (("file", "left"), ("funded", "right"), ("spent", "right"), ("budget", "right"),
                            ("spent share", "right"), ("recorded selection", "left")):
        table.add_column(column, justify=justify)
    for result in results:
        outcome = result.outcome
        if outcome is None:
            table.add_row(literal(result.name), "", "", "", "", literal(result.error, style="red"))
            continue
        comparison = outcome.comparison()
        agreement = "" if comparison is None else f"{comparison['agree']} of {len(comparison['recorded'])} funded"
        table.add_row(literal(result.name), str(len(outcome.funded)), money(outcome.spent), money(outcome.budget),
                      f"{outcome.spent_share:.1%}", agreement)
    console.print(table)


def run_many(console: Console, files: list[Path], options: argparse.Namespace) -> int:
    results = decide_all(files, options)
    if options.json:
        rows = [r.outcome.as_json() if r.outcome else {"file": r.name, "error": r.error} for r in results]
        print(json.dumps(rows, indent=2))
    else:
        print_summary(console, results, options.rule)
    return max((r.status for r in results), default=0)


def run(options: argparse.Namespace) -> int:
    console = Output()
    if not options.paths:
        return show_one(console, decide(example_election(), options), options)
    files = election_files(options.paths)
    if not files:
        report("no .pb files found")
        return EXIT_BAD_INPUT
    if len(files) == 1 and not any(is_folder(p) for p in options.paths):
        return show_one(console, decide(files[0], options), options)
    return run_many(console, files, options)


def main(argv: list[str] | None = None) -> int:
    try:
        status = run(parse_arguments(argv))
        sys.stdout.flush()  # so that a reader gone away shows here, not at exit
        return status
    except BrokenPipeError:
        discard_output()
        return EXIT_BROKEN_PIPE
    except KeyboardInterrupt:
        # The engine stops at its next check, within a fraction of a second.
        report("interrupted")
        return EXIT_INTERRUPTED


def discard_output() -> None:
    # What is still buffered for the closed pipe goes to devnull when Python exits.
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
    except (OSError, ValueError):  # stdout is no file (captured in a test)
        pass
