"""SIGTERM stops the tool as Ctrl-C does: the signal becomes an exception in
the main thread, so that the run unwinds (a folder run kills its workers, the
engine drops its computation) and ends with the status a shell reports for a
process that SIGTERM ended."""

from __future__ import annotations

import signal
import sys
import threading
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from types import FrameType
from typing import Any

EXIT_TERMINATED = 128 + signal.SIGTERM  # 143
_INTERRUPTS = (signal.SIGINT, signal.SIGTERM)


class Terminated(BaseException):
    """SIGTERM arrived. Like KeyboardInterrupt, no `except Exception` catches it."""


@contextmanager
def sigterm_raises() -> Iterator[None]:
    """Within the block, SIGTERM raises Terminated; a second one ends the
    process at once. Outside the main thread, where signals cannot be
    handled, nothing changes."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return

    def terminate(signum: int, frame: FrameType | None) -> None:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        raise Terminated

    previous = signal.signal(signal.SIGTERM, terminate)
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, previous)


@contextmanager
def _interrupts_handled_by(handler: Callable[[int, FrameType | None], None]) -> Iterator[None]:
    """Within the block, SIGINT and SIGTERM go to `handler`; the handlers they
    had are put back as the block ends."""
    previous = {number: signal.signal(number, handler) for number in _INTERRUPTS}
    try:
        yield
    finally:
        for number, earlier in previous.items():
            signal.signal(number, earlier)


@contextmanager
def signals_deferred() -> Iterator[None]:
    """Within the block, SIGINT and SIGTERM are held back, and the first that
    arrived is raised again as the block ends: for a step that a signal must
    not cut in half, such as starting a local cluster, which only a whole one
    can stop. Outside the main thread nothing changes."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    arrived: list[int] = []

    def note(signum: int, frame: FrameType | None) -> None:
        arrived.append(signum)

    try:
        with _interrupts_handled_by(note):
            yield
    finally:
        if arrived:
            signal.raise_signal(arrived[0])  # now to its own handler: KeyboardInterrupt, Terminated, ...


@contextmanager
def signals_noted() -> Iterator[Callable[[], None]]:
    """Within the block, SIGINT and SIGTERM act as before and are noted too.
    The function it gives acts once more on each, one a call, for a loop to call
    as it goes on: Python prints and drops an exception raised inside a gc
    callback (Dask's watches every collection), so a Ctrl-C may find the loop
    still running. Outside the main thread nothing changes."""
    if threading.current_thread() is not threading.main_thread():
        yield lambda: None
        return
    arrived: list[int] = []
    previous: dict[int, Any] = {number: signal.getsignal(number) for number in _INTERRUPTS}

    def act(signum: int, frame: FrameType | None) -> None:
        handler = previous[signum]
        if callable(handler):
            handler(signum, frame)
        elif handler == signal.SIG_DFL:
            signal.signal(signum, signal.SIG_DFL)
            signal.raise_signal(signum)

    def note(signum: int, frame: FrameType | None) -> None:
        arrived.append(signum)
        act(signum, frame)

    def again() -> None:
        if arrived:
            act(arrived.pop(0), None)

    printed_hook = sys.unraisablehook

    def quietly(unraisable: sys.UnraisableHookArgs) -> None:
        # What a signal raised where Python drops it is acted on again: not printed.
        if not (arrived and isinstance(unraisable.exc_value, (KeyboardInterrupt, Terminated))):
            printed_hook(unraisable)

    sys.unraisablehook = quietly
    try:
        with _interrupts_handled_by(note):
            yield again
    finally:
        sys.unraisablehook = printed_hook
