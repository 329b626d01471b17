"""Why a project is not funded, in one sentence a resident understands: how
many voted for it, what they still had when it was dropped, and what they
had paid for before. The words come from the language's catalog (the i18n
subpackage); the terminal and the JSON take English."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

from ..i18n import N_, Translator, translator_for

NAMED_PROJECTS = 3  # the projects a reason names that its supporters paid for; the rest are counted
# The reasons without figures, by the engine's code.
SIMPLE_REASONS = {
    "cost_not_positive": N_("its cost is not above zero"),
    "no_supporters": N_("nobody voted for it"),
    "no_supporter_among_voters": N_("none of the people who voted for it is among the voters"),
    "utility_not_positive": N_("the people who voted for it gave it no points"),
}


@dataclass(frozen=True)
class Reason:
    code: str  # one of explanation.REASONS
    facts: dict[str, Any] = field(default_factory=dict)  # supporters, held, cost, paid_for

    def text(self, translator: Translator | str = "en") -> str:
        """The sentence in a translator's language (or a language's code, with the terminal's numbers for en)."""
        tr = translator if isinstance(translator, Translator) else translator_for(translator)
        if self.code not in ("dropped", "never_priced"):
            return tr.gettext(SIMPLE_REASONS[self.code])
        facts = self.facts
        paid_for = list(facts["paid_for"])
        named = paid_for[:NAMED_PROJECTS]
        more = len(paid_for) - len(named)
        if more:
            named.append(tr.ngettext("%(count)s more", "%(count)s more", more, count=tr.whole(more)))
        values = {"supporters": tr.whole(facts["supporters"]), "held": tr.money(facts["held"]),
                  "cost": tr.money(facts["cost"])}  # fmt: skip
        count = facts["supporters"]
        if not paid_for:
            return tr.ngettext(
                "its %(supporters)s supporter had only %(held)s of the %(cost)s it costs",
                "its %(supporters)s supporters had only %(held)s of the %(cost)s it costs",
                count,
                **values,
            )
        projects = tr.ngettext(
            "project %(projects)s", "projects %(projects)s", len(paid_for), projects=tr.listing(named)
        )
        return tr.ngettext(
            "its %(supporters)s supporter had %(held)s left of the %(cost)s it costs, after paying for %(projects)s",
            "its %(supporters)s supporters had %(held)s left of the %(cost)s it costs, after paying for %(projects)s",
            count,
            projects=projects,
            **values,
        )


def reason_of(code: str, supporters: int, held: float, cost: float, paid_for: list[str]) -> Reason:
    """The reason of a project not funded, with the figures its sentence states."""
    return Reason(code, {"supporters": supporters, "held": held, "cost": cost, "paid_for": tuple(paid_for)})
