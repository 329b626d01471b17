"""Where `zuvenk report` puts its page: standard output for `-`, or else a
file written whole or not at all. The page goes to a temporary file beside
the target, which replaces the target only once it is complete, so that a
full disk or a file-size limit leaves the previous report as it was."""

from __future__ import annotations

import os
import stat
import sys
import tempfile
from contextlib import suppress
from pathlib import Path

from .. import _progress
from ..errors import BadInput
from ..report import ReportData, render_html
from ._results import Result
from ._terminal_text import print_error, printable

STANDARD_OUTPUT = Path("-")


def output_problem(election_path: Path | None, output: Path) -> str | None:
    """Why the report may not go to output: it is the election's own file."""
    if output == STANDARD_OUTPUT or election_path is None or str(election_path) == "-":
        return None
    with suppress(OSError):  # either is missing: they are not one file
        if os.path.samefile(election_path, output):
            return f"{output}: is the election's own file; the report goes to another (-o REPORT.html)"
    return None


def write_report(result: Result, output: Path) -> int:
    """Writes the report of a Result of the report command, or prints why there is none."""
    if not isinstance(result.answer, ReportData):
        print_error(result.error or "")
        return result.status
    # Text that is not UTF-8 (a file name's undecodable bytes) is written out as \xNN.
    with _progress.step("drawing the report"):
        page = render_html(result.answer).encode("utf-8", "backslashreplace")
    if output == STANDARD_OUTPUT:
        sys.stdout.flush()
        sys.stdout.buffer.write(page)
        return 0
    try:
        write_whole(page, output)
    except OSError as error:
        print_error(f"{output}: {error.strerror or error}")
        return BadInput.exit_status
    print(printable(f"{result.name}: report written to {output}"))
    return 0


def write_whole(data: bytes, target: Path) -> None:
    """Writes the data to a temporary file beside target, then renames it over target."""
    descriptor, temporary = tempfile.mkstemp(prefix=f".{target.name}.", suffix=".part", dir=target.parent)
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, mode_for(target))
        os.replace(temporary, target)
    except BaseException:
        with suppress(OSError):
            os.unlink(temporary)
        raise


def mode_for(target: Path) -> int:
    """The permissions of the report it replaces, or those a new file gets (mkstemp's are the owner's alone)."""
    try:
        return stat.S_IMODE(target.stat().st_mode)
    except OSError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask
