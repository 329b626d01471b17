"""zuvenk: who a participatory budget funds under the Method of Equal Shares.

The command-line tool: reads the options (_commands.py) into a Request,
decides, explains, compares or reports on one election or a folder of them
(_folder.py), and prints the answer (_views.py). The package's errors end the run with their
exit status and one line; any other exception is a fault and shows its
traceback.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

from .. import _progress
from ..election import Election, example_election, read_election, source_name
from ..errors import BadInput, RuleFailed, UnreadableFile, UnresolvedTie, ZuvenkError
from ..processes import EXIT_TERMINATED, Terminated, sigterm_raises
from ..rules import RuleOptions
from ._commands import compute_for, parse_arguments
from ._folder import election_files, is_folder, process_all
from ._json_output import json_text
from ._report_file import output_problem, write_report
from ._request import DECIDE, Request
from ._results import Result
from ._study_command import STUDY, run_study
from ._terminal_text import Output, print_error
from ._views import folder_json, print_summary, show_one, unresolved_tie_message

EXIT_NO_FILES = UnreadableFile.exit_status
# What a command's step is called while it runs (progress on a terminal).
STEP_DESCRIPTIONS = {
    DECIDE: "deciding",
    "explain": "explaining",
    "compare": "comparing",
    "report": "computing the report on",
}
EXIT_BROKEN_PIPE = 141  # as a shell reports a process that SIGPIPE ended
EXIT_INTERRUPTED = 130  # as a shell reports a process that SIGINT ended


def main(argv: list[str] | None = None) -> int:
    try:
        with sigterm_raises():
            options = parse_arguments(argv)
            status = run_study(options) if options.command == STUDY else run(Request.of(options))
        sys.stdout.flush()  # so that a reader gone away shows here, not at exit
        return status
    except BrokenPipeError:
        discard_output()
        return EXIT_BROKEN_PIPE
    except KeyboardInterrupt:
        # The engine stops at its next check, within a fraction of a second.
        print_error("interrupted")
        return EXIT_INTERRUPTED
    except Terminated:  # a folder run's workers are stopped as on Ctrl-C
        print_error("terminated")
        return EXIT_TERMINATED


def run(request: Request) -> int:
    console = Output()
    if request.command != DECIDE:
        named = request.paths[0] if request.paths else None
        source = example_election() if named is None else named
        if request.command == "report":
            assert request.output is not None  # the report's parser requires it
            problem = output_problem(named, request.output)
            if problem:
                print_error(problem)
                return BadInput.exit_status
            return write_report(process_alone(source, request), request.output)
        return show_one(console, process_alone(source, request), request.json)
    if not request.paths:
        return show_one(console, process_alone(example_election(), request), request.json)
    files = election_files(list(request.paths))
    if not files:
        print_error("no .pb files found")
        return EXIT_NO_FILES
    if len(files) == 1 and isinstance(files[0], Path) and not any(is_folder(p) for p in request.paths):
        return show_one(console, process_alone(files[0], request), request.json)
    results = process_all(files, request, process)
    if request.json:
        print(json_text(folder_json(results)))
    else:
        print_summary(console, results, request.rule_options.rule)
    return max((r.status for r in results), default=0)


def process_alone(source: Path | Election, request: Request) -> Result:
    """One election, the only one of the run: its steps show their progress on a terminal."""
    _progress.turn_on()
    return process(source, request)


def process(source: Path | Election, request: Request) -> Result:
    """Reads (unless given an election) and decides, explains, compares or
    reports on one election, as the command asks: the one path of
    single-file, folder and subcommand runs, the package's errors returned
    as the Result's failure."""
    if isinstance(source, Election):
        election = source
    else:
        try:
            election = load(source)
        except ZuvenkError as error:
            return failed(source_name(source), "", error, request)
    try:
        with _progress.step(f"{STEP_DESCRIPTIONS.get(request.command, request.command)} {election.source}"):
            answer = compute_for(request.command)(election, request)
    except ZuvenkError as error:
        return failed(election.source, description_of(election), error, request)
    return Result(election.source, answer, description_of(election))


def failed(name: str, description: str, error: ZuvenkError, request: Request) -> Result:
    message = failure_message(error, name, request.rule_options)
    return Result(name, description=description, error=message, status=error.exit_status)


def load(path: Path) -> Election:
    try:
        return read_election(path)
    except OSError as error:
        raise UnreadableFile(f"{source_name(path)}: {error.strerror or error}") from None


def failure_message(error: ZuvenkError, source: str, options: RuleOptions) -> str:
    if isinstance(error, UnresolvedTie):
        return unresolved_tie_message(source, error, options)
    if isinstance(error, RuleFailed):
        return f"{source}: {error}"
    return str(error)


def description_of(election: Election) -> str:
    return election.meta.get("description", "")


def discard_output() -> None:
    # What is still buffered for the closed pipe goes to devnull when Python exits.
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
    except (OSError, ValueError):  # stdout is no file (captured in a test)
        pass
