"""`zuvenk study`: its options, its run (the files, the cluster, a progress
bar over its tasks) and its table on the terminal. Dask and pyarrow are
loaded only when a study runs, never by the tool's other commands."""

from __future__ import annotations

import argparse
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import TYPE_CHECKING

from rich.console import Console
from rich.progress import Progress
from rich.table import Table

from ..errors import BadInput, UnknownChoice
from ..i18n import counted, whole
from ..rules import RULE_NAMES, TIE_RULES, rule_named
from ._folder import Skipped, election_files
from ._terminal_text import Output, literal, print_error, printable

if TYPE_CHECKING:  # the study's records; its modules load Dask and pyarrow
    from ..study import RuleSummary, StudyPlan

STUDY = "study"
DEFAULT_RULES = "add1,greedy"
DEFAULT_SAMPLES = 1000
DEFAULT_SEED = 0
DEFAULT_SAMPLES_PER_TASK = 20

STUDY_DOC = f"""zuvenk study: how stable outcomes are, on bootstrap resamples of the voters.

Decides every election again on --samples resamples of its voters (as many
ballots as it has, each drawn with replacement), by each rule of --rules, on
a Dask cluster: a local one on every core unless --scheduler names one. A
resample depends only on the seed, the file's bytes and the sample's number,
so a study is the same on any cluster; every rule decides the same resamples.

Prints, per election and rule, the samples decided and the mean Jaccard
similarity of their outcomes to the real vote's; -o writes every sample's
outcome (Parquet), and the summary beside it (NAME.summary.parquet): how
often each project is funded, and the mean Jaccard similarity.
Rules: {", ".join(RULE_NAMES)}.
"""


def study_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=f"zuvenk {STUDY}", description=STUDY_DOC, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("paths", nargs="+", type=Path, metavar="FILE_OR_FOLDER", help=".pb files, or folders of them")
    parser.add_argument(
        "--rules", type=rule_list, default=rule_list(DEFAULT_RULES), metavar="RULE,...",
        help=f"the rules that decide each sample, separated by commas (default: {DEFAULT_RULES})",
    )  # fmt: skip
    parser.add_argument(
        "--samples", type=count, default=DEFAULT_SAMPLES, metavar="N",
        help=f"resamples of each election's voters (default: {DEFAULT_SAMPLES:,})",
    )  # fmt: skip
    parser.add_argument(
        "--seed", type=seed, default=DEFAULT_SEED, metavar="S",
        help=f"a non-negative whole number that, with each file's bytes and the sample's number, fixes the "
        f"resamples (default: {DEFAULT_SEED})",
    )  # fmt: skip
    parser.add_argument(
        "-o", "--output", type=Path, metavar="RESULTS.parquet",
        help="write a row per election, rule and sample there, and the summary in RESULTS.summary.parquet",
    )  # fmt: skip
    parser.add_argument(
        "--scheduler", metavar="ADDRESS",
        help="the address of an existing Dask cluster's scheduler (tcp://HOST:8786), whose workers have zuvenk "
        "installed; default: a local cluster",
    )  # fmt: skip
    parser.add_argument(
        "--workers", type=count, metavar="N",
        help="worker processes of the local cluster (default: one per core)",
    )  # fmt: skip
    parser.add_argument(
        "--samples-per-task", type=count, default=DEFAULT_SAMPLES_PER_TASK, metavar="N",
        help=f"samples one task decides, by every rule (default: {DEFAULT_SAMPLES_PER_TASK}): "
        "fewer tasks cost the scheduler less, more balance the workers better",
    )  # fmt: skip
    parser.add_argument("--ties", choices=TIE_RULES, default="rule", help="as for zuvenk (zuvenk --help)")
    parser.add_argument("--json", action="store_true", help="print the summary as JSON")
    parser.set_defaults(command=STUDY)
    return parser


def rule_list(text: str) -> tuple[str, ...]:
    names = tuple(dict.fromkeys(name.strip() for name in text.split(",") if name.strip()))
    if not names:
        raise argparse.ArgumentTypeError("no rule named")
    for name in names:
        try:
            rule_named(name)
        except UnknownChoice as error:
            raise argparse.ArgumentTypeError(f"{error}; the rules are {', '.join(RULE_NAMES)}") from None
    return names


def count(text: str) -> int:
    number = int(text)
    if number < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return number


def seed(text: str) -> int:
    number = int(text)
    if number < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return number


def run_study(options: argparse.Namespace) -> int:
    """Runs a study as the options ask; Dask and pyarrow are loaded only now."""
    from ..study import (
        Facts,
        StudyPlan,
        dask_client,
        study_on_cluster,
        summaries,
        summary_json,
        summary_path,
        write_tables,
    )

    entries = election_files(options.paths)
    if not entries:
        print_error("no .pb files found")
        return BadInput.exit_status
    plan = StudyPlan(options.rules, options.samples, options.seed, options.ties, options.samples_per_task)
    files = [entry for entry in entries if isinstance(entry, Path)]
    err = Console(stderr=True)
    with Progress(console=err, transient=True, disable=options.json or not err.is_terminal) as progress:

        def bar(total: int) -> Callable[[], None]:
            task = progress.add_task("Deciding samples", total=total)
            return lambda: progress.advance(task)

        try:
            with dask_client(options.scheduler, options.workers) as client:
                found, rows = study_on_cluster(client, files, plan, bar)
        except OSError as error:  # the scheduler named cannot be reached
            print_error(f"the Dask cluster at {options.scheduler}: {error}")
            return BadInput.exit_status
    by_path = iter(found)
    all_facts = [
        Facts(entry.result().name, error=entry.result().error, status=entry.result().status)
        if isinstance(entry, Skipped)
        else next(by_path)
        for entry in entries
    ]
    results = summaries(all_facts, rows, plan)
    if options.output:
        write_tables(options.output, rows, results, plan)
    if options.json:
        print(summary_json(results))
    else:
        console = Output()
        print_summaries(console, results, plan)
        if options.output:
            console.print(printable(f"Wrote {options.output} and {summary_path(options.output)}."), markup=False)
    statuses = [about.status for about in all_facts] + [s.vote.status for s in results]
    return max(statuses, default=0)


def print_summaries(console: Console, summaries: Sequence[RuleSummary], plan: StudyPlan) -> None:
    """Per election and rule: the samples decided, the mean Jaccard similarity
    of their outcomes to the real vote's, how many projects the vote funds,
    and how many of these every sample funds too."""
    table = Table(
        title=f"{counted(plan.samples, 'bootstrap sample', 'bootstrap samples')} of the voters, seed {plan.seed}",
        title_justify="left",
    )
    for column, justify in (
        ("election", "left"), ("rule", "left"), ("samples", "right"), ("Jaccard", "right"),
        ("vote funds", "right"), ("in every sample", "right"), ("problem", "left"),
    ):  # fmt: skip
        table.add_column(column, justify=justify)  # type: ignore[arg-type]  # "left" or "right"
    for s in summaries:
        vote = s.vote.funded or ()
        always = sum(1 for p, share in s.funded_share if share == 1.0 and p in vote) if s.samples else 0
        decided = whole(s.samples) if not s.failed else f"{whole(s.samples)} of {whole(s.samples + s.failed)}"
        problem = s.vote.error or (f"{counted(s.failed, 'sample', 'samples')} without an outcome" if s.failed else "")
        table.add_row(
            literal(s.election), literal(s.rule), decided,
            "" if s.mean_jaccard is None else f"{s.mean_jaccard:.3f}",
            "" if s.vote.funded is None else whole(len(vote)), str(always) if s.vote.funded else "",
            literal(problem, style="red"),
        )  # fmt: skip
    console.print(table)
