"""Figures about the whole procedure, each found by deciding the election
again (procedure.py) and verified by the engine: for a project not funded,
the highest cost at or below its own at which it would have been funded
(cost_to_win) and how many more supporters it would have needed
(supporters_to_win); for a funded project, the highest cost at which it
would still have been funded (highest_cost).

The searches start from the explained run's own figures, which are usually
close, and run in worker processes, one search per task, on every core. The
decisions of one search share the runs that leave its project out
(engine.run_memo), where the engine can.
An election whose searches would take far longer than its decision gets
none unless they are asked for."""

from __future__ import annotations

import math
import os
import time
from collections.abc import Callable, Iterator
from concurrent.futures import ProcessPoolExecutor, as_completed
from concurrent.futures.process import BrokenProcessPool
from dataclasses import dataclass, field
from functools import cache
from multiprocessing import get_context

from .._progress import ProgressCallback
from ..errors import RuleFailed
from ._boundary_search import cost_to_win, fewest_added, highest_funded_cost
from ._procedure import AtCost, Procedure

# The decisions one search makes, about (measured on Warszawa 2026: 4 to 34): to estimate how long the searches take.
RUNS_PER_SEARCH = 20
# What one search costs, in decisions, where its decisions share the runs that leave the project out
# (engine.run_memo; measured on Warszawa 2026: about 2.3).
SHARED_RUNS_PER_SEARCH = 3
# By default the searches are made when they are expected to take at most this long on this machine's cores.
DEFAULT_SECONDS = 120.0
MORE_SUPPORTERS_THAN_VOTERS = 4  # a search for supporters gives up beyond this many times the voters
WARM_UP_MATTERS = 4.0  # times DEFAULT_SECONDS: beyond, the decision timed first settles the estimate alone
POOL_WORTH_IT = 1.0  # seconds of expected work above which the searches go to worker processes


class FiguresFailed(RuleFailed):
    """A worker process making the searches ended abruptly (killed, or out of memory)."""


@dataclass(frozen=True)
class Search:
    kind: str  # "highest_cost", "cost_to_win" or "supporters_to_win"
    project: str
    guess: float | None  # the explained run's figure, where it has one


@dataclass(frozen=True)
class Found:
    search: Search
    value: float | int | None
    runs: int  # decisions made


def run_search(procedure: Procedure, search: Search) -> Found:
    """One search, counting the decisions of the whole procedure it makes."""
    runs = 0
    project = search.project
    cost = procedure.args.cost[project]
    guess = search.guess if search.guess is not None and math.isfinite(search.guess) else None
    seen: dict[float, AtCost] = {}
    memo = procedure.run_memo(project)  # the search's decisions share the runs where the project stays out

    def decided(at: float) -> AtCost:
        nonlocal runs
        if at not in seen:
            runs += 1
            seen[at] = procedure.decided_at_cost(project, at, memo)
        return seen[at]

    def funded(at: float) -> bool:
        return decided(at).funded

    value: float | int | None
    if search.kind == "supporters_to_win":
        most = MORE_SUPPORTERS_THAN_VOTERS * max(len(procedure.args.voters), 1)

        def funded_with(added: int) -> bool:
            nonlocal runs
            runs += 1
            return procedure.funds_with_supporters(project, added, memo)

        value = fewest_added(funded_with, int(guess or 1), most)
        return Found(search, value, runs)
    ceiling = 4 * max(procedure.args.budget, sum(procedure.args.cost.values()), cost)
    boundaries: dict[float, float | None] = {}

    def guide(at: float) -> float | None:
        """Where the decision made at this cost may turn: where the run that
        the procedure chose there turns (one call of the engine on that run
        alone, shared by every cost that chose it), and for a project funded
        there, first the cost at which that outcome would no longer fit the
        budget."""
        decision = decided(at)
        if decision.run_budget not in boundaries:
            boundaries[decision.run_budget] = procedure.run_boundary(project, decision.run_budget)
        boundary = boundaries[decision.run_budget]
        if not decision.funded:
            return boundary
        # Where that outcome stops fitting, the completion may choose a run
        # with a larger budget, which funds the project at a higher cost.
        fits = procedure.args.budget - decision.others
        return fits if fits > at else boundary

    if search.kind == "highest_cost":
        value = highest_funded_cost(funded, cost, guess, ceiling, guide)
    else:
        value = cost_to_win(funded, cost, guess, guide)
    return Found(search, value, runs)


@dataclass(frozen=True)
class WholeProcedure:
    """The figures found, by project, or why there are none."""

    computed: bool
    note: str | None = None  # why the figures were not computed, and how to get them
    highest_cost: dict[str, float | None] = field(default_factory=dict)
    cost_to_win: dict[str, float | None] = field(default_factory=dict)
    supporters_to_win: dict[str, int | None] = field(default_factory=dict)
    runs: int = 0  # decisions made by the searches


TOO_LARGE = (
    "the whole-procedure figures were not computed: {searches:,} searches, each deciding the election again "
    "about {runs} times ({seconds:.2f} s a decision), would take about {minutes:,.0f} minutes on {workers} cores; "
    "ask for them with --whole-procedure (whole_procedure=True in Python)"
)


def whole_procedure_figures(
    procedure_of: Callable[[], Procedure],
    searches: list[Search],
    wanted: bool | None = None,
    progress: ProgressCallback | None = None,
    decision_seconds: float | None = None,
    shares_runs: bool = False,
) -> WholeProcedure:
    """Makes the searches: always when wanted is True, never when False, and by
    default unless there are too many for the cores of this machine, as a
    decision timed here says (or decision_seconds, what one took already), and
    whether the searches' decisions share their runs."""
    if wanted is False or not searches:
        return WholeProcedure(computed=False)
    workers = min(cores(), len(searches))
    procedure = cache(procedure_of)  # made at the first decision: none is made for an election too large

    def decision_timed() -> float:
        made = procedure()
        return timed(lambda: made.funded(made.args, made.votes))[1]

    runs_per_search = SHARED_RUNS_PER_SEARCH if shares_runs else RUNS_PER_SEARCH

    def expected_of(seconds: float) -> float:
        return seconds * runs_per_search * len(searches) / workers

    seconds = decision_timed() if decision_seconds is None else decision_seconds
    # The first decision in a process also warms the engine and its memory: the
    # faster of two, unless the first is far too slow already (a national vote).
    if expected_of(seconds) <= WARM_UP_MATTERS * DEFAULT_SECONDS:
        seconds = min(seconds, decision_timed())
    expected = expected_of(seconds)
    if wanted is None and expected > DEFAULT_SECONDS:
        note = TOO_LARGE.format(
            searches=len(searches), runs=runs_per_search, seconds=seconds, minutes=expected / 60, workers=workers
        )
        return WholeProcedure(computed=False, note=note)
    figures: dict[str, dict[str, float | int | None]] = {"highest_cost": {}, "cost_to_win": {}, "supporters_to_win": {}}
    runs = 0
    for found in found_all(procedure(), searches, seconds, progress):
        figures[found.search.kind][found.search.project] = found.value
        runs += found.runs
    return WholeProcedure(
        True,
        highest_cost=figures["highest_cost"],
        cost_to_win=figures["cost_to_win"],
        supporters_to_win={p: None if k is None else int(k) for p, k in figures["supporters_to_win"].items()},
        runs=runs,
    )


def cores() -> int:
    return max(os.process_cpu_count() or 1, 1)


def found_all(
    procedure: Procedure, searches: list[Search], decision_seconds: float, progress: ProgressCallback | None = None
) -> Iterator[Found]:
    """Every search made, in worker processes when the work is worth them."""
    workers = min(cores(), len(searches))
    if workers <= 1 or decision_seconds * RUNS_PER_SEARCH * len(searches) < POOL_WORTH_IT:
        for done, search in enumerate(searches, 1):
            yield run_search(procedure, search)
            if progress:
                progress(done, len(searches))
        return
    executor = ProcessPoolExecutor(
        workers, mp_context=get_context("forkserver"), initializer=_start_worker, initargs=(procedure,)
    )
    try:
        # The longest searches first: those of the dearest projects, whose guesses are least sure.
        futures = [executor.submit(_search_in_worker, search) for search in searches]
        for done, future in enumerate(as_completed(futures), 1):
            try:
                yield future.result()
            except BrokenProcessPool:
                raise FiguresFailed(
                    "a worker process computing the whole procedure's figures ended abruptly; run again, or "
                    "explain without them (--no-whole-procedure)"
                ) from None
            if progress:
                progress(done, len(searches))
    finally:
        executor.shutdown(wait=True, cancel_futures=True)


_worker_procedure: Procedure | None = None


def _start_worker(procedure: Procedure) -> None:
    global _worker_procedure
    _worker_procedure = procedure


def _search_in_worker(search: Search) -> Found:
    assert _worker_procedure is not None
    return run_search(_worker_procedure, search)


def timed[T](work: Callable[[], T]) -> tuple[T, float]:
    start = time.perf_counter()
    result = work()
    return result, time.perf_counter() - start
