"""What the command line asks of the tool, as typed records: read from the
parsed options once, at the top, and handed down whole (to a folder run's
worker processes too)."""

from __future__ import annotations

import argparse
from dataclasses import dataclass
from pathlib import Path

from ..explanations import FigureOptions
from ..rules import RuleOptions

DECIDE = "decide"  # the command without a subcommand: decides files or folders


@dataclass(frozen=True)
class Request:
    command: str  # DECIDE, or a subcommand's name
    rule_options: RuleOptions
    figures: FigureOptions = FigureOptions()  # explain and report
    language: str | None = None  # the report's; None: the file's META language
    json: bool = False
    jobs: int | None = None  # worker processes of a folder run; None: one per core
    paths: tuple[Path, ...] = ()  # the files and folders named; a subcommand's one file, if named
    output: Path | None = None  # the report's file

    @classmethod
    def of(cls, options: argparse.Namespace) -> Request:
        named = options.paths if options.command == DECIDE else [] if options.path is None else [options.path]
        return cls(
            command=options.command,
            rule_options=RuleOptions(
                options.rule, options.utility, options.ties, options.completion, options.fill, options.comparison
            ),
            figures=FigureOptions(getattr(options, "whole_procedure", None), getattr(options, "run_figures", None)),
            language=getattr(options, "lang", None),
            json=getattr(options, "json", False),
            jobs=getattr(options, "jobs", None),
            paths=tuple(named),
            output=getattr(options, "output", None),
        )
