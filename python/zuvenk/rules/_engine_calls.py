"""The door to the engine: the only module that calls zuvenk._engine's
decisions and explanations, and the one place where its errors become the
package's (zuvenk._engine.UnresolvedTie becomes zuvenk.UnresolvedTie)."""

from __future__ import annotations

from collections.abc import Iterator, Mapping
from contextlib import contextmanager
from typing import TYPE_CHECKING

from .. import _engine
from ..errors import RuleFailed, UnresolvedTie
from ._arguments import BallotArrays, RuleArguments

if TYPE_CHECKING:  # dictionary types that only the module's stub declares
    from .._engine import Decision, Explanation


def decision(
    engine_rule: str,
    args: RuleArguments,
    ties_listed: bool = False,
    completion: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
) -> Decision:
    """The outcome of a rule of the engine, with the run it comes from and the
    ties it decided by listing; completion (an engine's name) replaces the
    rule's own, and fill_votes asks for the greedy fill of what is left."""
    with package_errors():
        return _engine.decision(
            engine_rule,
            *positional(args),
            ties_listed=ties_listed,
            completion=completion,
            model=args.engine_model,
            fill_votes=fill_votes,
        )


def decision_of_ballots(
    engine_rule: str,
    projects: list[str],
    cost: dict[str, float],
    arrays: BallotArrays,
    budget: float,
    ties_listed: bool = False,
    completion: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
) -> Decision:
    """decision for a table of ballots of distinct voters, given as its arrays
    (arguments.ballot_arrays), with no supporter list built: what decision
    gives for the supporter lists of the same ballots. Not for equal_shares,
    which counts supporters."""
    with package_errors():
        return _engine.decision_of_ballots(
            engine_rule,
            projects,
            cost,
            *arrays.positional(),
            budget,
            ties_listed=ties_listed,
            completion=completion,
            model=arrays.engine_model,
            fill_votes=fill_votes,
        )


def explanation(
    engine_rule: str,
    args: RuleArguments,
    ties_listed: bool = False,
    completion: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
    boundaries: bool = True,
) -> Explanation:
    """The explanation of the outcome of a rule of the engine, with the same options as decision;
    boundaries=False leaves out what each project would have needed in the run."""
    with package_errors():
        return _engine.explanation(
            engine_rule,
            *positional(args),
            ties_listed=ties_listed,
            completion=completion,
            model=args.engine_model,
            fill_votes=fill_votes,
            boundaries=boundaries,
        )


def explanation_of_ballots(
    engine_rule: str,
    projects: list[str],
    cost: dict[str, float],
    arrays: BallotArrays,
    budget: float,
    ties_listed: bool = False,
    completion: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
    boundaries: bool = True,
) -> Explanation:
    """explanation for a table of ballots of distinct voters, given as its arrays, as decision_of_ballots takes them."""
    with package_errors():
        return _engine.explanation_of_ballots(
            engine_rule,
            projects,
            cost,
            *arrays.positional(),
            budget,
            ties_listed=ties_listed,
            completion=completion,
            model=arrays.engine_model,
            fill_votes=fill_votes,
            boundaries=boundaries,
        )


def run_boundary(
    engine_rule: str, args: RuleArguments, run_budget: float, project: str, ties_listed: bool = False
) -> float | None:
    """Where one run of the rule's utility model at run_budget turns for project
    as its cost moves: funded there, the highest cost at which it still is;
    not funded, the highest cost at which it would be; verified by runs. None
    when no cost would do, or when the run fails on a tie."""
    with package_errors():
        return _engine.run_boundary(
            engine_rule,
            args.voters,
            args.projects,
            args.cost,
            args.utilities,
            run_budget,
            project,
            ties_listed=ties_listed,
            model=args.engine_model,
        )


def run_boundary_of_ballots(
    engine_rule: str, args: RuleArguments, arrays: BallotArrays, run_budget: float, project: str, ties_listed: bool
) -> float | None:
    """run_boundary for the ballots' arrays, with args' projects and costs."""
    with package_errors():
        return _engine.run_boundary_of_ballots(
            engine_rule,
            args.projects,
            args.cost,
            *arrays.positional(),
            run_budget,
            project,
            ties_listed=ties_listed,
            model=arrays.engine_model,
        )


def run_memo(
    engine_rule: str,
    args: RuleArguments,
    arrays: BallotArrays,
    project: str,
    ties_listed: bool,
    completion: str | None,
    new_supporter_utility: float,
) -> _engine.RunMemo:
    """The engine's memo for deciding the election again and again with one project
    changed: its cost, or new voters who vote for it alone, each handed new_supporter_utility."""
    with package_errors():
        return _engine.RunMemo(
            engine_rule,
            args.projects,
            args.cost,
            *arrays.positional(),
            args.budget,
            project,
            ties_listed=ties_listed,
            completion=completion,
            model=arrays.engine_model,
            handed=new_supporter_utility,
        )


def memo_decision(
    memo: _engine.RunMemo, fill_votes: Mapping[str, float] | None, *, cost: float | None = None, added: int = 0
) -> Decision:
    """The decision of decision_of_ballots with the memo's project at cost, or with
    `added` new voters for it alone, sharing the runs in which it stays out."""
    with package_errors():
        return memo.decision(cost=cost, added=added, fill_votes=fill_votes)


def greedy(
    projects: list[str],
    cost: Mapping[str, float],
    votes: Mapping[str, float],
    budget: float,
    skip: bool,
    threshold: float,
) -> list[str]:
    """The usual method's selection: most votes first, while projects fit (skip) or until the first that does not."""
    return _engine.greedy(projects, cost, votes, budget, skip=skip, threshold=threshold)


def positional(args: RuleArguments) -> tuple:
    # The engine counts supporters for equal_shares whatever the utilities.
    return args.voters, args.projects, args.cost, args.utilities, args.budget


@contextmanager
def package_errors() -> Iterator[None]:
    try:
        yield
    except _engine.UnresolvedTie as tie:
        raise UnresolvedTie(str(tie), list(tie.projects), tie.round, tie.run_budget) from None
    except _engine.TooManyRuns as too_many:
        raise RuleFailed(str(too_many)) from None
