"""Worker processes that each handle one task at a time, for folder runs.

The main process hands every worker one task at a time and so knows which
task each one holds, which concurrent.futures' pool does not:

- a worker that the system kills (as the out-of-memory killer does) fails
  the one task it held, and a new worker takes its place for the rest;
- when the run stops (Ctrl-C, SIGTERM, a fault) the workers are killed at
  once, rather than waited for until their current tasks end.

Workers ignore SIGINT: Ctrl-C at a terminal reaches the whole process group,
and the main process stops them itself. On Linux a worker also dies with the
main process, even one killed with SIGKILL.
"""

from __future__ import annotations

import multiprocessing
import os
import pickle
import signal
import sys
import traceback
from collections import deque
from collections.abc import Callable, Iterable, Iterator, Sequence
from dataclasses import dataclass
from multiprocessing.connection import Connection, wait
from multiprocessing.process import BaseProcess
from types import TracebackType
from typing import Any

# Spawned, not forked: the main process may run threads (the progress bar's),
# and a fork copies their locks in whatever state they are.
_CONTEXT = multiprocessing.get_context("spawn")
_PR_SET_PDEATHSIG = 1  # prctl(2)


@dataclass(frozen=True)
class Died:
    """A worker ended while it held a task: by a signal (exit_code -N) or by exiting."""

    exit_code: int | None

    def described(self) -> str:
        if self.exit_code is not None and self.exit_code < 0:
            try:
                return f"ended by {signal.Signals(-self.exit_code).name}"
            except ValueError:
                return f"ended by signal {-self.exit_code}"
        return f"exited with status {self.exit_code}"


class WorkerFault(Exception):
    """A task raised an exception in its worker: a fault of the program, shown with the worker's traceback."""


class WorkerPool[Task, Context, Answer]:
    """Up to `size` spawned workers calling handle(task, context), the context
    sent to each worker once; use it as a context manager, which kills
    whatever workers are left when the block ends."""

    def __init__(self, handle: Callable[[Task, Context], Answer], context: Context, size: int):
        self._handle = pickle.dumps((handle, context))  # unpickled in the worker once it ignores SIGINT
        self._size = max(1, size)
        self._workers: list[_Worker] = []

    def __enter__(self) -> WorkerPool[Task, Context, Answer]:
        return self

    def __exit__(
        self, kind: type[BaseException] | None, error: BaseException | None, trace: TracebackType | None
    ) -> None:
        if kind is None:
            self._stop()
        else:
            self._kill()

    def results(self, tasks: Sequence[Task], order: Iterable[int]) -> Iterator[tuple[int, Answer | Died]]:
        """(index, answer) for every task, as each ends, handed out in `order`;
        a task whose worker died gets Died in place of its answer."""
        waiting = deque(order)
        while True:
            self._hand_out(tasks, waiting)
            busy = [worker for worker in self._workers if worker.task is not None]
            if not busy:
                return
            watched: list[Any] = [worker.process.sentinel for worker in self._workers]
            ready = set(wait(watched + [worker.connection for worker in busy]))
            for worker in list(self._workers):
                if worker.task is not None and (worker.connection in ready or worker.process.sentinel in ready):
                    index, answer = worker.task, worker.answer()
                    worker.task = None
                    if isinstance(answer, Died):
                        self._drop(worker)
                    yield index, answer
                elif worker.task is None and worker.process.sentinel in ready:
                    self._drop(worker)  # died idle: replaced if a task needs it

    def _hand_out(self, tasks: Sequence[Task], waiting: deque[int]) -> None:
        for worker in self._workers:
            if waiting and worker.task is None:
                worker.give(waiting[0], tasks[waiting.popleft()])
        while waiting and len(self._workers) < self._size:
            worker = _Worker.started(self._handle)
            self._workers.append(worker)
            worker.give(waiting[0], tasks[waiting.popleft()])

    def _drop(self, worker: _Worker) -> None:
        self._workers.remove(worker)
        worker.close()

    def _stop(self) -> None:
        """Ends idle workers as they would end: told to, then joined."""
        for worker in self._workers:
            try:
                worker.connection.send(None)
            except OSError:  # it died already
                pass
        for worker in self._workers:
            worker.process.join()
            worker.close()
        self._workers.clear()

    def _kill(self) -> None:
        for worker in self._workers:
            worker.process.kill()
        for worker in self._workers:
            worker.process.join()
            worker.close()
        self._workers.clear()


@dataclass
class _Worker:
    process: BaseProcess
    connection: Connection
    task: int | None = None  # the index of the task it holds

    @classmethod
    def started(cls, handle: bytes) -> _Worker:
        ours, theirs = _CONTEXT.Pipe()
        process = _CONTEXT.Process(target=_serve, args=(theirs, handle, os.getpid()), daemon=True)
        process.start()
        theirs.close()
        return cls(process, ours)

    def give(self, index: int, task: object) -> None:
        self.task = index
        try:
            self.connection.send(task)
        except OSError:  # it died: answer() finds it so
            pass

    def answer(self) -> Any:
        """What the worker sent for its task, or Died when it ended without sending it."""
        try:
            if self.connection.poll():  # an answer sent before it ended still counts
                kind, value = self.connection.recv()
                if kind == "fault":
                    raise WorkerFault(value)
                return value
        except (EOFError, OSError):
            pass
        self.process.join()
        return Died(self.process.exitcode)

    def close(self) -> None:
        self.connection.close()
        self.process.close()


def _serve(connection: Connection, handle: bytes, parent: int) -> None:
    """A worker's loop: a task in, its answer out, until told to stop (None) or the main process goes away."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _die_with(parent)
    work, context = pickle.loads(handle)
    while True:
        try:
            task = connection.recv()
        except (EOFError, OSError):
            return
        if task is None:
            return
        try:
            message = ("answer", work(task, context))
        except Exception:
            message = ("fault", traceback.format_exc())
        connection.send(message)


def _die_with(parent: int) -> None:
    """On Linux, the kernel kills this worker when its parent ends, however it ends."""
    if sys.platform != "linux":
        return
    import ctypes

    try:
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    except (OSError, AttributeError):
        return
    if os.getppid() != parent:  # the parent ended before the request took hold
        os._exit(1)
