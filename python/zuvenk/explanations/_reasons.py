"""Why a project is not funded, in one sentence a resident understands: how
many voted for it, what they still had when it was dropped, and what they
had paid for before. The words are those of a language's table
(wording.py); the terminal and the JSON take English."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from ..i18n import Wording

NAMED_PROJECTS = 3  # the projects a reason names that its supporters paid for; the rest are counted


@dataclass(frozen=True)
class Reason:
    code: str  # one of explanation.REASONS
    facts: dict[str, Any] = field(default_factory=dict)  # supporters, held, cost, paid_for

    def text(self, wording: Wording | str = "en") -> str:
        from ..i18n import Wording, wording_for

        words = wording if isinstance(wording, Wording) else wording_for(wording)
        if self.code not in ("dropped", "never_priced"):
            return words(f"reason.{self.code}")
        facts = self.facts
        paid_for = list(facts["paid_for"])
        named = paid_for[:NAMED_PROJECTS]
        if len(paid_for) > NAMED_PROJECTS:
            named.append(words("reason.more_projects", count=words.whole(len(paid_for) - NAMED_PROJECTS)))
        projects = (
            words("word.project", project=named[0])
            if len(named) == 1
            else words("word.projects", projects=words.listing(named))
            if named
            else ""
        )
        key = "reason.short_after_paying" if paid_for else "reason.short"
        return words(
            key,
            supporters=words.whole(facts["supporters"]),
            held=words.money(facts["held"]),
            cost=words.money(facts["cost"]),
            projects=projects,
        )


def reason_of(code: str, supporters: int, held: float, cost: float, paid_for: list[str]) -> Reason:
    """The reason of a project not funded, with the figures its sentence states."""
    return Reason(code, {"supporters": supporters, "held": held, "cost": cost, "paid_for": tuple(paid_for)})
