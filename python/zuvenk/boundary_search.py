"""Searches for where a yes-or-no decision of the engine turns, each answer
verified by the engine itself: a cost at which the project is funded while a
relative 10^-9 more is not, or a count of supporters with which it is funded
while one fewer is not. The decision need not be monotone; the answer is a
verified turning point, the one that the search from its first guess meets.

A search only asks its oracle (a run of the whole procedure); it starts from
a first guess (the explained run's own figure, usually close) and widens its
steps from there, so that a good guess costs few runs."""

from __future__ import annotations

import math
from collections.abc import Callable

STEP = 1e-9  # relative: a verified cost is funded, and the cost larger by this step is not
FIRST_WIDENING = 1e-6  # relative: the first step away from a guess that turned out on the wrong side
WIDEST = 2.0**40  # relative: how far from the real cost a search looks before it gives up


def above(cost: float) -> float:
    """The cost that a verified boundary must not be funded at."""
    return cost * (1 + STEP)


def highest_funded_cost(
    funded: Callable[[float], bool], low: float, guess: float | None, ceiling: float
) -> float | None:
    """The highest cost from low (funded) up to ceiling at which funded holds
    while it fails a relative STEP above, searching upwards from the guess;
    None when every cost tried up to the ceiling is funded."""
    high: float | None = None
    if guess is not None and low < guess < ceiling:
        if funded(guess):
            low = guess
        else:
            high = guess
    if high is None:
        bracket = widened_upwards(funded, low, ceiling)
        if bracket is None:
            return None
        low, high = bracket
    return narrowed(funded, low, high, ceiling)


def widened_upwards(funded: Callable[[float], bool], low: float, ceiling: float) -> tuple[float, float] | None:
    """A funded cost and a cost above it that is not, stepping up from low (funded)
    by steps growing fourfold; None if every cost tried up to the ceiling is funded."""
    widening = FIRST_WIDENING
    while True:
        probe = min(low * (1 + widening), ceiling)
        if not funded(probe):
            return low, probe
        if probe >= ceiling:
            return None
        low, widening = probe, widening * 4


def cost_to_win(funded: Callable[[float], bool], cost: float, guess: float | None) -> float | None:
    """The highest cost below cost (not funded there) at which funded holds while
    it fails a relative STEP above, searching downwards from the guess; None
    when no cost tried down to cost / WIDEST is funded."""
    high, low = cost, None
    if guess is not None and 0 < guess < cost:
        if funded(guess):
            low = guess
        else:
            high = guess
    widening, floor = FIRST_WIDENING, cost / WIDEST
    while low is None:
        probe = max(high / (1 + widening), floor)
        if funded(probe):
            low = probe
        elif probe <= floor:
            return None
        else:
            high, widening = probe, widening * 4
    return narrowed(funded, low, high, cost)


def narrowed(funded: Callable[[float], bool], low: float, high: float, ceiling: float) -> float | None:
    """From low (funded) and high above it (not funded): a funded cost whose
    step above is not funded."""
    while True:
        if high <= above(low) * (1 + STEP):
            probe = above(low)
            if probe == high or not funded(probe):
                return low
            low = probe  # funded after all: look further up
            if high <= low:
                bracket = widened_upwards(funded, low, max(ceiling, above(low)))
                if bracket is None:
                    return None
                low, high = bracket
            continue
        # Halving the ratio while it is large, the difference once it is small.
        middle = math.sqrt(low * high) if high > 2 * low > 0 else low + (high - low) / 2
        if funded(middle):
            low = middle
        else:
            high = middle


def fewest_added(funded_with: Callable[[int], bool], guess: int, most: int) -> int | None:
    """The fewest added supporters k >= 1 with which funded_with holds while it
    fails with k - 1 (with none added it is not funded: the real outcome),
    searching from the guess; None when even `most` do not do."""
    guess = min(max(guess, 1), most)
    low, high = 0, None  # low: known not funded; high: known funded
    if funded_with(guess):
        high = guess
        if guess > 1:
            if not funded_with(guess - 1):
                return guess
            high = guess - 1
    else:
        low, step = guess, max(guess // 4, 1)
        while high is None:
            probe = min(low + step, most)
            if funded_with(probe):
                high = probe
            elif probe >= most:
                return None
            else:
                low, step = probe, step * 2
    while high - low > 1:
        middle = (low + high) // 2
        if funded_with(middle):
            high = middle
        else:
            low = middle
    return high


def through_runs(
    decided: Callable[[float], tuple[bool, float]],
    run_boundary: Callable[[float, float, bool], float | None],
    start: float,
    tries: int = 2,
) -> float | None:
    """A verified boundary of the whole procedure found through the runs its
    completion chooses: the boundary of the run chosen at start (found with
    runs of that run alone, far cheaper than the procedure's), confirmed by
    the procedure there and a relative STEP above; then the same from there.
    None when the tries do not end on a confirmed boundary (the caller then
    searches with the procedure itself). decided(cost) gives whether the
    procedure funds and the chosen run's budget; run_boundary(budget, cost,
    funded) the boundary of that run nearest cost."""
    cost = start
    for _ in range(tries):
        funded, run_budget = decided(cost)
        boundary = run_boundary(run_budget, cost, funded)
        if boundary is None:
            return None
        if decided(boundary)[0] and not decided(above(boundary))[0]:
            return boundary
        cost = boundary if cost != boundary else above(boundary)
    return None
