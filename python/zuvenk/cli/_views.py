"""What the tool prints: the console's tables and lines for an outcome, an
explanation, a comparison and a folder, and its one-line messages. Every
text from a file is shown as it is, never read as markup, with control
characters written out."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

from rich.console import Console
from rich.table import Table
from rich.text import Text

from ..comparison import Comparison, MethodFigures
from ..election import Project
from ..errors import UnresolvedTie
from ..explanations import Explanation, FundedMargin, NotFunded, Round, RunSummary, VoterSummary, closest_first
from ..i18n import TERMINAL, counted, decimal, money, percent, price, score, whole
from ..report import ReportData
from ..rules import (
    COMPLETIONS_BY_NAME,
    UTILITY_MEANINGS,
    ComparisonStep,
    DecidedTie,
    Outcome,
    RuleOptions,
    Steps,
    raises_budget,
    rule_named,
)
from ._json_output import json_text
from ._results import Explained, Result
from ._terminal_tables import COUNT, ID, MONEY, NAME, TEXT, fitted_table
from ._terminal_text import literal, print_error


def unresolved_tie_message(source: str, tie: UnresolvedTie, options: RuleOptions) -> str:
    raised = raises_budget(options.rule, options.completion)
    run = f" of the run with a budget of {money(tie.run_budget)}" if raised else ""
    return (
        f"{source}: unresolved tie between projects {', '.join(tie.projects)} in round {tie.round}{run}: "
        "the tie-breaking rule cannot narrow it; decide it as the election's regulation says, or with "
        "--ties listed, which funds the tied project listed first in the file"
    )


def ties_lines(ties: tuple[DecidedTie, ...]) -> list[str]:
    return [
        f"Round {tie.round}: tie between {', '.join(tie.tied)} decided for {tie.chosen}, listed first." for tie in ties
    ]


def show_one(console: Console, result: Result, as_json: bool) -> int:
    """Prints one election's answer, as tables or JSON, or its failure."""
    if result.answer is None:
        print_error(result.error or "")
        return result.status
    if isinstance(result.answer, ReportData):
        raise TypeError("a report is written to its file, not shown")
    if as_json:
        print(json_text(result.answer.as_json()))
        return 0
    heading = f"{result.name}: {result.description}" if result.description else result.name
    if isinstance(result.answer, Explained):
        print_explanation(console, result.answer, heading)
    elif isinstance(result.answer, Comparison):
        print_comparison(console, result.answer, heading)
    elif isinstance(result.answer, Outcome):
        print_outcome(console, result.answer, heading)
    else:
        raise TypeError(f"no view of {type(result.answer).__name__}")
    return 0


def print_outcome(console: Console, outcome: Outcome, heading: str) -> None:
    console.print(literal(heading))
    table = Table()
    table.add_column("#", justify="right")
    table.add_column("project")
    table.add_column("name")
    table.add_column("cost", justify="right")
    table.add_column("supporters", justify="right")
    for rank, project in enumerate(outcome.funded, 1):
        table.add_row(
            str(rank), literal(project.id), literal(project.name or ""), money(project.cost), str(project.supporters)
        )
    console.print(table)
    console.print(
        Text(
            f"Rule {rule_shown(outcome.rule, outcome.utility_model, outcome.steps)}: "
            f"{counted(len(outcome.funded), 'project', 'projects')} funded, "
            f"{money(outcome.spent)} spent of a budget of {money(outcome.budget)} ({percent(outcome.spent_share)})."
        )
    )
    for line in [*steps_lines(outcome.filled, outcome.comparison_step), *ties_lines(outcome.ties)]:
        console.print(literal(line))
    agreement = outcome.record_agreement()
    if agreement is not None:
        console.print(
            Text(
                f"The file records {counted(len(agreement['recorded']), 'selected project', 'selected projects')}; "
                f"{counted(agreement['agree'], 'of them is', 'of them are')} funded here."
            )
        )
        if agreement["computed_only"]:
            console.print(literal(f"  Funded here only: {', '.join(agreement['computed_only'])}"))
        if agreement["recorded_only"]:
            console.print(literal(f"  Recorded only: {', '.join(agreement['recorded_only'])}"))


def rule_shown(rule: str, utility_model: str, steps: Steps | None) -> str:
    """The rule with its utility model, and the steps after its run that are not the rule's own."""
    row = rule_named(rule)
    shown = "" if steps is None else steps.shown_beside(row.own_steps)
    return row.shown_with(utility_model) + (f", with {shown}" if shown else "")


def steps_lines(filled: tuple[str, ...], step: ComparisonStep | None) -> list[str]:
    """What the greedy fill added and what the comparison step found."""
    lines = [f"The greedy fill funded {', '.join(filled)}."] if filled else []
    if step is not None:
        kept = "the usual method's outcome replaces it" if step.replaced else "the method's outcome is kept"
        lines.append(
            f"Comparison step: {counted(step.prefer_method, 'voter prefers', 'voters prefer')} the method's outcome, "
            f"{whole(step.prefer_usual)} the usual method's; {kept}."
        )
    return lines


def print_comparison(console: Console, comparison: Comparison, heading: str) -> None:
    console.print(literal(heading))
    table = titled_table(
        f"Budget {money(comparison.budget)}, {counted(comparison.voters, 'voter', 'voters')}; "
        "the Method of Equal Shares by rule "
        f"{rule_shown(comparison.rule, comparison.utility_model, comparison.steps)}",
        (("", "left"), *((comparison.label(m), "right") for m in comparison.methods)),
    )
    for label, shown in COMPARISON_ROWS:
        table.add_row(label, *(shown(m) for m in comparison.methods))
    console.print(table)
    for method in comparison.methods:
        only = ", ".join(method.only_here) or "none"
        console.print(literal(f"Funded by {comparison.label(method)} only: {only}"))
    for line in [*steps_lines((), comparison.comparison_step), *ties_lines(comparison.ties)]:
        console.print(literal(line))


# The rows of the comparison: what each shows of a method's figures.
COMPARISON_ROWS: tuple[tuple[str, Callable[[MethodFigures], str]], ...] = (
    ("projects funded", lambda m: str(len(m.funded))),
    ("money spent", lambda m: money(m.spent)),
    ("share of the budget", lambda m: percent(m.spent_share)),
    ("voters with a funded project they voted for", lambda m: percent(m.voters_with_funded_project)),
    ("funded projects a voter voted for, on average", lambda m: decimal(m.funded_per_voter)),
    ("money of them, on average", lambda m: money(round(m.money_per_voter))),
)


def print_explanation(console: Console, explained: Explained, heading: str) -> None:
    explanation, projects = explained.explanation, explained.projects
    console.print(literal(heading))
    console.print(Text(run_line(explanation.run)))
    width = console.width
    console.print(funded_table(explanation, projects, width))
    if explanation.not_funded:
        console.print(not_funded_table(explanation, projects, width))
        for project in closest_first(explanation.not_funded, projects):
            reason = project.plain.text(TERMINAL) if project.plain else project.reason
            console.print(literal(f"{project.project}: {reason}."))
    whole = explanation.whole_procedure
    if whole.note:
        console.print(literal(f"Note: {whole.note}."))
    console.print(Text(voters_line(explanation.voters)))
    for line in [*steps_lines(explanation.filled, explanation.comparison_step), *ties_lines(explanation.ties)]:
        console.print(literal(line))
    console.print(Text("Technical details, about the explained run alone (what the rules are handed held fixed):"))
    console.print(rounds_table(explanation.rounds, width))
    if explanation.run_figures_note:
        console.print(literal(f"Note: {explanation.run_figures_note}."))
        return
    if explanation.not_funded:
        console.print(run_figures_table(explanation.not_funded, projects, width))
    if explanation.funded_margin:
        console.print(run_margins_table(explanation.funded_margin, projects, width))


def run_line(run: RunSummary) -> str:
    steps = Steps(COMPLETIONS_BY_NAME[run.completion], run.fill, run.comparison_step)
    rule = (
        f"Rule {rule_shown(run.rule, run.utility_model, steps)}, budget {money(run.budget)}; a supporter draws "
        f"{UTILITY_MEANINGS[run.utility_model]}; explained run:"
    )
    if run.raises:
        return (
            f"{rule} {counted(run.raises, 'raise', 'raises')} of one unit per voter, "
            f"a budget of {money(run.run_budget)}, {money(run.share)} per voter. The raises are a step of the "
            f"computation: the money spent is the budget of {money(run.budget)}."
        )
    return f"{rule} that budget, {money(run.share)} per voter."


def titled_table(title: str, columns: tuple[tuple[str, str], ...]) -> Table:
    table = Table(title=title, title_justify="left")
    for column, justify in columns:
        table.add_column(column, justify=justify)  # type: ignore[arg-type]  # "left" or "right"
    return table


def funded_table(explanation: Explanation, projects: dict[str, Project], width: int) -> Table:
    highest = {m.project: m.highest_cost for m in explanation.funded_margin}
    rows = [
        [str(number), step.project, projects[step.project].name or "", step.cost, step.supporters,
         highest.get(step.project)]
        for number, step in enumerate(explanation.rounds, 1)
    ]  # fmt: skip
    return fitted_table(
        "Funded, in funding order, with the highest cost at which the whole procedure would still fund each",
        [TEXT("#"), ID("project"), NAME, MONEY("cost"), COUNT("supporters"), MONEY("highest cost", floor=True)],
        rows,
        width,
    )


def not_funded_table(explanation: Explanation, projects: dict[str, Project], width: int) -> Table:
    rows = [
        [p.project, projects[p.project].name or "", projects[p.project].cost, p.cost_to_win, p.supporters_to_win,
         None if p.effective_support is None else percent(p.effective_support)]
        for p in closest_first(explanation.not_funded, projects)
    ]  # fmt: skip
    return fitted_table(
        "Not funded, closest first: the highest cost at which the whole procedure would fund each, the more "
        "supporters it needed, and the share of its cost its supporters still held",
        [ID("project"), NAME, MONEY("cost"), MONEY("cost to win", floor=True), COUNT("more supporters"),
         TEXT("support")],
        rows,
        width,
    )  # fmt: skip


def rounds_table(rounds: tuple[Round, ...], width: int) -> Table:
    rows = [
        [str(number), step.project, price(step.price), score(step.score), step.supporters, step.paid_in_full,
         step.capped, step.paid]
        for number, step in enumerate(rounds, 1)
    ]  # fmt: skip
    return fitted_table(
        "Rounds of the run: price per unit of utility, score (1 / price), supporters paying in full or capped",
        [TEXT("#"), ID("project"), TEXT("price"), TEXT("score"), COUNT("supporters"), COUNT("in full"),
         COUNT("capped"), MONEY("paid")],
        rows,
        width,
    )  # fmt: skip


def run_figures_table(not_funded: tuple[NotFunded, ...], projects: dict[str, Project], width: int) -> Table:
    rows = [
        [p.project, ENGINE_REASONS_SHOWN.get(p.reason, p.reason), p.dropped_in_round, p.shortfall, p.run_cost_needed]
        for p in closest_first(not_funded, projects)
    ]
    return fitted_table(
        "Not funded in the run: the pass in which it was dropped, its shortfall at the end, and the cost at which "
        "the same run would fund it",
        [ID("project"), TEXT("engine reason"), COUNT("dropped in round"), MONEY("shortfall"),
         MONEY("run cost needed", floor=True)],
        rows,
        width,
    )  # fmt: skip


def run_margins_table(margins: tuple[FundedMargin, ...], projects: dict[str, Project], width: int) -> Table:
    rows = [[m.project, projects[m.project].cost, m.run_highest_cost] for m in margins]
    return fitted_table(
        "Funded in the run: the highest cost at which the same run would still fund each",
        [ID("project"), MONEY("cost"), MONEY("run highest cost", floor=True)],
        rows,
        width,
    )


# The engine's reasons in the technical table, in its own terms.
ENGINE_REASONS_SHOWN = {"dropped": "unaffordable", "never_priced": "never priced"}


def voters_line(voters: VoterSummary) -> str:
    line = (
        f"{counted(voters.count, 'voter', 'voters')}: {counted(voters.with_funded_project, 'supports', 'support')} "
        "a funded project, "
        f"{whole(voters.spent_nothing)} spent nothing"
    )
    if voters.count == 0 or voters.min is None or voters.median is None or voters.max is None:
        return line + "."
    return (
        f"{line}; spent of their budget: least {percent(voters.min)}, median {percent(voters.median)}, "
        f"most {percent(voters.max)}."
    )


def print_summary(console: Console, results: list[Result], rule: str) -> None:
    """A folder's elections, one row each, in the order of the files."""
    table = titled_table(
        f"Rule {rule}: {counted(len(results), 'election', 'elections')}",
        (
            ("file", "left"), ("funded", "right"), ("spent", "right"), ("budget", "right"),
            ("spent share", "right"), ("recorded selection", "left"),
        ),
    )  # fmt: skip
    for result in results:
        outcome = result.answer
        if not isinstance(outcome, Outcome):
            table.add_row(literal(result.name), "", "", "", "", literal(result.error or "", style="red"))
            continue
        record = outcome.record_agreement()
        agreement = "" if record is None else f"{record['agree']} of {len(record['recorded'])} funded"
        table.add_row(
            literal(result.name), str(len(outcome.funded)), money(outcome.spent), money(outcome.budget),
            percent(outcome.spent_share), agreement,
        )  # fmt: skip
    console.print(table)


def folder_json(results: list[Result]) -> list[dict[str, Any]]:
    """A folder's elections as JSON: each outcome, or the file's failure."""
    return [
        r.answer.as_json() if isinstance(r.answer, Outcome) else {"file": r.name, "error": r.error} for r in results
    ]
