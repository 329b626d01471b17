"""A results report that a city can publish: one self-contained HTML file
(inline CSS and SVG charts, no request to anywhere) that prints on A4.

It shows the election, the projects the Method of Equal Shares funds with
what their supporters paid, the projects left out and why, the comparison
with the usual method (greedy) and the recorded selection, two charts and a
technical section, all in the election's language (the i18n subpackage): META
language, unless another is asked for.
Jinja2 and matplotlib are imported only when a report is rendered, so that
importing zuvenk loads neither.
"""

from __future__ import annotations

from pathlib import Path

from ..comparison import EQUAL_SHARES, RECORDED, RECORDED_RULE, Comparison, MethodFigures
from ..election import Election
from ..explanations import closest_first
from ..i18n import N_, Translator
from ..rules import USUAL_METHOD, rule_named, votes
from ._charts import budget_chart, project_colours, spending_chart, to_hex
from ._data import ReportData

TEMPLATES = Path(__file__).with_name("templates")
TEMPLATE = "report.html.jinja"
# META keys that describe where and when the election was held, with the words that name them.
META_FACTS = (
    ("country", N_("Country")),
    ("unit", N_("Place")),
    ("subunit", N_("District")),
    ("instance", N_("Edition")),
    ("date_begin", N_("Voting opened")),
    ("date_end", N_("Voting closed")),
    ("rule", N_("Rule the file records")),
)
# How each kind of ballot is read, by META vote_type.
BALLOTS = {
    "approval": N_("approval: a voter chooses the projects it supports"),
    "choose-1": N_("one project per voter"),
    "cumulative": N_("points shared out among the projects"),
    "scoring": N_("points given to each project"),
    "ordinal": N_("projects ranked in order of preference"),
}
# What a supporter draws under each utility model, in words a resident follows.
UTILITY_MEANS = {
    "cost": N_("the project's cost, so every supporter counts once"),
    "approval": N_("1 from each project, so cheaper projects go first"),
    "points": N_("the points it gave the project"),
}
DATES = ("date_begin", "date_end")


def render_html(data: ReportData) -> str:
    from jinja2 import Environment, FileSystemLoader, StrictUndefined

    environment = Environment(
        loader=FileSystemLoader(TEMPLATES),
        autoescape=True,
        undefined=StrictUndefined,
        trim_blocks=True,
        lstrip_blocks=True,
        extensions=["jinja2.ext.i18n"],
    )
    tr = data.translator
    environment.install_gettext_translations(tr.translations, newstyle=True)  # type: ignore[attr-defined]
    environment.filters.update(
        amount=tr.money, cents=tr.money_with_cents, highest=tr.highest_money, whole=tr.whole,
        percent=tr.percent, decimal=tr.decimal, price=tr.price,
    )  # fmt: skip
    return environment.get_template(TEMPLATE).render(page_context(data))


def page_context(data: ReportData) -> dict:
    from markupsafe import Markup

    election, explanation, comparison, tr = data.election, data.explanation, data.comparison, data.translator
    projects = {p.id: p for p in election.projects}
    counted = votes(election)
    project_votes = counted.of
    run = explanation.run
    spent = sum(projects[p].cost for p in explanation.outcome)
    colours = project_colours(comparison.methods)
    labels = [method_label(comparison, m, tr) for m in comparison.methods]
    return {
        "lang": tr.language,
        "title": election.meta.get("description") or election.source,
        "source": election.source,
        "facts": election_facts(election, tr),
        "budget": election.budget,
        "voters": len(election.ballots),
        "project_count": len(election.projects),
        "ballots": tr.gettext(BALLOTS[election.vote_type]),
        "counts_points": counted.counted != "supporters",
        "rule_title": tr.gettext(rule_named(run.rule).title),
        "run": run,
        "equal_share": election.budget / len(election.ballots) if len(election.ballots) else 0.0,
        "filled": explanation.filled,
        "project_ids": explanation.outcome,
        "comparison_step": explanation.comparison_step,
        "spent": spent,
        "spent_share": spent / election.budget if election.budget else 0.0,
        "funded": [
            {"round": step, "name": projects[step.project].name or "", "votes": project_votes[step.project]}
            for step in explanation.rounds
        ],
        "not_funded": [
            {
                "project": p,
                "name": projects[p.project].name or "",
                "cost": projects[p.project].cost,
                "votes": project_votes[p.project],
                "reason": p.plain.text(tr) if p.plain else p.reason,
            }
            for p in closest_first(explanation.not_funded, projects)
        ],
        "whole_procedure": explanation.whole_procedure,
        "margins": explanation.funded_margin,
        "run_figures_computed": explanation.run_figures_note is None,
        "model": model_shown(run.utility_model, tr),
        "utility_means": tr.gettext(UTILITY_MEANS[run.utility_model]),
        "comparison": comparison,
        "has_recorded": comparison.method(RECORDED) is not None,
        "methods": [
            {"figures": m, "label": label, "only_here": [(p, projects[p].name or "") for p in m.only_here]}
            for m, label in zip(comparison.methods, labels)
        ],
        "legend": [
            {"project": p, "name": projects[p].name or "", "colour": to_hex(colour)} for p, colour in colours.items()
        ],
        "voter_summary": explanation.voters,
        "ties": explanation.ties,
        # Markup: matplotlib's SVG, whose text matplotlib has escaped.
        "budget_chart": Markup(budget_chart(comparison.methods, labels, comparison.budget, election, tr, colours)),
        "spending_chart": Markup(spending_chart(explanation.voters.spent_shares, tr)),
    }


def model_shown(utility_model: str, tr: Translator) -> str:
    """A utility model's code, with its name in the language's words where they are other words."""
    if utility_model == "approval":
        name = tr.pgettext("utility model", "approval")
    elif utility_model == "points":
        name = tr.pgettext("utility model", "points")
    else:  # the same English word as the column "cost": a context of its own
        name = tr.pgettext("utility model", "cost")
    return utility_model if name == utility_model else f"{utility_model} ({name})"


def method_label(comparison: Comparison, figures: MethodFigures, tr: Translator) -> str:
    """How a person reads the method's name, in the report's language."""
    if figures.method == EQUAL_SHARES:
        return tr.gettext("Method of Equal Shares")
    if figures.method == RECORDED_RULE:
        return tr.gettext("Rule the file records (%(rule)s)", rule=comparison.recorded_rule)
    if figures.method == RECORDED:
        return tr.gettext("Recorded selection")
    return tr.gettext(USUAL_METHOD.title)


def election_facts(election: Election, tr: Translator) -> list[tuple[str, str]]:
    """What META says of where and when, each with its label, in the report's language."""
    facts = []
    for key, label in META_FACTS:
        value = election.meta.get(key)
        if value:
            shown = tr.date(value) if key in DATES else tr.country(value) if key == "country" else value
            facts.append((tr.gettext(label), shown))
    return facts
