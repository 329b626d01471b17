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
from concurrent.futures import ProcessPoolExecutor, as_completed
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path
from typing import TypeVar

from rich.console import Console
from rich.markup import escape
from rich.progress import Progress
from rich.table import Table
from rich.text import Text

from .arguments import UTILITY_MODELS
from .comparison import Comparison, compare
from .example import example_election
from .explanation import (REASON_TEXT, Explanation, FundedMargin, NotFunded, Round, RunSummary, VoterSummary,
                          closest_first, explain)
from ._engine import UnresolvedTie
from .greedy import GREEDY
from .outcome import EQUAL_SHARES_RULES, RULES, TIE_RULES, DecidedTie, Outcome, run_rule
from .pabulib import POINT_BALLOTS, STDIN_PATH, VOTE_TYPES, Election, PabulibError, Project, read_election, source_name
from .report import ReportData, render_html, report_of
from .scheduling import expected_work

EXIT_BAD_INPUT = 2
EXIT_RULE_FAILED = 1
EXIT_BROKEN_PIPE = 141  # as a shell reports a process that SIGPIPE ended
EXIT_INTERRUPTED = 130  # as a shell reports a process that SIGINT ended

Answer = TypeVar("Answer")

def listing(words: tuple[str, ...] | list[str]) -> str:
    *most, last = words
    return f"{', '.join(most)} and {last}" if most else last


EXPLAIN_DOC = """zuvenk explain: why the rule funds what it funds in one election.

Prints the run whose outcome the rule returns (add1: the raised budget it was
decided with), its rounds in funding order with each project's price per unit
of utility, the projects not funded with the reason, the shortfall and the
cost at which the same run would have funded them (closest first), the
highest cost at which each funded project would still have been funded, and
what the voters spent. With no file named, it explains the built-in example.
"""

COMPARE_DOC = """zuvenk compare: the Method of Equal Shares beside the usual method.

Puts side by side, for one election, the rule's outcome, the usual method
(greedy: the projects with the most votes first, each funded while it fits in
what is left of the budget) and the selection the file records, when it has
one: projects funded, money spent and its share of the budget, the share of
voters with a funded project they voted for, the funded projects and the money
of them that a voter voted for on average, and the projects only one method
funds. With no file named, it compares the built-in example.
"""

REPORT_DOC = """zuvenk report: a results report to publish, as one HTML file.

Writes a self-contained page (no request to anywhere; it prints on A4) with
the election, the funded projects in funding order with the price their
supporters paid, the projects not funded with the reason and the cost they
would have needed, the comparison of zuvenk compare, and charts of how each
method splits the budget and of what the voters spent. With no file named, it
reports on the built-in example.
"""

SUBCOMMANDS_EPILOG = """subcommands (each must come first; a file of that name is given as ./NAME):
  zuvenk explain [FILE] [--rule ...] [--utility ...] [--json]
                        why the rule funds what it funds in one election
                        (zuvenk explain --help)
  zuvenk compare [FILE] [--rule ...] [--utility ...] [--json]
                        the Method of Equal Shares beside the usual method and
                        the recorded selection (zuvenk compare --help)
  zuvenk report [FILE] -o REPORT.html [--rule ...] [--utility ...]
                        a results report to publish (zuvenk report --help)
"""

TIES_HELP = (
    "rule (default): a tie that the tie-breaking rule cannot narrow fails the election, as the Method of Equal "
    "Shares specifies; listed: the tied project listed first in the file's PROJECTS section is funded and the "
    "run goes on, each such tie being reported. listed is an addition to the rules: election regulations "
    "usually name their own tie rule, and the order of the project list is one they can refer to"
)
EQUAL_SHARES_HELP = ("the Method of Equal Shares: add1: completed by add-one (default); utils: with utilities; "
                     "approval: every supporter counts once")
RULE_HELP = (f"{EQUAL_SHARES_HELP}; {GREEDY}: the usual method, the most votes first (supporters; the points of "
             "cumulative and scoring ballots), each project funded while it fits in what is left of the budget, "
             "equal votes by lower cost, then by the order of the file")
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
class Explained:
    """An explanation with the election's projects, whose names and costs the tables show."""

    source: str
    explanation: Explanation
    projects: dict[str, Project]

    def as_json(self) -> dict:
        return {"file": self.source, **self.explanation.as_json()}


@dataclass(frozen=True)
class Result:
    name: str  # of the file, as shown
    answer: Outcome | Explained | Comparison | ReportData | None = None
    description: str = ""
    error: str | None = None
    status: int = 0


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] and argv[0] in SUBCOMMAND_PARSERS:
        return SUBCOMMAND_PARSERS[argv[0]]().parse_args(argv[1:])
    return decide_parser().parse_args(argv)


def decide_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="zuvenk", description=__doc__, epilog=SUBCOMMANDS_EPILOG,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", type=Path, metavar="FILE_OR_FOLDER",
                        help=".pb files, or folders of them; - reads standard input")
    add_rule_options(parser, json_help="print the outcome as JSON")
    parser.add_argument("--jobs", type=positive_count, metavar="N",
                        help="elections decided at once, each in a process of its own (several files or "
                             "a folder); default: the number of cores")
    parser.set_defaults(command="decide")
    return parser


def positive_count(text: str) -> int:
    count = int(text)
    if count < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return count


def one_election_parser(command: str, description: str, json_help: str | None) -> argparse.ArgumentParser:
    """A subcommand on one election, of the Method of Equal Shares (greedy is
    not offered: explanations and comparisons are of the Method of Equal Shares)."""
    parser = argparse.ArgumentParser(prog=f"zuvenk {command}", description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path", nargs="?", type=Path, metavar="FILE",
                        help="a .pb file; - reads standard input; none: the built-in example")
    add_rule_options(parser, json_help=json_help, rules=EQUAL_SHARES_RULES)
    parser.set_defaults(command=command)
    return parser


def explain_parser() -> argparse.ArgumentParser:
    return one_election_parser("explain", EXPLAIN_DOC, "print the explanation as JSON")


def compare_parser() -> argparse.ArgumentParser:
    return one_election_parser("compare", COMPARE_DOC, "print the comparison as JSON")


def report_parser() -> argparse.ArgumentParser:
    parser = one_election_parser("report", REPORT_DOC, None)
    parser.add_argument("-o", "--output", type=Path, required=True, metavar="REPORT.html",
                        help="the HTML file to write")
    return parser


# Subcommands, each named first on the command line.
SUBCOMMAND_PARSERS = {"explain": explain_parser, "compare": compare_parser, "report": report_parser}


def add_rule_options(parser: argparse.ArgumentParser, json_help: str | None,
                     rules: tuple[str, ...] = RULES) -> None:
    parser.add_argument("--rule", choices=rules, default="add1",
                        help=RULE_HELP if GREEDY in rules else EQUAL_SHARES_HELP)
    parser.add_argument("--ties", choices=TIE_RULES, default="rule", help=TIES_HELP)
    parser.add_argument("--utility", choices=UTILITY_MODELS, help=UTILITY_HELP)
    if json_help:
        parser.add_argument("--json", action="store_true", help=json_help)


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
    return applying_the_rule(election, options,
                             lambda: run_rule(election, options.rule, options.utility, options.ties))


def explain_election(election: Election, options: argparse.Namespace) -> Explained:
    explanation = applying_the_rule(election, options,
                                    lambda: explain(election, options.rule, options.utility, options.ties))
    return Explained(election.source, explanation, {p.id: p for p in election.projects})


def compare_election(election: Election, options: argparse.Namespace) -> Comparison:
    return applying_the_rule(election, options,
                             lambda: compare(election, options.rule, options.utility, options.ties))


def report_election(election: Election, options: argparse.Namespace) -> ReportData:
    return applying_the_rule(election, options,
                             lambda: report_of(election, options.rule, options.utility, options.ties))


def applying_the_rule(election: Election, options: argparse.Namespace, apply: Callable[[], Answer]) -> Answer:
    """What apply returns, with the rule's failures as the tool reports them."""
    try:
        return apply()
    except ValueError as error:  # a utility model that the ballots cannot give
        raise Failure(str(error), EXIT_BAD_INPUT) from None
    except UnresolvedTie as tie:
        raise Failure(unresolved_tie_message(election.source, tie, options.rule), EXIT_RULE_FAILED) from None
    except RuntimeError as error:
        raise Failure(f"{election.source}: {error}", EXIT_RULE_FAILED) from None


def unresolved_tie_message(source: str, tie: UnresolvedTie, rule: str) -> str:
    run = f" of the run with a budget of {money(tie.run_budget)}" if rule == "add1" else ""
    return (f"{source}: unresolved tie between projects {', '.join(tie.projects)} in round {tie.round}{run}: "
            "the tie-breaking rule cannot narrow it; decide it as the election's regulation says, or with "
            "--ties listed, which funds the tied project listed first in the file")


def ties_lines(ties: tuple[DecidedTie, ...]) -> list[str]:
    return [f"Round {tie.round}: tie between {', '.join(tie.tied)} decided for {tie.chosen}, listed first."
            for tie in ties]


def decide(source: Path | Election, options: argparse.Namespace,
           compute: Callable[[Election, argparse.Namespace], Outcome | Explained | Comparison | ReportData]
           = decide_election) -> Result:
    """Reads (unless given an election) and decides, explains, compares or
    reports on one election: the one path of single-file, folder and
    subcommand runs, every failure returned as its Result."""
    election = None
    try:
        election = source if isinstance(source, Election) else load(source)
        return Result(election.source, compute(election, options), description_of(election))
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
        f"Rule {rule_words(outcome.rule, outcome.utility_model)}: {len(outcome.funded)} projects funded, "
        f"{money(outcome.spent)} spent of a budget of {money(outcome.budget)} ({outcome.spent_share:.1%})."
    ))
    for line in ties_lines(outcome.ties):
        console.print(literal(line))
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


def rule_words(rule: str, utility: str) -> str:
    if rule == GREEDY:
        return f"{GREEDY} (votes: {'points' if utility == 'points' else 'supporters'})"
    return f"{rule} ({utility} utilities)"


def print_comparison(console: Console, comparison: Comparison, heading: str) -> None:
    console.print(literal(heading))
    table = titled_table(
        f"Budget {money(comparison.budget)}, {comparison.voters:,} voters; the Method of Equal Shares by rule "
        f"{comparison.rule} ({comparison.utility} utilities)",
        (("", "left"), *((comparison.label(m), "right") for m in comparison.methods)))
    for label, shown in COMPARISON_ROWS:
        table.add_row(label, *(shown(m) for m in comparison.methods))
    console.print(table)
    for method in comparison.methods:
        only = ", ".join(method.only_here) or "none"
        console.print(literal(f"Funded by {comparison.label(method)} only: {only}"))
    for line in ties_lines(comparison.ties):
        console.print(literal(line))


# The rows of the comparison: what each shows of a method's figures.
COMPARISON_ROWS = (
    ("projects funded", lambda m: str(len(m.funded))),
    ("money spent", lambda m: money(m.spent)),
    ("share of the budget", lambda m: f"{m.spent_share:.1%}"),
    ("voters with a funded project they voted for", lambda m: f"{m.voters_with_funded_project:.1%}"),
    ("funded projects a voter voted for, on average", lambda m: f"{m.funded_per_voter:,.2f}"),
    ("money of them, on average", lambda m: money(round(m.money_per_voter))),
)


def print_explanation(console: Console, explained: Explained, heading: str) -> None:
    explanation, projects = explained.explanation, explained.projects
    console.print(literal(heading))
    console.print(Text(run_line(explanation.run)))
    console.print(rounds_table(explanation.rounds, projects))
    if explanation.not_funded:
        console.print(not_funded_table(explanation.not_funded, projects))
    if explanation.funded_margin:
        console.print(margins_table(explanation.funded_margin, projects))
    console.print(Text(voters_line(explanation.voters)))
    for line in ties_lines(explanation.ties):
        console.print(literal(line))


def run_line(run: RunSummary) -> str:
    rule = f"Rule {run.rule} ({run.utility} utilities), budget {money(run.budget)}; explained run:"
    if run.raises:
        return (f"{rule} {run.raises:,} raises of one unit per voter, a budget of {money(run.run_budget)}, "
                f"{money(run.share)} per voter.")
    return f"{rule} that budget, {money(run.share)} per voter."


def titled_table(title: str, columns: tuple[tuple[str, str], ...]) -> Table:
    table = Table(title=title, title_justify="left")
    for column, justify in columns:
        table.add_column(column, justify=justify)
    return table


def rounds_table(rounds: tuple[Round, ...], projects: dict[str, Project]) -> Table:
    table = titled_table("Rounds, in funding order", (
        ("#", "right"), ("project", "left"), ("name", "left"), ("cost", "right"), ("price per unit", "right"),
        ("score", "right"), ("supporters", "right"), ("paid in full", "right"), ("capped", "right"),
        ("paid", "right"),
    ))
    for number, step in enumerate(rounds, 1):
        table.add_row(str(number), literal(step.project), project_name(projects, step.project), money(step.cost),
                      figure(step.price), f"{step.score:,.3f}", str(step.supporters), str(step.paid_in_full),
                      str(step.capped), money(step.paid))
    return table


def not_funded_table(not_funded: tuple[NotFunded, ...], projects: dict[str, Project]) -> Table:
    table = titled_table("Not funded, closest first", (
        ("project", "left"), ("name", "left"), ("cost", "right"), ("reason", "left"), ("dropped in round", "right"),
        ("shortfall", "right"), ("cost needed", "right"), ("of its cost", "right"),
    ))
    for project in closest_first(not_funded, projects):
        cost = projects[project.project].cost
        table.add_row(literal(project.project), project_name(projects, project.project), money(cost),
                      REASON_TEXT.get(project.reason, project.reason), optional(project.dropped_in_round, str),
                      optional(project.shortfall, money), optional(project.cost_needed, money),
                      optional(project.cost_needed, lambda needed: f"{needed / cost:.1%}"))
    return table


def margins_table(margins: tuple[FundedMargin, ...], projects: dict[str, Project]) -> Table:
    table = titled_table("Funded, and the highest cost at which each would still be", (
        ("project", "left"), ("name", "left"), ("cost", "right"), ("highest cost", "right"),
        ("could rise by", "right"),
    ))
    for margin in margins:
        cost = projects[margin.project].cost
        table.add_row(literal(margin.project), project_name(projects, margin.project), money(cost),
                      money(margin.highest_cost), money(margin.highest_cost - cost))
    return table


def voters_line(voters: VoterSummary) -> str:
    line = (f"{voters.count:,} voters: {voters.with_funded_project:,} support a funded project, "
            f"{voters.spent_nothing:,} spent nothing")
    if voters.count == 0:
        return line + "."
    return f"{line}; spent of their budget: least {voters.min:.1%}, median {voters.median:.1%}, most {voters.max:.1%}."


def project_name(projects: dict[str, Project], project: str) -> Text:
    return literal(projects[project].name or "")


def optional(value, shown: Callable) -> str:
    return "" if value is None else shown(value)


def figure(value: float) -> str:
    """A price: as money, or with three significant digits below 1 (prices per unit of a large utility)."""
    return money(value) if abs(value) >= 1 or value == 0 else f"{value:.3g}"


def show_one(console: Console, result: Result, options: argparse.Namespace) -> int:
    if result.answer is None:
        report(result.error)
        return result.status
    if options.json:
        print(json.dumps(result.answer.as_json(), indent=2))
        return 0
    heading = f"{result.name}: {result.description}" if result.description else result.name
    if isinstance(result.answer, Explained):
        print_explanation(console, result.answer, heading)
    elif isinstance(result.answer, Comparison):
        print_comparison(console, result.answer, heading)
    else:
        print_outcome(console, result.answer, heading)
    return 0


def write_report(result: Result, output: Path) -> int:
    """Writes the report of a Result of report_election, or reports why there is none."""
    if result.answer is None:
        report(result.error)
        return result.status
    page = render_html(result.answer)
    try:
        output.write_text(page, encoding="utf-8")
    except OSError as error:
        report(f"{output}: {error.strerror or error}")
        return EXIT_BAD_INPUT
    print(printable(f"{result.name}: report written to {output}"))
    return 0


def decide_all(files: list[Path], options: argparse.Namespace) -> list[Result]:
    """Every file decided, in the order of files; a failing file never stops the others."""
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=options.json or not err.is_terminal) as progress:
        task = progress.add_task("Deciding elections", total=len(files))

        def done(path: Path) -> None:
            progress.update(task, description=escape(printable(source_name(path))))
            progress.advance(task)

        jobs = min(options.jobs or os.cpu_count() or 1, len(files))
        if jobs <= 1:
            results = []
            for path in files:
                results.append(decide(path, options))
                done(path)
            return results
        return decide_in_processes(files, options, jobs, done)


def decide_in_processes(files: list[Path], options: argparse.Namespace, jobs: int,
                        done: Callable[[Path], None]) -> list[Result]:
    # Processes, not threads: reading a file and converting it for the engine
    # hold the interpreter lock, and they take much of a decision's time.
    results: list[Result | None] = [None] * len(files)
    pool = ProcessPoolExecutor(max_workers=jobs)
    try:
        work = [expected_work(path, options.rule) for path in files]
        order = sorted(range(len(files)), key=lambda i: -work[i])
        pending = {pool.submit(decide, files[i], options): i for i in order}
        for future in as_completed(pending):
            i = pending[future]
            results[i] = future.result()
            done(files[i])
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    return results


def print_summary(console: Console, results: list[Result], rule: str) -> None:
    table = titled_table(f"Rule {rule}: {len(results)} elections", (
        ("file", "left"), ("funded", "right"), ("spent", "right"), ("budget", "right"), ("spent share", "right"),
        ("recorded selection", "left"),
    ))
    for result in results:
        outcome = result.answer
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
        rows = [r.answer.as_json() if r.answer else {"file": r.name, "error": r.error} for r in results]
        print(json.dumps(rows, indent=2))
    else:
        print_summary(console, results, options.rule)
    return max((r.status for r in results), default=0)


def run(options: argparse.Namespace) -> int:
    console = Output()
    if options.command in ("explain", "compare", "report"):
        source = example_election() if options.path is None else options.path
        if options.command == "report":
            return write_report(decide(source, options, report_election), options.output)
        compute = explain_election if options.command == "explain" else compare_election
        return show_one(console, decide(source, options, compute), options)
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
