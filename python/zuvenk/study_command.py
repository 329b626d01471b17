"""`zuvenk study`: its options, and the run that reads them. Dask and pyarrow
are loaded only when a study runs, never by the tool's other commands."""

from __future__ import annotations

import argparse
from pathlib import Path

from .errors import UnknownChoice
from .outcome import TIE_RULES
from .rules import RULE_NAMES, rule_named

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
    from .study_run import study_command

    return study_command(options)
