"""The options of explain and report about the whole procedure's figures and
the explained run's, and the report's language."""

from __future__ import annotations

import argparse

from ..i18n import LANGUAGES

WHOLE_PROCEDURE_HELP = (
    "the figures about the whole procedure (the cost at which a project would have won, the supporters it "
    "needed, the highest cost a funded project could have had), each found by deciding the election again: "
    "--whole-procedure computes them whatever the election's size, --no-whole-procedure never; by default they "
    "are computed unless the election is too large for them"
)
RUN_FIGURES_HELP = (
    "the figures about the explained run alone (the cost at which that run would fund a project, the highest "
    "cost at which it still funds one), a few runs of the rule for each project: --run-figures computes them "
    "whatever the election's size, --no-run-figures never; by default they are computed unless the election "
    "is too large for them"
)
LANG_HELP = (
    f"the report's language, one of {', '.join(LANGUAGES)}; default: the file's META language when it is one of "
    "them, else en"
)


def add_explain_options(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--whole-procedure", action=argparse.BooleanOptionalAction, help=WHOLE_PROCEDURE_HELP)
    parser.add_argument("--run-figures", action=argparse.BooleanOptionalAction, help=RUN_FIGURES_HELP)


def add_report_options(parser: argparse.ArgumentParser) -> None:
    add_explain_options(parser)
    parser.add_argument("--lang", choices=LANGUAGES, help=LANG_HELP)
