"""Progress of long work on standard error: the steps of one run (reading,
conversion, deciding, comparing, the report), and bars that count work done
(the whole procedure's searches).

Only the tool turns steps on, and only when standard error is a terminal; a
step shows once it has taken a second, and leaves nothing behind when it
ends. A counting bar likewise shows only on a terminal, once its work has
taken a second. The package's code marks its steps with `step()` and `advance()`,
which cost a function call when progress is off, and rich is imported only
when a step shows: importing zuvenk never loads it."""

from __future__ import annotations

import sys
import threading
import time
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from typing import Any

SHOWN_AFTER = 1.0  # seconds: quicker steps never show

# Work done and work in all (searches, samples), as a counting bar is told of it.
ProgressCallback = Callable[[int, int], None]

_lock = threading.Lock()
_on = False
_display: Any = None  # rich.progress.Progress, once a step shows
_steps: list[_Step] = []  # the steps under way, outermost first


class _Step:
    def __init__(self, description: str, total: float | None):
        self.description, self.total = description, total
        self.done = 0.0
        self.started = time.monotonic()
        self.task: Any = None  # its row in the display, once shown

    def show(self) -> None:
        global _display
        with _lock:
            if self.task is not None or self not in _steps:
                return
            if _display is None:
                _display = new_display()
                _display.start()
            self.task = _display.add_task(self.description, total=self.total, completed=self.done)

    def hide(self) -> None:
        global _display
        with _lock:
            if self.task is not None:
                _display.remove_task(self.task)
            if not _steps and _display is not None:
                _display.stop()
                _display = None


def new_display() -> Any:
    from rich.console import Console
    from rich.progress import BarColumn, Progress, SpinnerColumn, TaskProgressColumn, TextColumn, TimeElapsedColumn

    return Progress(
        SpinnerColumn(), TextColumn("{task.description}"), BarColumn(), TaskProgressColumn(), TimeElapsedColumn(),
        console=Console(stderr=True), transient=True,
    )  # fmt: skip


def turn_on() -> None:
    """Shows the steps from now on, when standard error is a terminal."""
    global _on
    _on = sys.stderr.isatty()


def turn_off() -> None:
    global _on
    _on = False


@contextmanager
def step(description: str, total: float | None = None) -> Iterator[None]:
    """A step of the run, shown once it has taken SHOWN_AFTER seconds; total,
    when known, is what advance() counts up to (bytes, ballots)."""
    if not _on:
        yield
        return
    current = _Step(description, total)
    timer = threading.Timer(SHOWN_AFTER, current.show)
    timer.daemon = True
    with _lock:
        _steps.append(current)
    timer.start()
    try:
        yield
    finally:
        timer.cancel()
        with _lock:
            _steps.remove(current)
        current.hide()


def advance(amount: float) -> None:
    """Counts amount done in the innermost step."""
    if not _steps:
        return
    current = _steps[-1]
    current.done += amount
    if current.task is not None:
        _display.update(current.task, completed=current.done)


def counting_bar(description: str) -> ProgressCallback:
    """A callback for (done, total) that draws a bar, and removes it when done reaches total."""
    started = time.monotonic()
    bar = None

    def advance_bar(done: int, total: int) -> None:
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

    return advance_bar
