"""Searches for where a yes-or-no decision of the engine turns, each answer
verified by the engine itself: a cost at which the project is funded while a
relative 10^-9 more is not, or a count of supporters with which it is funded
while one fewer is not. The decision need not be monotone; the answer is a
verified turning point, the one that the search from its first guess meets.

A search asks its oracle (a decision of the whole procedure); it starts from
a first guess (the explained run's own figure, usually close), and after
each decision it may take the guide's next guess: where the run that the
procedure chose there turns, found with runs of that run alone, far cheaper
than the procedure's. Where guesses do not narrow the search, it widens its
steps or halves what is left, so that a good guess costs two decisions and
bad ones at most twice the decisions of a search without guesses: inside a
bracket, one guess that narrows it less than halving would is still tried
after each halving, as the run chosen near the turning point often turns
exactly there."""

from __future__ import annotations

import math
from collections.abc import Callable

STEP = 1e-9  # relative: a verified cost is funded, and the cost larger by this step is not
FIRST_WIDENING = 1e-6  # relative: the first step away from a guess that turned out on the wrong side
WIDEST = 2.0**40  # relative: how far from the real cost a search looks before it gives up


def above(cost: float) -> float:
    """The cost that a verified boundary must not be funded at."""
    return cost * (1 + STEP)


Guide = Callable[[float], float | None]  # a decided cost -> where the decision made there turns, as a guess


def highest_funded_cost(
    funded: Callable[[float], bool], low: float, guess: float | None, ceiling: float, guide: Guide | None = None
) -> float | None:
    """The highest cost from low (funded) up to ceiling at which funded holds
    while it fails a relative STEP above, searching upwards from the guess;
    None when every cost tried up to the ceiling is funded."""
    return turning_point(funded, low, None, guess, guide, ceiling=ceiling, floor=0.0)


def cost_to_win(
    funded: Callable[[float], bool], cost: float, guess: float | None, guide: Guide | None = None
) -> float | None:
    """The highest cost below cost (not funded there) at which funded holds while
    it fails a relative STEP above, searching downwards from the guess; None
    when no cost tried down to cost / WIDEST is funded."""
    return turning_point(funded, None, cost, guess, guide, ceiling=cost, floor=cost / WIDEST)


MOST_GUIDED = 4  # guessed costs tried in a row before a step of the plain search


def turning_point(
    funded: Callable[[float], bool],
    low: float | None,
    high: float | None,
    guess: float | None,
    guide: Guide | None,
    ceiling: float,
    floor: float,
) -> float | None:
    """A cost at which funded holds while it fails a relative STEP above,
    between low (funded; None: not known yet) and high (not funded; None: not
    known yet), within [floor, ceiling]. The next cost tried is the guide's
    guess from the last cost tried, when it lies inside what is known;
    otherwise the search widens its steps away from the one end it knows, or
    halves the bracket. A guessed cost that is funded is followed by the cost a
    STEP above it, so that a right guess costs two decisions. None when the
    ceiling is funded (searching upwards) or the floor is not (downwards)."""
    widening = FIRST_WIDENING
    pending, guided = guess, 0
    checking = False  # whether pending is the cost a STEP above a guess found funded
    from_funded = False  # whether pending is the guess from a cost found funded

    def inside(cost: float | None) -> bool:
        return (
            cost is not None
            and math.isfinite(cost)
            and floor <= cost <= ceiling
            and (low is None or cost > low)
            and (high is None or cost < high)
        )

    def farther(cost: float | None) -> bool:
        """A guess is taken only where it gets farther than a plain step: while
        one end is known, farther than the next widened step; from a cost not
        funded inside a bracket, across at least a quarter of it."""
        if cost is None:
            return True
        if low is not None and high is not None:
            return from_funded or cost <= high - (high - low) / 4
        if low is not None:
            return cost > low * (1 + widening)
        assert high is not None
        return cost < high / (1 + widening)

    while True:
        if low is not None and high is not None:
            if high <= above(low) * (1 + STEP):
                probe = above(low)
                if probe == high or not funded(probe):
                    return low
                low = probe  # funded after all: look further up
                if high <= low:
                    high = None
                pending = guide(low) if guide else None
                continue
        # Inside a bracket, a guess that gets no farther than halving is taken once after each halving.
        once = guided == 0 and low is not None and high is not None
        from_guide = inside(pending) and (checking or (guided < MOST_GUIDED and (farther(pending) or once)))
        guided = guided + 1 if from_guide else 0
        was_check, checking = checking and from_guide, False
        if from_guide:
            assert pending is not None
            cost = pending
        elif low is not None and high is not None:
            # Halving the ratio while it is large, the difference once it is small.
            cost = math.sqrt(low * high) if high > 2 * low > 0 else low + (high - low) / 2
        elif low is not None:
            cost = min(low * (1 + widening), ceiling)
        else:
            assert high is not None
            cost = max(high / (1 + widening), floor)
        if low is None or high is None:
            widening *= 4  # every decision while one end is known widens the next step
        if funded(cost):
            if high is None and cost >= ceiling:
                return None
            low = cost
            checking = from_guide and not was_check
            pending = above(cost) if checking else guide(cost) if guide else None
            from_funded = True
        else:
            if low is None and cost <= floor:
                return None
            high = cost
            pending = guide(cost) if guide else None
            from_funded = False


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
