"""A results report that a city can publish: one self-contained HTML file
(inline CSS and SVG charts, no request to anywhere) that prints on A4.

It shows the election, the projects the Method of Equal Shares funds with the
price their supporters paid, the projects left out and why, the comparison
with the usual method (greedy) and the recorded selection, and two charts.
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

from .arguments import UTILITY_EFFECTS, UTILITY_WORDS
from .comparison import Comparison, EqualSharesResult, MethodFigures, comparison_of
from .election import Election
from .explanation import REASON_TEXT, Explanation, closest_first, explain
from .formatting import decimal, money, percent, price, whole
from .greedy import votes
from .rules import DEFAULT_RULE, rule_named
from .steps import COMPLETIONS_BY_NAME, Steps

if TYPE_CHECKING:  # only for the type checker: importing zuvenk loads no matplotlib
    from matplotlib.axes import Axes
    from matplotlib.colors import Colormap
    from matplotlib.figure import Figure

TEMPLATES = Path(__file__).with_name("templates")
TEMPLATE = "report.html.jinja"
# META keys that describe where and when the election was held, as the report names them.
META_FACTS = (
    ("country", "Country"),
    ("unit", "Unit"),
    ("subunit", "Subunit"),
    ("instance", "Edition"),
    ("date_begin", "Voting opened"),
    ("date_end", "Voting closed"),
    ("rule", "Rule the file records"),
)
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
SEGMENT_COLOURS = "tab20"
UNSPENT_COLOUR = "#e6e6e6"
LABELLED_SEGMENT = 0.05  # of the budget: narrower segments carry no label
SPENT_SHARE_BINS = 10


@dataclass(frozen=True)
class ReportData:
    """Everything the report shows of one election."""

    election: Election
    explanation: Explanation
    comparison: Comparison


def report_of(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
) -> ReportData:
    """Explains the rule's outcome (a rule with explanations, or recorded) and
    compares it; failures as zuvenk.explain raises them."""
    explanation = explain(election, rule, utility, ties, completion, fill, comparison)
    run = explanation.run
    steps = Steps(COMPLETIONS_BY_NAME[run.completion], run.fill, run.comparison)
    result = EqualSharesResult(
        run.rule, run.utility, explanation.outcome, explanation.ties, steps, explanation.comparison_step
    )
    return ReportData(election, explanation, comparison_of(election, result, ties))


def render_html(data: ReportData) -> str:
    from jinja2 import Environment, FileSystemLoader, StrictUndefined

    environment = Environment(
        loader=FileSystemLoader(TEMPLATES),
        autoescape=True,
        undefined=StrictUndefined,
        trim_blocks=True,
        lstrip_blocks=True,
    )
    environment.filters.update(amount=money, whole=whole, percent=percent, decimal=decimal, price=price)
    return environment.get_template(TEMPLATE).render(page_context(data))


def page_context(data: ReportData) -> dict:
    from markupsafe import Markup

    election, explanation, comparison = data.election, data.explanation, data.comparison
    projects = {p.id: p for p in election.projects}
    counted = votes(election)
    project_votes = counted.of
    run = explanation.run
    return {
        "title": election.meta.get("description") or election.source,
        "source": election.source,
        "facts": election_facts(election),
        "currency": election.meta.get("currency", ""),
        "budget": election.budget,
        "voters": len(election.ballots),
        "project_count": len(election.projects),
        "vote_type": election.vote_type,
        "counts_points": counted.counted != "supporters",
        "votes_counted": counted.counted,
        "rule": run.rule,
        "rule_name": rule_named(run.rule).report_words,
        "utility": run.utility,
        "utility_means": f"{UTILITY_WORDS[run.utility]}, so {UTILITY_EFFECTS[run.utility]}",
        "completion": COMPLETIONS_BY_NAME[run.completion],
        "filled": explanation.filled,
        "project_ids": explanation.outcome,
        "comparison_step": explanation.comparison_step,
        "run": run,
        "spent": sum(projects[p].cost for p in explanation.outcome),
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
                "reason": REASON_TEXT.get(p.reason, p.reason),
            }
            for p in closest_first(explanation.not_funded, projects)
        ],
        "comparison": comparison,
        "methods": [
            {
                "figures": m,
                "label": comparison.label(m),
                "only_here": [(p, projects[p].name or "") for p in m.only_here],
            }
            for m in comparison.methods
        ],
        "voter_summary": explanation.voters,
        "ties": explanation.ties,
        # Markup: matplotlib's SVG, whose text matplotlib has escaped.
        "budget_chart": Markup(budget_chart(comparison, election)),
        "spending_chart": Markup(spending_chart(explanation.voters.spent_shares)),
    }


def election_facts(election: Election) -> list[tuple[str, str]]:
    return [(label, election.meta[key]) for key, label in META_FACTS if election.meta.get(key)]


def budget_chart(comparison: Comparison, election: Election) -> str:
    """One bar per method, split into its funded projects in funding order, then what it leaves unspent."""
    from matplotlib import colormaps
    from matplotlib.figure import Figure
    from matplotlib.ticker import FuncFormatter

    colours = project_colours(comparison.methods, colormaps[SEGMENT_COLOURS])
    cost = {p.id: p.cost for p in election.projects}
    with chart_style("budget"):
        figure = Figure(figsize=(7.0, 0.55 * len(comparison.methods) + 0.9))
        axes = figure.add_subplot()
        for row, method in enumerate(comparison.methods):
            draw_budget_bar(axes, row, method, cost, colours, comparison.budget)
        axes.set_yticks(range(len(comparison.methods)), [comparison.label(m) for m in comparison.methods])
        axes.invert_yaxis()  # the first method on top
        axes.set_xlim(0, max([comparison.budget, *(m.spent for m in comparison.methods)]) or 1)
        axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: money(value)))
        axes.set_xlabel("money; grey: left unspent")
        return svg_of(figure)


def project_colours(methods: tuple[MethodFigures, ...], colour_map: Colormap) -> dict[str, Any]:
    """One colour per project, the same in every bar."""
    projects = dict.fromkeys(p for method in methods for p in method.funded)
    return {project: colour_map(index % colour_map.N) for index, project in enumerate(projects)}


def draw_budget_bar(
    axes: Axes, row: int, method: MethodFigures, cost: dict[str, float], colours: dict[str, Any], budget: float
) -> None:
    left = 0.0
    for project in method.funded:
        axes.barh(row, cost[project], left=left, color=colours[project], edgecolor="white", linewidth=0.5)
        if budget and cost[project] / budget >= LABELLED_SEGMENT:
            axes.text(left + cost[project] / 2, row, shortened(project), ha="center", va="center", fontsize=7)
        left += cost[project]
    if left < budget:
        axes.barh(row, budget - left, left=left, color=UNSPENT_COLOUR)


def shortened(label: str, most: int = 10) -> str:
    return label if len(label) <= most else label[: most - 1] + "…"


def spending_chart(spent_shares: tuple[float, ...]) -> str:
    """How many voters spent which share of their budget."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import PercentFormatter

    with chart_style("spending"):
        figure = Figure(figsize=(7.0, 2.4))
        axes = figure.add_subplot()
        # Shares a rounding above 1 belong to the last bin.
        shares = [min(max(share, 0.0), 1.0) for share in spent_shares]
        axes.hist(shares, bins=SPENT_SHARE_BINS, range=(0.0, 1.0), color="#3b6ea5", edgecolor="white")
        axes.xaxis.set_major_formatter(PercentFormatter(1.0))
        axes.set_xlabel("share of their budget that voters spent")
        axes.set_ylabel("voters")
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
