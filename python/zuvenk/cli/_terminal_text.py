"""Text for the terminal: user data shown literally and safely (never read
as markup, control characters written out), the console of standard
output, and the tool's one-line messages on standard error."""

from __future__ import annotations

import re
import sys

from rich.console import Console
from rich.text import Text

# Terminal controls (C0, DEL, C1) and lone surrogates, which a file name may carry.
_UNPRINTABLE = re.compile("[\x00-\x1f\x7f-\x9f\ud800-\udfff]")
_NAMED_CONTROLS = {"\t": "\\t", "\n": "\\n", "\r": "\\r"}


class Output(Console):
    """The console of standard output, which ends the run on a closed pipe as print() does."""

    def on_broken_pipe(self) -> None:
        # Rich would exit with status 1 itself, the status of a rule that failed.
        self.quiet = True
        raise BrokenPipeError


def printable(text: str) -> str:
    """The text with every control character written out, so that none reaches the terminal."""
    return _UNPRINTABLE.sub(_escape_unprintable, text)


def _escape_unprintable(match: re.Match[str]) -> str:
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


def print_error(message: str) -> None:
    # One line on stderr, whatever the width of the terminal, for scripts to read.
    print(f"zuvenk: {printable(message)}", file=sys.stderr, flush=True)
