"""A progress bar on standard error for the tool's long computations: shown
once the work has taken a second, and only on a terminal, so that pipes,
scripts and tests read no bar."""

from __future__ import annotations

import sys
import time
from collections.abc import Callable

SHOWN_AFTER = 1.0  # seconds


def progress_bar(description: str) -> Callable[[int, int], None]:
    """A callback for (done, total) that draws the bar, and removes it when done reaches total."""
    started = time.monotonic()
    bar = None

    def advance(done: int, total: int) -> None:
        nonlocal bar
        if bar is None:
            if not sys.stderr.isatty() or time.monotonic() - started < SHOWN_AFTER or done >= total:
                return
            from rich.console import Console
            from rich.progress import BarColumn, MofNCompleteColumn, Progress, TextColumn, TimeRemainingColumn

            bar = Progress(
                TextColumn(description), BarColumn(), MofNCompleteColumn(), TimeRemainingColumn(),
                console=Console(stderr=True), transient=True,
            )  # fmt: skip
            bar.start()
            bar.add_task(description, total=total)
        bar.update(bar.task_ids[0], completed=done, total=total)
        if done >= total:
            bar.stop()

    return advance
