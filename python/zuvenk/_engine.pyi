# The package's own module of the engine (src/bindings/engine_module.cpp):
# the rules of zuvenkbindings, computed without the interpreter lock and
# stoppable by Ctrl-C, with decisions and explanations for the package.
# The dictionary types exist only here, for the type checker.

from collections.abc import Buffer, Mapping, Sequence
from typing import TypedDict

RULES: tuple[str, ...]  # the rules that decision and explanation take, by name
COMPLETIONS: tuple[str, ...]  # the completions that replace a rule's own, by name
MODELS: tuple[str, ...]  # the utility models that replace a rule's own, by name

class UnresolvedTie(RuntimeError):
    projects: list[str]
    round: int  # 1-based
    run_budget: float

class TooManyRuns(RuntimeError): ...

class DecidedTie(TypedDict):
    round: int
    tied: list[str]
    chosen: str

class Decision(TypedDict):
    outcome: list[str]
    run_budget: float
    raises: int
    ties: list[DecidedTie]
    filled: int  # how many projects at the end of outcome the greedy fill added

class RoundRecord(TypedDict):
    project: str
    cost: float
    score: float
    price: float
    supporters: int
    paid_in_full: int
    capped: int
    paid: float

class NotFundedRecord(TypedDict):
    project: str
    reason: str
    dropped_in_round: int | None
    shortfall: float | None
    cost_needed: float | None

class FundedMarginRecord(TypedDict):
    project: str
    highest_cost: float | None  # None: not computed (boundaries=False)

class Explanation(TypedDict):
    outcome: list[str]
    run_budget: float
    raises: int
    share: float
    rounds: list[RoundRecord]
    not_funded: list[NotFundedRecord]
    funded_margin: list[FundedMarginRecord]
    spent_shares: list[float]
    with_funded_project: int
    ties: list[DecidedTie]
    filled: list[str]  # the projects the greedy fill added after the run's outcome
    boundaries: bool  # whether cost_needed and highest_cost were computed

Voters = Sequence[str]
Projects = Sequence[str]
Costs = Mapping[str, float]
Utilities = Mapping[str, Sequence[tuple[str, float]]]

def equal_shares(
    voters: Voters,
    projects: Projects,
    cost: Costs,
    utilities: Mapping[str, Sequence[tuple[str, int]]],
    total_budget: float,
) -> list[str]: ...
def equal_shares_utils(
    voters: Voters, projects: Projects, cost: Costs, utilities: Utilities, total_budget: float
) -> list[str]: ...
def equal_shares_add1(
    voters: Voters, projects: Projects, cost: Costs, utilities: Utilities, total_budget: float
) -> list[str]: ...
def decision(
    rule: str,
    voters: Voters,
    projects: Projects,
    cost: Costs,
    utilities: Utilities,
    total_budget: float,
    *,
    ties_listed: bool = False,
    completion: str | None = None,
    model: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
) -> Decision: ...
def decision_of_ballots(
    rule: str,
    projects: Projects,
    cost: Costs,
    offsets: Buffer,
    chosen: Buffer,
    utilities: Buffer | None,
    total_budget: float,
    *,
    ties_listed: bool = False,
    completion: str | None = None,
    model: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
) -> Decision: ...
def run_boundary(
    rule: str,
    voters: Voters,
    projects: Projects,
    cost: Costs,
    utilities: Utilities,
    run_budget: float,
    project: str,
    *,
    ties_listed: bool = False,
    model: str | None = None,
) -> float | None: ...
def run_boundary_of_ballots(
    rule: str,
    projects: Projects,
    cost: Costs,
    offsets: Buffer,
    chosen: Buffer,
    utilities: Buffer | None,
    run_budget: float,
    project: str,
    *,
    ties_listed: bool = False,
    model: str | None = None,
) -> float | None: ...
def explanation(
    rule: str,
    voters: Voters,
    projects: Projects,
    cost: Costs,
    utilities: Utilities,
    total_budget: float,
    *,
    ties_listed: bool = False,
    completion: str | None = None,
    model: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
    boundaries: bool = True,
) -> Explanation: ...
def explanation_of_ballots(
    rule: str,
    projects: Projects,
    cost: Costs,
    offsets: Buffer,
    chosen: Buffer,
    utilities: Buffer | None,
    total_budget: float,
    *,
    ties_listed: bool = False,
    completion: str | None = None,
    model: str | None = None,
    fill_votes: Mapping[str, float] | None = None,
    boundaries: bool = True,
) -> Explanation: ...
def greedy(
    projects: Projects,
    cost: Costs,
    votes: Mapping[str, float],
    budget: float,
    *,
    skip: bool = True,
    threshold: float = 0.0,
) -> list[str]: ...

class GreedyTurn(TypedDict):
    project: str
    votes: float
    left: float  # of the budget when its turn came
    result: str  # funded, does_not_fit, stops_the_run, after_the_stop, below_threshold, no_votes

def greedy_turns(
    projects: Projects,
    cost: Costs,
    votes: Mapping[str, float],
    budget: float,
    *,
    skip: bool = True,
    threshold: float = 0.0,
) -> list[GreedyTurn]: ...

class RunMemo:
    def __init__(
        self,
        rule: str,
        projects: Projects,
        cost: Costs,
        offsets: Buffer,
        chosen: Buffer,
        utilities: Buffer | None,
        total_budget: float,
        project: str,
        *,
        ties_listed: bool = False,
        completion: str | None = None,
        model: str | None = None,
        handed: float = 1.0,
    ) -> None: ...
    def decision(
        self, *, cost: float | None = None, added: int = 0, fill_votes: Mapping[str, float] | None = None
    ) -> Decision: ...
    @property
    def applies(self) -> bool: ...
    @property
    def reference_runs(self) -> int: ...
    @property
    def known_steps(self) -> int: ...
