"""zuvenk: who a participatory budget funds under the Method of Equal Shares.

Reads elections in the Pabulib format (.pb) and prints the funded projects in
the order in which they are funded. With no file named, it runs on a small
built-in example election.
"""

from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path

from rich.console import Console
from rich.progress import Progress
from rich.table import Table

from .arguments import UTILITY_MODELS
from .example import example_election
from .outcome import RULES, Outcome, run_rule
from .pabulib import Election, PabulibError, read_election

EXIT_BAD_INPUT = 2
EXIT_RULE_FAILED = 1

RULE_HELP = "add1: equal shares completed by add-one (default); utils: equal shares with utilities; approval: every supporter counts once"


def parse_arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="zuvenk", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", type=Path, metavar="FILE_OR_FOLDER", help=".pb files, or folders of them")
    parser.add_argument("--rule", choices=RULES, default="add1", help=RULE_HELP)
    parser.add_argument(
        "--utility",
        choices=UTILITY_MODELS,
        help="what a supporter draws from a project: 1 (approval), its cost (cost) or the ballot's points "
        "(points); default: points for point ballots, approval otherwise",
    )
    parser.add_argument("--json", action="store_true", help="print the outcome as JSON")
    return parser.parse_args(argv)


def election_files(paths: list[Path]) -> list[Path]:
    files = []
    for path in paths:
        if path.is_dir():
            files.extend(sorted(path.glob("*.pb")))
        else:
            files.append(path)
    return files


def money(value: float) -> str:
    return f"{value:,.0f}" if value == int(value) else f"{value:,.2f}"


def print_outcome(console: Console, outcome: Outcome, heading: str) -> None:
    console.print(heading, highlight=False)
    table = Table()
    table.add_column("#", justify="right")
    table.add_column("project")
    table.add_column("name")
    table.add_column("cost", justify="right")
    table.add_column("supporters", justify="right")
    for rank, project in enumerate(outcome.funded, 1):
        table.add_row(str(rank), project.id, project.name or "", money(project.cost), str(project.supporters))
    console.print(table)
    share = outcome.spent / outcome.budget if outcome.budget else 0.0
    console.print(
        f"Rule {outcome.rule} ({outcome.utility_model} utilities): {len(outcome.funded)} projects funded, "
        f"{money(outcome.spent)} spent of a budget of {money(outcome.budget)} ({share:.1%})."
    )
    comparison = outcome.comparison()
    if comparison is not None:
        console.print(
            f"The file records {len(comparison['recorded'])} selected projects; "
            f"{comparison['agree']} of them are funded here."
        )
        if comparison["computed_only"]:
            console.print(f"  Funded here only: {', '.join(comparison['computed_only'])}")
        if comparison["recorded_only"]:
            console.print(f"  Recorded only: {', '.join(comparison['recorded_only'])}")


def run_one(console: Console, err: Console, election: Election, options: argparse.Namespace) -> int:
    try:
        outcome = run_rule(election, options.rule, options.utility)
    except ValueError as error:
        err.print(f"zuvenk: {error}")
        return EXIT_BAD_INPUT
    except RuntimeError as error:
        err.print(f"zuvenk: {election.source}: {error}")
        return EXIT_RULE_FAILED
    if options.json:
        print(json.dumps(outcome.as_json(), indent=2))
    else:
        description = election.meta.get("description", "")
        print_outcome(console, outcome, f"{election.source}{': ' + description if description else ''}")
    return 0


def run_many(console: Console, files: list[Path], options: argparse.Namespace) -> int:
    results: list[tuple[Path, Outcome | None, str | None, int]] = []
    with Progress(console=Console(stderr=True), transient=True, disable=options.json) as progress:
        task = progress.add_task("Deciding elections", total=len(files))
        for path in files:
            progress.update(task, description=path.name)
            try:
                results.append((path, run_rule(read_election(path), options.rule, options.utility), None, 0))
            except (PabulibError, ValueError, OSError) as error:
                results.append((path, None, str(error), EXIT_BAD_INPUT))
            except RuntimeError as error:
                results.append((path, None, f"{path.name}: {error}", EXIT_RULE_FAILED))
            progress.advance(task)

    if options.json:
        print(json.dumps([o.as_json() if o else {"file": p.name, "error": e} for p, o, e, _ in results], indent=2))
    else:
        table = Table(title=f"Rule {options.rule}: {len(files)} elections", title_justify="left")
        for column, justify in (("file", "left"), ("funded", "right"), ("spent", "right"), ("budget", "right"),
                                ("spent share", "right"), ("recorded selection", "left")):
            table.add_column(column, justify=justify)
        for path, outcome, error, _ in results:
            if outcome is None:
                table.add_row(path.name, "", "", "", "", f"[red]{error}[/red]")
                continue
            comparison = outcome.comparison()
            agreement = "" if comparison is None else f"{comparison['agree']} of {len(comparison['recorded'])} funded"
            share = outcome.spent / outcome.budget if outcome.budget else 0.0
            table.add_row(path.name, str(len(outcome.funded)), money(outcome.spent), money(outcome.budget),
                          f"{share:.1%}", agreement)
        console.print(table)
    return max((code for *_, code in results), default=0)


def main(argv: list[str] | None = None) -> int:
    options = parse_arguments(argv)
    console, err = Console(), Console(stderr=True)
    if not options.paths:
        return run_one(console, err, example_election(), options)
    files = election_files(options.paths)
    if not files:
        err.print("zuvenk: no .pb files found")
        return EXIT_BAD_INPUT
    if len(files) == 1 and not options.paths[0].is_dir():
        try:
            election = read_election(files[0])
        except (PabulibError, OSError) as error:
            err.print(f"zuvenk: {error}")
            return EXIT_BAD_INPUT
        return run_one(console, err, election, options)
    return run_many(console, files, options)
