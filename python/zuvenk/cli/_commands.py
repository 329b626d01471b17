"""The tool's commands: the table of subcommands, each with its parser, its
help and what it computes for one election."""

from __future__ import annotations

import argparse
import sys
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

from .._progress import ProgressCallback, counting_bar
from ..comparison import Comparison, comparison_of
from ..election import POINT_BALLOTS, VOTE_TYPES, Election
from ..explanations import explanation_of
from ..processes import JOBS_PER_CORE
from ..report import ReportData, report_data
from ..rules import (
    COMPARISON_HELP,
    COMPLETIONS,
    DEFAULT_RULE,
    FILL_HELP,
    OFFERED_TO_EXPLAIN,
    RULE_NAMES,
    TABLE,
    TIE_RULES,
    USUAL_METHOD,
    UTILITY_EFFECTS,
    UTILITY_MEANINGS,
    UTILITY_MODELS,
    Outcome,
    Rule,
    rules_help,
    run_rule,
)
from ._explain_options import add_explain_options, add_report_options
from ._request import DECIDE, Request
from ._results import Answer, Explained
from ._study_command import STUDY, study_parser

DECIDE_DOC = """zuvenk: who a participatory budget funds under the Method of Equal Shares.

Reads elections in the Pabulib format (.pb) and prints the funded projects in
the order in which they are funded. With no file named, it runs on a small
built-in example election; a file named - is read from standard input.
"""

# The rule whose explained run is at a raised budget, as the help names it.
_RAISING = next(rule.name for rule in TABLE if rule.work_grows_with_budget_per_voter)

EXPLAIN_DOC = f"""zuvenk explain: why the rule funds what it funds in one election.

Prints the run whose outcome the rule returns ({_RAISING}: the raised budget it was
decided with), its rounds in funding order with each project's price per unit
of utility, the projects not funded with the reason, the shortfall and the
cost at which the same run would have funded them (closest first), the
highest cost at which each funded project would still have been funded, and
what the voters spent. With no file named, it explains the built-in example.
"""

COMPARE_DOC = f"""zuvenk compare: the Method of Equal Shares beside the usual method.

Puts side by side, for one election, the rule's outcome, the usual method
({USUAL_METHOD.name}: the projects with the most votes first, each funded while it fits in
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
  zuvenk study FILE_OR_FOLDER... [--rules add1,greedy] [--samples N] [-o RESULTS.parquet]
                        how stable outcomes are on resamples of the voters, on
                        a Dask cluster (zuvenk study --help)
"""

TIES_HELP = (
    "rule (default): a tie that the tie-breaking rule cannot narrow fails the election, as the Method of Equal "
    "Shares specifies; listed: the tied project listed first in the file's PROJECTS section is funded and the "
    "run goes on, each such tie being reported. listed is an addition to the rules: election regulations "
    "usually name their own tie rule, and the order of the project list is one they can refer to"
)


def listing(words: tuple[str, ...] | list[str]) -> str:
    *most, last = words
    return f"{', '.join(most)} and {last}" if most else last


UTILITY_HELP = (
    "what a supporter draws from a project it votes for: "
    + "; ".join(f"{model}: {UTILITY_MEANINGS[model]}, so {UTILITY_EFFECTS[model]}" for model in UTILITY_MODELS)
    + "; an entry of 0 points is no support; an ordinal ballot supports every project it ranks, and its points "
    "are Borda scores: one more than the number of projects ranked below, so the last ranked gets 1; "
    f"default: points for {listing(POINT_BALLOTS)} ballots, "
    f"cost for {listing([t for t in VOTE_TYPES if t not in POINT_BALLOTS])} ballots; "
    "the usual method (greedy rules) counts votes and takes no utility model"
)
COMPLETION_HELP = "what completes a run of the Method of Equal Shares, in place of the rule's own: " + "; ".join(
    f"{completion.name}: {completion.help}" for completion in COMPLETIONS
)


def decide_election(election: Election, request: Request) -> Outcome:
    return run_rule(election, request.rule_options)


def explain_election(election: Election, request: Request) -> Explained:
    explanation = explanation_of(election, request.rule_options, request.figures, searches_bar())
    return Explained(election.source, explanation, {p.id: p for p in election.projects})


def compare_election(election: Election, request: Request) -> Comparison:
    return comparison_of(election, request.rule_options)


def report_election(election: Election, request: Request) -> ReportData:
    return report_data(election, request.rule_options, request.figures, request.language, searches_bar())


def searches_bar() -> ProgressCallback:
    return counting_bar("deciding again for the whole procedure's figures")


def add_output_file(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "-o", "--output", type=Path, required=True, metavar="REPORT.html", help="the HTML file to write"
    )
    add_report_options(parser)


@dataclass(frozen=True)
class Subcommand:
    """A command on one election, named first on the command line. It offers
    the rules with explanations: explanations and comparisons are of the
    Method of Equal Shares."""

    name: str
    description: str
    json_help: str | None  # None: no --json
    compute: Callable[[Election, Request], Answer]
    more_options: Callable[[argparse.ArgumentParser], None] | None = None

    def parser(self) -> argparse.ArgumentParser:
        parser = argparse.ArgumentParser(
            prog=f"zuvenk {self.name}",
            description=self.description,
            formatter_class=argparse.RawDescriptionHelpFormatter,
        )
        parser.add_argument(
            "path", nargs="?", type=Path, metavar="FILE",
            help="a .pb file; - reads standard input; none: the built-in example",
        )  # fmt: skip
        add_rule_options(parser, json_help=self.json_help, rules=OFFERED_TO_EXPLAIN)
        if self.more_options:
            self.more_options(parser)
        parser.set_defaults(command=self.name)
        return parser


SUBCOMMANDS = {
    command.name: command
    for command in (
        Subcommand(
            "explain", EXPLAIN_DOC, "print the explanation as JSON", explain_election, more_options=add_explain_options
        ),
        Subcommand("compare", COMPARE_DOC, "print the comparison as JSON", compare_election),
        Subcommand("report", REPORT_DOC, None, report_election, more_options=add_output_file),
    )
}


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] and argv[0] in SUBCOMMANDS:
        return SUBCOMMANDS[argv[0]].parser().parse_args(argv[1:])
    if argv[:1] == [STUDY]:  # a study of many elections, with a run of its own (_study_command.py)
        return study_parser().parse_args(argv[1:])
    return decide_parser().parse_args(argv)


def decide_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="zuvenk",
        description=DECIDE_DOC,
        epilog=SUBCOMMANDS_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument(
        "paths", nargs="*", type=Path, metavar="FILE_OR_FOLDER",
        help=".pb files, or folders of them; - reads standard input",
    )  # fmt: skip
    add_rule_options(parser, json_help="print the outcome as JSON")
    parser.add_argument(
        "--jobs", type=positive_count, metavar="N",
        help="elections decided at once, each in a process of its own (several files or a folder); "
        f"default: the number of cores; never more than the files, nor than {JOBS_PER_CORE} per core",
    )  # fmt: skip
    parser.set_defaults(command=DECIDE)
    return parser


def compute_for(command: str) -> Callable[[Election, Request], Answer]:
    """What a command computes for one election."""
    return SUBCOMMANDS[command].compute if command in SUBCOMMANDS else decide_election


def positive_count(text: str) -> int:
    count = int(text)
    if count < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return count


def add_rule_options(parser: argparse.ArgumentParser, json_help: str | None, rules: tuple[Rule, ...] = TABLE) -> None:
    offered_names = [name for name in RULE_NAMES if any(name == r.name or name in r.aliases for r in rules)]
    parser.add_argument("--rule", choices=offered_names, default=DEFAULT_RULE, help=rules_help(rules))
    parser.add_argument("--ties", choices=TIE_RULES, default="rule", help=TIES_HELP)
    offered = dict.fromkeys(model for rule in rules for model in rule.utility_models)
    parser.add_argument("--utility", choices=[m for m in UTILITY_MODELS if m in offered], help=UTILITY_HELP)
    parser.add_argument("--completion", choices=[c.name for c in COMPLETIONS], help=COMPLETION_HELP)
    parser.add_argument("--fill", action="store_true", help=FILL_HELP)
    parser.add_argument("--comparison", action="store_true", help=COMPARISON_HELP)
    if json_help:
        parser.add_argument("--json", action="store_true", help=json_help)
