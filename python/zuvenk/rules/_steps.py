"""What may follow a run of the Method of Equal Shares, as cities use it: a
completion that raises the budget, a greedy fill of what is left, and the
comparison step with the usual method. Each composes with every rule of the
method; a rule of the table names its own, and the options replace them."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

from ..errors import UnknownChoice
from ._options import RuleOptions


@dataclass(frozen=True)
class Completion:
    name: str  # as --completion takes it, and as outcomes and their JSON name it
    engine_name: str  # as zuvenk._engine.COMPLETIONS names it
    help: str  # its words in --help, after "NAME: "
    # A run for every raise of one unit of money per voter: the folder's
    # scheduler starts such decisions first, and a tie names the run's budget.
    raises_budget: bool


COMPLETIONS = (
    Completion("none", "none", "the outcome of one run at the budget", raises_budget=False),
    Completion(
        "add1",
        "add_one",
        "raise the budget one unit per voter at a time while the outcome leaves room for a project, "
        "as the method describes add-one",
        raises_budget=True,
    ),
    Completion(
        "add1-while-fits",
        "add_one_while_fits",
        "raise the budget one unit per voter at a time while the next raise still fits the budget, keeping the "
        "last outcome that fits, as cities run add-one",
        raises_budget=True,
    ),
)
COMPLETIONS_BY_NAME = {completion.name: completion for completion in COMPLETIONS}
NO_COMPLETION = COMPLETIONS_BY_NAME["none"]

FILL_HELP = (
    "fill what the outcome leaves of the budget by the usual method: the projects it does not fund with the most "
    "votes first, each one that still fits"
)
COMPARISON_HELP = (
    "the comparison step: each voter prefers the outcome that funds more of the projects it voted for (more of "
    "its points, for ballots with points); when more voters prefer the usual method's outcome (most votes first), "
    "it replaces the method's; equal counts keep the method's"
)


@dataclass(frozen=True)
class Steps:
    """What follows the run of a rule of the Method of Equal Shares."""

    completion: Completion = NO_COMPLETION
    fill: bool = False  # the usual method fills what the outcome leaves of the budget
    comparison_step: bool = False  # the comparison step with the usual method's outcome

    def with_options(self, options: RuleOptions) -> Steps:
        """These steps, with the completion asked for in place of their own and the steps asked for added."""
        return Steps(
            completion_named(options.completion) or self.completion,
            self.fill or options.fill,
            self.comparison_step or options.comparison_step,
        )

    def shown_beside(self, own: Steps) -> str:
        """The steps that differ from a rule's own, as the terminal names them; empty when none do."""
        parts = [] if self.completion == own.completion else [f"completion {self.completion.name}"]
        parts += ["greedy fill"] * (self.fill and not own.fill)
        parts += ["comparison step"] * (self.comparison_step and not own.comparison_step)
        return ", ".join(parts)

    def as_json(self) -> dict[str, Any]:
        return {"completion": self.completion.name, "fill": self.fill, "comparison": self.comparison_step}


def completion_named(name: str | None) -> Completion | None:
    if name is None:
        return None
    if name not in COMPLETIONS_BY_NAME:
        raise UnknownChoice(f"unknown completion {name!r}; the completions are {', '.join(COMPLETIONS_BY_NAME)}")
    return COMPLETIONS_BY_NAME[name]
