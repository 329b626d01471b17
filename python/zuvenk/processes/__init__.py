"""Work spread over processes, and stopping it: the worker processes of a
folder run (one task each at a time, a worker killed failing its task
alone), the order in which a folder's elections go to them, and the signals
that stop a run with the status a shell expects."""

from ._scheduling import JOBS_PER_CORE, expected_work, worker_count
from ._stopping import EXIT_TERMINATED, Terminated, signals_deferred, signals_noted, sigterm_raises
from ._workers import Died, WorkerFault, WorkerPool

__all__ = [
    "JOBS_PER_CORE", "expected_work", "worker_count",
    "EXIT_TERMINATED", "Terminated", "signals_deferred", "signals_noted", "sigterm_raises",
    "Died", "WorkerFault", "WorkerPool",
]  # fmt: skip
