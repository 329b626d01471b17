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
from ..i18n import EN, Wording
from ..rules import COMPLETIONS_BY_NAME, votes
from ._charts import budget_chart, project_colours, spending_chart, to_hex
from ._data import ReportData

TABLE_KEYS = frozenset(EN)
TEMPLATES = Path(__file__).with_name("templates")
TEMPLATE = "report.html.jinja"
# META keys that describe where and when the election was held, with the words that name them.
META_FACTS = (
    ("country", "fact.country"),
    ("unit", "fact.unit"),
    ("subunit", "fact.subunit"),
    ("instance", "fact.edition"),
    ("date_begin", "fact.voting_opened"),
    ("date_end", "fact.voting_closed"),
    ("rule", "fact.recorded_rule"),
)
DATES = ("date_begin", "date_end")


def render_html(data: ReportData) -> str:
    from jinja2 import Environment, FileSystemLoader, StrictUndefined

    environment = Environment(
        loader=FileSystemLoader(TEMPLATES),
        autoescape=True,
        undefined=StrictUndefined,
        trim_blocks=True,
        lstrip_blocks=True,
    )
    words = data.wording
    environment.filters.update(
        amount=words.money, cents=words.money_with_cents, highest=words.highest_money, whole=words.whole,
        percent=words.percent, decimal=words.decimal, price=words.price,
    )  # fmt: skip
    return environment.get_template(TEMPLATE).render(page_context(data))


def page_context(data: ReportData) -> dict:
    from markupsafe import Markup

    election, explanation, comparison, words = data.election, data.explanation, data.comparison, data.wording
    projects = {p.id: p for p in election.projects}
    counted = votes(election)
    project_votes = counted.of
    run = explanation.run
    spent = sum(projects[p].cost for p in explanation.outcome)
    colours = project_colours(comparison.methods)
    return {
        "w": words,
        "lang": words.language,
        "title": election.meta.get("description") or election.source,
        "source": election.source,
        "facts": election_facts(election, words),
        "budget": election.budget,
        "voters": len(election.ballots),
        "project_count": len(election.projects),
        "ballots": words(f"ballot.{election.vote_type}")
        if f"ballot.{election.vote_type}" in TABLE_KEYS
        else election.vote_type,
        "counts_points": counted.counted != "supporters",
        "rule_words": rule_words(run.rule, words),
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
                "reason": p.plain.text(words) if p.plain else p.reason,
            }
            for p in closest_first(explanation.not_funded, projects)
        ],
        "whole_procedure": explanation.whole_procedure,
        "margins": explanation.funded_margin,
        "run_figures_computed": explanation.run_figures_note is None,
        "utility_means": words(f"utility.{run.utility_model}"),
        "completion": COMPLETIONS_BY_NAME[run.completion],
        "comparison": comparison,
        "has_recorded": comparison.method(RECORDED) is not None,
        "methods": [
            {
                "figures": m,
                "label": method_label(comparison, m, words),
                "only_here": [(p, projects[p].name or "") for p in m.only_here],
            }
            for m in comparison.methods
        ],
        "legend": [
            {"project": p, "name": projects[p].name or "", "colour": to_hex(colour)} for p, colour in colours.items()
        ],
        "voter_summary": explanation.voters,
        "ties": explanation.ties,
        # Markup: matplotlib's SVG, whose text matplotlib has escaped.
        "budget_chart": Markup(
            budget_chart(
                comparison.methods,
                [method_label(comparison, m, words) for m in comparison.methods],
                comparison.budget,
                election,
                words,
                colours,
            )
        ),
        "spending_chart": Markup(spending_chart(explanation.voters.spent_shares, words)),
    }


def rule_words(rule: str, words: Wording) -> str:
    key = f"rule.{rule}"
    return words(key) if key in TABLE_KEYS else words("rule.equal_shares")


def method_label(comparison: Comparison, figures: MethodFigures, words: Wording) -> str:
    """How a person reads the method's name, in the report's language."""
    if figures.method == EQUAL_SHARES:
        return words("rule.equal_shares")
    if figures.method == RECORDED_RULE:
        return words("label.recorded_rule", rule=comparison.recorded_rule)
    if figures.method == RECORDED:
        return words("label.recorded")
    return words("label.greedy")


def election_facts(election: Election, words: Wording) -> list[tuple[str, str]]:
    return [
        (words(label), words.date(election.meta[key]) if key in DATES else election.meta[key])
        for key, label in META_FACTS
        if election.meta.get(key)
    ]
