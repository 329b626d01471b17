"""A results report that a city can publish: one self-contained HTML file
(inline CSS and SVG charts, no request to anywhere) that prints on A4.

It shows the election, the projects the Method of Equal Shares funds with
what their supporters paid, the projects left out and why, the comparison
with the usual method (greedy) and the recorded selection, two charts and a
technical section, all in the election's language (wording.py): META
language, unless another is asked for.
Jinja2 and matplotlib are imported only when a report is rendered, so that
importing zuvenk loads neither.
"""

from __future__ import annotations

import io
import warnings
from contextlib import AbstractContextManager
from dataclasses import dataclass
from pathlib import Path
from typing import TYPE_CHECKING, Any

from .._progress import ProgressCallback
from ..comparison import (
    EQUAL_SHARES,
    RECORDED,
    RECORDED_RULE,
    Comparison,
    EqualSharesResult,
    MethodFigures,
    comparison_of,
)
from ..election import Election
from ..explanations import Explanation, closest_first, explain
from ..i18n import EN, Wording, language_of
from ..rules import COMPLETIONS_BY_NAME, DEFAULT_RULE, Steps, votes

TABLE_KEYS = frozenset(EN)

if TYPE_CHECKING:  # only for the type checker: importing zuvenk loads no matplotlib
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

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
# Text in the charts is SVG text in the browser's own fonts, read as it is: no TeX, no mathtext.
CHART_STYLE = {
    "svg.fonttype": "none",
    "text.usetex": False,
    "text.parse_math": False,
    "font.size": 9,
    "font.family": "sans-serif",
    "axes.spines.top": False,
    "axes.spines.right": False,
}
# Distinct colours for up to 60 projects; beyond, colours repeat and the legend's numbers tell them apart.
SEGMENT_COLOURS = ("tab20", "tab20b", "tab20c")
UNSPENT_COLOUR = "#e6e6e6"
LABELLED_SEGMENT = 0.05  # of the bar: a narrower segment's label is turned upright
SMALL_SEGMENT = 0.012  # of the bar: a narrower segment is named only in the legend below the chart
SPENT_SHARE_BINS = 10


@dataclass(frozen=True)
class ReportData:
    """Everything the report shows of one election."""

    election: Election
    explanation: Explanation
    comparison: Comparison
    wording: Wording


def report_of(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
    language: str | None = None,
    whole_procedure: bool | None = None,
    progress: ProgressCallback | None = None,
    run_figures: bool | None = None,
) -> ReportData:
    """Explains the rule's outcome (a rule with explanations, or recorded) and
    compares it, for a report in the language asked for (else the file's
    META language, else English); failures as zuvenk.explain raises them."""
    explanation = explain(
        election, rule, utility, ties, completion, fill, comparison, whole_procedure, progress, run_figures
    )
    run = explanation.run
    steps = Steps(COMPLETIONS_BY_NAME[run.completion], run.fill, run.comparison)
    result = EqualSharesResult(
        run.rule, run.utility, explanation.outcome, explanation.ties, steps, explanation.comparison_step
    )
    wording = Wording(language_of(election.meta, language), election.meta.get("currency") or None)
    return ReportData(election, explanation, comparison_of(election, result, ties), wording)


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
        "utility_means": words(f"utility.{run.utility}"),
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
        "budget_chart": Markup(budget_chart(comparison, election, words, colours)),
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


def budget_chart(comparison: Comparison, election: Election, words: Wording, colours: dict[str, Any]) -> str:
    """One bar per method, split into its funded projects in funding order, then what it leaves unspent."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import FuncFormatter

    cost = {p.id: p.cost for p in election.projects}
    with chart_style("budget"):
        figure = Figure(figsize=(7.0, 0.55 * len(comparison.methods) + 0.9))
        axes = figure.add_subplot()
        for row, method in enumerate(comparison.methods):
            draw_budget_bar(axes, row, method, cost, colours, comparison.budget)
        labels = [method_label(comparison, m, words) for m in comparison.methods]
        axes.set_yticks(range(len(comparison.methods)), [shortened(label, 28) for label in labels])
        axes.invert_yaxis()  # the first method on top
        axes.set_xlim(0, max([comparison.budget, *(m.spent for m in comparison.methods)]) or 1)
        axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: words.whole(round(value))))
        currency = election.meta.get("currency") or ""
        axes.set_xlabel(words("chart.budget.axis", currency=currency).replace(" ()", ""))
        return svg_of(figure)


def project_colours(methods: tuple[MethodFigures, ...]) -> dict[str, Any]:
    """One colour per project, the same in every bar, from three palettes of twenty before any repeats."""
    from matplotlib import colormaps

    palette = [colormaps[name](index) for name in SEGMENT_COLOURS for index in range(colormaps[name].N)]
    projects = dict.fromkeys(p for method in methods for p in method.funded)
    return {project: palette[index % len(palette)] for index, project in enumerate(projects)}


def to_hex(colour: Any) -> str:
    from matplotlib.colors import to_hex as hex_of

    return hex_of(colour)


def draw_budget_bar(
    axes: Axes, row: int, method: MethodFigures, cost: dict[str, float], colours: dict[str, Any], budget: float
) -> None:
    left = 0.0
    width = max(budget, method.spent) or 1.0
    for project in method.funded:
        axes.barh(row, cost[project], left=left, color=colours[project], edgecolor="white", linewidth=0.5)
        share = cost[project] / width
        # The id where it fits across the segment, turned upright where the segment is narrow; the legend names all.
        if share >= LABELLED_SEGMENT:
            axes.text(left + cost[project] / 2, row, shortened(project), ha="center", va="center", fontsize=7)
        elif share >= SMALL_SEGMENT:
            axes.text(
                left + cost[project] / 2, row, shortened(project, 6), ha="center", va="center", fontsize=5,
                rotation=90,
            )  # fmt: skip
        left += cost[project]
    if left < budget:
        axes.barh(row, budget - left, left=left, color=UNSPENT_COLOUR)


def shortened(label: str, most: int = 10) -> str:
    return label if len(label) <= most else label[: most - 1] + "…"


def spending_chart(spent_shares: tuple[float, ...], words: Wording) -> str:
    """How many voters spent which share of their budget."""
    import numpy as np
    from matplotlib.figure import Figure
    from matplotlib.ticker import FuncFormatter

    with chart_style("spending"):
        figure = Figure(figsize=(7.0, 2.4))
        axes = figure.add_subplot()
        # Shares a rounding above 1 belong to the last bin (a national vote has millions: numpy's clip).
        shares = np.clip(np.asarray(spent_shares, dtype=float), 0.0, 1.0)
        axes.hist(shares, bins=SPENT_SHARE_BINS, range=(0.0, 1.0), color="#3b6ea5", edgecolor="white")
        axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: words.percent(value).replace(",0", "")))
        axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: words.whole(round(value))))
        axes.set_xlabel(words("chart.spending.axis_x"))
        axes.set_ylabel(words("chart.spending.axis_y"))
        return svg_of(figure)


def chart_style(name: str) -> AbstractContextManager[None]:
    import matplotlib

    # A salt per chart keeps the ids of two charts on one page apart.
    style: dict[Any, Any] = {**CHART_STYLE, "svg.hashsalt": f"zuvenk-{name}"}
    return matplotlib.rc_context(style)


def svg_of(figure: Figure) -> str:
    """The figure as an <svg> element to inline: no XML prolog, no metadata, no date."""
    buffer = io.StringIO()
    with warnings.catch_warnings():
        # The text stays SVG text that the browser sets in its own fonts, which have the
        # CJK or emoji glyphs that matplotlib's DejaVu Sans lacks to measure them.
        warnings.filterwarnings("ignore", r"Glyph \d+ .* missing from font", UserWarning)
        figure.savefig(
            buffer,
            format="svg",
            bbox_inches="tight",
            metadata={"Creator": None, "Date": None, "Format": None, "Type": None},
        )
    text = buffer.getvalue()
    return text[text.index("<svg") :]
