"""The report's two charts as inline SVG: how each method splits the budget
among the projects it funds, and how much of their share the voters spent.
matplotlib is imported only when a chart is drawn."""

from __future__ import annotations

import io
import warnings
from contextlib import AbstractContextManager
from typing import TYPE_CHECKING, Any

from ..comparison import MethodFigures
from ..election import Election
from ..i18n import Translator

if TYPE_CHECKING:  # only for the type checker: importing zuvenk loads no matplotlib
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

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


def budget_chart(
    methods: tuple[MethodFigures, ...],
    labels: list[str],
    budget: float,
    election: Election,
    tr: Translator,
    colours: dict[str, Any],
) -> str:
    """One bar per method (named by its label), split into its funded projects in funding order, then what it
    leaves unspent."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import FuncFormatter

    cost = {p.id: p.cost for p in election.projects}
    with chart_style("budget"):
        figure = Figure(figsize=(7.0, 0.55 * len(methods) + 0.9))
        axes = figure.add_subplot()
        for row, method in enumerate(methods):
            draw_budget_bar(axes, row, method, cost, colours, budget)
        axes.set_yticks(range(len(methods)), [shortened(label, 28) for label in labels])
        axes.invert_yaxis()  # the first method on top
        axes.set_xlim(0, max([budget, *(m.spent for m in methods)]) or 1)
        axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: tr.whole(round(value))))
        currency = election.meta.get("currency")
        if currency:
            axes.set_xlabel(tr.gettext("money (%(currency)s); grey: not spent", currency=currency))
        else:
            axes.set_xlabel(tr.gettext("money; grey: not spent"))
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


def spending_chart(spent_shares: tuple[float, ...], tr: Translator) -> str:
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
        axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: tr.percent(value).replace(",0", "")))
        axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: tr.whole(round(value))))
        axes.set_xlabel(tr.gettext("part of their share that voters spent"))
        axes.set_ylabel(tr.pgettext("axis", "voters"))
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
