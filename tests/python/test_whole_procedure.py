"""Figures about the whole procedure: each one is checked by deciding the
election again through zuvenk.decide on an election rewritten by hand (the
project's cost changed, or ballots added), not through the code that found
it; the searches on made-up decisions; what the supporters of a project not
funded held and spent, against the engine's own rounds; and the answer for
an election too large for the searches."""

import dataclasses
import json
import math
import random

import pytest

import zuvenk
from zuvenk.explanations import _boundary_search as boundary_search
from zuvenk.explanations import _whole_procedure as procedure_figures
from zuvenk.rules import rule_arguments
from zuvenk.election import Ballot
from zuvenk.explanations import Procedure
from zuvenk.election import example_election
from zuvenk.rules import RuleOptions, explained_rule
from zuvenk.explanations import RunPayments

from helpers import DATA, RULE_FILES, small_election

STEP = 1 + 1e-9

# Small real elections, each with the rules its figures are checked under (the file's own where it records one).
SMALL = [
    (DATA / "Poland_Warszawa_2026_Miedzylesie_Radosc.pb", ("add1", "approval")),
    (DATA / "Poland_Czestochowa_2024_Trzech_Wieszczow.pb", ("utils",)),  # cumulative: the points model
    (DATA / "France_Toulouse_2022_12_-_Pont_des_Demoiselles_Ormeau_Montaudran_La_Terrasse_Malepere.pb",
     ("equalshares/add1",)),
    *((path, ("recorded",)) for path in RULE_FILES if "Assen" in path.name),
]
SMALL = [(path, rules) for path, rules in SMALL if path.exists()]


def with_cost(election, project: str, cost: float):
    projects = [dataclasses.replace(p, cost=cost) if p.id == project else p for p in election.projects]
    return dataclasses.replace(election, projects=projects)


def with_supporters(election, project: str, added: int, points: float = 1.0):
    voters = {b.voter for b in election.ballots}
    new = [f"added {i}" for i in range(added)]
    assert not voters & set(new)
    return dataclasses.replace(election, ballots=[*election.ballots, *(Ballot(v, {project: points}) for v in new)])


def funded(election, rule: str, utility: str | None) -> list[str]:
    """What the procedure funds; a tie the rule cannot break funds nothing, as the figures count it."""
    try:
        return [p.id for p in zuvenk.decide(election, rule, utility).funded]
    except zuvenk.UnresolvedTie:
        return []


def assert_turns_at_cost(election, rule, utility, project, cost):
    assert project in funded(with_cost(election, project, cost), rule, utility), f"{project} not funded at {cost!r}"
    above = with_cost(election, project, cost * STEP)
    assert project not in funded(above, rule, utility), f"{project} still funded above {cost!r}"


def sample(items, count, seed):
    items = list(items)
    return random.Random(seed).sample(items, min(count, len(items)))


def check_explanation(election, rule, utility=None, seed="", count=2):
    explanation = zuvenk.explain(election, rule, utility, whole_procedure=True)
    assert explanation.whole_procedure.computed
    json.dumps(explanation.as_json(), allow_nan=False)
    model = utility or rule_arguments(election).utility_model
    model = model if rule != "approval" else "cost"
    cost = {p.id: p.cost for p in election.projects}
    outcome = set(explanation.outcome)
    # A project of the run that the comparison step replaced has no figure of the whole procedure.
    assert all((m.highest_cost is None) == (m.project not in outcome) for m in explanation.funded_margin)
    assert all(p.cost_to_win is None for p in explanation.not_funded if p.project in outcome)
    for margin in sample([m for m in explanation.funded_margin if m.project in outcome], count, seed):
        assert margin.highest_cost >= cost[margin.project]
        assert_turns_at_cost(election, rule, utility, margin.project, margin.highest_cost)
    for project in sample([p for p in explanation.not_funded if p.project not in outcome], count, seed):
        if project.cost_to_win is not None:
            assert project.cost_to_win < cost[project.project]
            assert_turns_at_cost(election, rule, utility, project.project, project.cost_to_win)
        if project.supporters_to_win is not None:
            points = 1.0 if model != "points" else median_points(election, project.project)
            k = project.supporters_to_win
            assert project.project in funded(with_supporters(election, project.project, k, points), rule, utility)
            assert project.project not in funded(with_supporters(election, project.project, k - 1, points), rule,
                                                 utility)
    return explanation


def median_points(election, project):
    import statistics

    points = [b.points[project] for b in election.ballots if b.points.get(project)]
    return float(statistics.median(points)) if points else 1.0


@pytest.mark.parametrize("rule, utility", [("add1", None), ("approval", None), ("utils", "approval"),
                                           ("equalshares/add1-comparison", None)])
def test_every_figure_of_the_example_is_where_the_whole_procedure_turns(rule, utility):
    check_explanation(example_election(), rule, utility, count=10)


@pytest.mark.skipif(not SMALL, reason="shared/data is not beside the project")
@pytest.mark.parametrize("path, rules", SMALL, ids=[path.stem[:40] for path, _ in SMALL])
def test_sampled_figures_of_real_elections_are_verified_by_deciding_again(path, rules):
    election = zuvenk.read_election(path)
    for rule in rules:
        explanation = check_explanation(election, rule, seed=f"{path.stem}/{rule}")
        for project in explanation.not_funded:
            assert project.effective_support is None or 0 <= project.effective_support <= 1
            assert [m.amount for m in project.money_went_to] == sorted(
                (m.amount for m in project.money_went_to), reverse=True)


# Points with an entry of 0 points, which supports nothing: its voter's money counts for no list it names.
POINTS_WITH_A_ZERO = small_election("cumulative", [("A", 30), ("B", 40), ("C", 50)],
                                    ["A,B;2,1", "B,C;0,3", "A,C;1,1", "C;2", "B;1"], 100)


@pytest.mark.parametrize("election, rule", [
    (example_election(), "add1"), (example_election(), "approval"), (POINTS_WITH_A_ZERO, "add1"),
    (POINTS_WITH_A_ZERO, "utils"),
])
def test_what_supporters_held_and_paid_adds_up_to_their_shares(election, rule):
    chosen, method = explained_rule(rule, election)
    handed, raw = method.explanation(election, chosen.checked_utility(None), "rule", chosen.steps_for(RuleOptions()))
    payments = RunPayments.of(handed.arrays, handed.projects, raw["rounds"], raw["share"])
    args = rule_arguments(election, handed.utility_model)  # the supporters counted from the lists, not the arrays
    # The engine's rounds, spread over their supporters: each round's total and each voter's share spent.
    assert list(payments.round_totals) == [pytest.approx(r["paid"], rel=1e-9) for r in raw["rounds"]]
    assert list(payments.spent_by_voter / raw["share"]) == pytest.approx(raw["spent_shares"], abs=1e-12)
    explanation = zuvenk.explain(election, rule, whole_procedure=False)
    for project in explanation.not_funded:
        supporters = len(args.utilities[project.project])
        went = sum(m.amount for m in project.money_went_to)
        held = project.effective_support * args.cost[project.project]
        assert held + went == pytest.approx(supporters * raw["share"], rel=1e-9)
        assert project.plain.facts["supporters"] == supporters


MIEDZYLESIE = DATA / "Poland_Warszawa_2026_Miedzylesie_Radosc.pb"


@pytest.mark.parametrize("election, rule", [
    (example_election(), "add1"), (POINTS_WITH_A_ZERO, "add1"), (POINTS_WITH_A_ZERO, "equalshares/add1"),
    pytest.param(MIEDZYLESIE, "add1", marks=pytest.mark.skipif(not MIEDZYLESIE.exists(), reason="no shared/data")),
])
def test_the_procedure_decides_alike_from_the_ballots_arrays_and_from_supporter_lists(election, rule):
    # The searches decide from the arrays, sharing runs through the engine's memo; the lists,
    # with the voters added to them, are the reference.
    election = zuvenk.read_election(election) if not isinstance(election, zuvenk.Election) else election
    chosen, method = explained_rule(rule, election)
    steps = chosen.steps_for(RuleOptions())
    procedure = Procedure.of(election, method, rule_arguments(election, chosen.checked_utility(None)), "rule", steps)
    from_lists = dataclasses.replace(procedure, arrays=None)
    assert procedure.arrays is not None
    for project in procedure.args.projects[:12]:
        cost = procedure.args.cost[project]
        by_cost, by_supporters = procedure.run_memo(project), procedure.run_memo(project)
        for at in (cost / 3, cost / 1.5, cost, cost * 1.5, cost / 1.2, cost * 3):
            expected = from_lists.decided_at_cost(project, at)
            assert procedure.decided_at_cost(project, at) == expected
            assert procedure.decided_at_cost(project, at, by_cost) == expected
        for added in (1, 2, 5, 40, 3):
            expected = from_lists.funds_with_supporters(project, added)
            assert procedure.funds_with_supporters(project, added) == expected
            assert procedure.funds_with_supporters(project, added, by_supporters) == expected
        run_budget = procedure.decided_at_cost(project, cost).run_budget
        assert procedure.run_boundary(project, run_budget) == from_lists.run_boundary(project, run_budget)


@pytest.mark.parametrize("decision, low, guess, expected", [
    # Funded up to 10, not above: the guess above, below, on the boundary, or missing.
    (lambda c: c <= 10, 1.0, 17.0, 10.0),
    (lambda c: c <= 10, 1.0, 4.0, 10.0),
    (lambda c: c <= 10, 1.0, 10.0, 10.0),
    (lambda c: c <= 10, 1.0, None, 10.0),
    # Not monotone: funded on [1, 3] and [5, 8]; from a guess in the second stretch, its end.
    (lambda c: 1 <= c <= 3 or 5 <= c <= 8, 1.0, 6.0, 8.0),
    (lambda c: 1 <= c <= 3 or 5 <= c <= 8, 1.0, 4.0, 3.0),
])
def test_the_highest_funded_cost_is_a_verified_turning_point(decision, low, guess, expected):
    found = boundary_search.highest_funded_cost(decision, low, guess, ceiling=1e6)
    assert found == pytest.approx(expected, rel=2e-9)
    assert decision(found) and not decision(boundary_search.above(found))


@pytest.mark.parametrize("decision, cost, guess, expected", [
    (lambda c: c <= 10, 40.0, 12.0, 10.0),
    (lambda c: c <= 10, 40.0, 3.0, 10.0),
    (lambda c: c <= 10, 40.0, None, 10.0),
    (lambda c: False, 40.0, 12.0, None),  # no cost would do
])
def test_the_cost_to_win_is_a_verified_turning_point_or_none(decision, cost, guess, expected):
    found = boundary_search.cost_to_win(decision, cost, guess)
    if expected is None:
        assert found is None
    else:
        assert found == pytest.approx(expected, rel=2e-9)
        assert decision(found) and not decision(boundary_search.above(found))


@pytest.mark.parametrize("upwards, guide, most_decisions", [
    # A guide that names the turning point: two decisions, at it and a step above.
    (True, lambda c: 10.0, 3),
    (False, lambda c: 10.0, 3),
    # A guide that names it only from close above, where it narrows a bracket less than halving would.
    (False, lambda c: 10.0 if 10 < c < 10.5 else None, 20),
    # Guides that mislead (the wrong side, out of range, a slow crawl, nothing) cost steps, never the answer.
    (True, lambda c: c * 1.5, 80),
    (False, lambda c: 1e9, 80),
    (True, lambda c: c * (1 - 1e-3) if c > 10 else c * (1 + 1e-3), 80),
    (False, lambda c: None, 80),
])
def test_a_guided_search_ends_on_the_same_verified_turning_point(upwards, guide, most_decisions):
    decided = []

    def decision(c):
        decided.append(c)
        return c <= 10

    if upwards:
        found = boundary_search.highest_funded_cost(decision, 1.0, None, 1e6, guide)
    else:
        found = boundary_search.cost_to_win(decision, 40.0, None, guide)
    assert found == pytest.approx(10.0, rel=2e-9)
    assert decision(found) and not decision(boundary_search.above(found))
    assert len(set(decided)) <= most_decisions


@pytest.mark.parametrize("needed, guess, most, expected", [
    (7, 7, 100, 7), (7, 1, 100, 7), (7, 60, 100, 7), (1, 5, 100, 1), (500, 3, 100, None),
])
def test_the_fewest_supporters_are_counted_exactly(needed, guess, most, expected):
    assert boundary_search.fewest_added(lambda k: k >= needed, guess, most) == expected


def test_an_election_too_large_for_the_searches_says_so_and_how_to_get_them(monkeypatch):
    monkeypatch.setattr(procedure_figures, "DEFAULT_SECONDS", 0.0)
    explanation = zuvenk.explain(example_election())
    data = explanation.as_json()
    assert data["whole_procedure"]["computed"] is False
    assert "--whole-procedure" in data["whole_procedure"]["note"]
    assert all(p["cost_to_win"] is None and p["supporters_to_win"] is None for p in data["not_funded"])
    assert all(m["highest_cost"] is None for m in data["funded_margin"])
    # Asked for, they are computed whatever the size.
    assert zuvenk.explain(example_election(), whole_procedure=True).whole_procedure.computed


def test_an_election_too_large_for_the_run_figures_says_so_in_every_view(monkeypatch, capsys):
    from zuvenk.explanations import _explanation as explaining
    from zuvenk.cli import main
    from zuvenk.report import render_html, report_of

    monkeypatch.setattr(explaining, "RUN_FIGURES_MOST_WORK", 0)
    data = zuvenk.explain(example_election()).as_json()
    assert data["run_figures"]["computed"] is False
    assert "--run-figures" in data["run_figures"]["note"]
    assert all(p["run_cost_needed"] is None for p in data["not_funded"])
    assert all(m["run_highest_cost"] is None for m in data["funded_margin"])
    html = render_html(report_of(example_election(), language="pl"))
    assert "Nie obliczono kosztów, przy których" in html
    # Asked for, they are computed whatever the size; refused, never.
    asked = zuvenk.explain(example_election(), run_figures=True)
    assert asked.run_figures_note is None and all(m.run_highest_cost for m in asked.funded_margin)
    assert zuvenk.explain(example_election(), run_figures=False).run_figures_note is not None
    monkeypatch.undo()
    assert main(["explain", "--no-run-figures"]) == 0
    out = capsys.readouterr().out
    assert "were not computed, as asked" in out and "run highest cost" not in out


ZURICH = next((path for path in RULE_FILES if "Zurich_S5D10" in path.name), None)


@pytest.mark.skipif(ZURICH is None, reason="shared/data/pabulib-rules is not beside the project")
def test_zurich_with_zero_points_is_explained_in_valid_json():
    from helpers import zuvenk as tool

    result = tool("explain", "--json", str(ZURICH), timeout=600)
    assert result.returncode == 0, result.stderr
    data = json.loads(result.stdout, parse_constant=lambda name: pytest.fail(f"{name} in the JSON"))
    figures = [p["effective_support"] for p in data["not_funded"]] + [m["highest_cost"] for m in data["funded_margin"]]
    assert all(value is None or math.isfinite(value) for value in figures)
    assert tool("explain", str(ZURICH), columns=80, timeout=600).returncode == 0
