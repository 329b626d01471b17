"""The package's errors. Each class carries the exit status that the tool
ends with when it reports one (as click's exceptions carry theirs), so that
the tool maps these classes and nothing broader: any other exception is a
fault of the program and ends with its traceback."""

from __future__ import annotations

from typing import ClassVar


class ZuvenkError(Exception):
    """A failure that the tool reports in one line, ending with exit_status."""

    exit_status: ClassVar[int] = 1


class BadInput(ZuvenkError, ValueError):
    """An election, or a request about one, that cannot be decided as asked."""

    exit_status = 2


class PabulibError(BadInput):
    """A file that is not a well-formed Pabulib election."""

    def __init__(self, source: str, line: int, problem: str):
        super().__init__(f"{source}:{line}: {problem}")
        self.source, self.line, self.problem = source, line, problem


class UnreadableFile(BadInput):
    """A file that cannot be opened or read: missing, a folder, not permitted."""


class InvalidElection(BadInput):
    """An Election made in Python with numbers or names the rules cannot take:
    a budget, cost or points out of bounds, a voter or project listed twice."""


class UnknownChoice(BadInput):
    """A rule, utility model or tie rule that the package does not know."""


class NotApplicable(BadInput):
    """A rule or utility model that does not apply to the election or the request:
    points of ballots without points, an explanation of a rule that has none."""


class RuleFailed(ZuvenkError, RuntimeError):
    """The rule itself has no outcome for the election."""

    exit_status = 1


class UnresolvedTie(RuleFailed):
    """A tie that the tie-breaking rule cannot narrow: no outcome, unless ties
    are decided by listing. Carries the tied projects, the 1-based round and
    the budget of the run that met the tie (above the election's for a rule
    that raises it)."""

    def __init__(self, message: str, projects: list[str], round: int, run_budget: float):
        super().__init__(message)
        self.projects, self.round, self.run_budget = projects, round, run_budget
