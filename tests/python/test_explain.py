"""Explanations of the rules: figures checked by hand on the built-in example,
what every explanation of a real election must satisfy (the cost it reports
as needed is where the run's decision turns), and the package's records."""

import dataclasses
import functools
import json
import os
import random
import re
import subprocess
import sys

import pytest

import zuvenk
from zuvenk import _engine
from zuvenk.rules import engine
from zuvenk.rules import _arguments as arguments_module
from zuvenk.rules import RuleArguments, rule_arguments
from zuvenk.election import example_election
from zuvenk.explanations import REASONS, Explanation, Round, VoterSummary
from zuvenk.election import read_election
from zuvenk.rules import EQUAL_SHARES_RULES, rule_named

from helpers import DATA, HOSTILE as CONSOLE_HOSTILE, REAL_FILES, zuvenk as zuvenk_tool


# Above a reported boundary cost by this much, the run decides the other way.
PAST_THE_BOUNDARY = 1 + 1e-9

# The example under add1 with cost utilities (every supporter counts once), worked by hand. Run 0, at
# 8,333.33 per voter, funds R4, R6, R3 (51,000) and leaves room for R1, whose
# five supporters need 8,400 each. The completion raises the budget until the
# outcome leaves room for no project. The raises start from the budget
# rounded down to whole units per voter (99,996; shares of 8,333 + k), and the
# first such run is the 2,751st raise: 11,084 per voter, a budget of 133,008.
#   pass 1: R1 scores 5 (8,400 each); nothing else can.
#   pass 2: R3 is dropped: v02 and v09 hold 2,684 after R1, 27,536 < 30,000.
#           R4 and R6 score 4; R4 is cheaper.
#   pass 3: R6, 3,000 each.
#   pass 4: R2 (its supporters hold 17,786) and R7 (16,452) are dropped. R5:
#           v10 holds 5,834 and v04 8,084, both capped; v06 pays
#           25,000 - 13,918 = 11,082, a score of 25,000 / 11,082.
# Needed costs: R2 and R7 what their supporters held when dropped (none of
# them pays later). R3 at cost c stays affordable to pass 4, where v02, v09
# (2,684) and v12 (8,084) are capped and v06 pays c - 13,452; it beats R5
# while c <= 25,000 * 13,452 / 13,918 = 24,162.95 (on equal scores R3 is the
# cheaper). Shortfalls at the end: R3 lacks 30,000 - 13,454 (v06 kept 2 after
# R5, v12 8,084 after R6).
# Margins: R1 up to 5 shares, 55,420. R4 above 10,736 (v01 holds 2,684 after
# R1) scores below R6 in pass 2; in pass 3 v01 pays 2,684, v03 and v10 8,084,
# v07 c - 18,852, which beats R2's score 18,000 / 6,316 while
# c < 18,852 * 18,000 / 11,684 = 29,042.79 (on equal scores R2 is the
# cheaper). R6 up to what its supporters hold in pass 3, 39,836; R5 up to
# what they hold in pass 4, 25,002.
# Spent: v08 supports only R7 and spends nothing, v10 spends all, the median
# voter 8,400 of 11,084.
ADD1_BY_HAND = {
    "run": {"budget": 100000, "run_budget": 133008, "raises": 2751, "share": 11084},
    # project, what a supporter paying in full pays, score, supporters, paid in full, capped
    "rounds": [
        ("R1", 8400, 5, 5, 5, 0),
        ("R4", 2250, 4, 4, 4, 0),
        ("R6", 3000, 4, 4, 4, 0),
        ("R5", 11082, 25000 / 11082, 3, 1, 2),
    ],
    # project, reason, dropped in pass, shortfall, cost needed
    "not_funded": [
        ("R2", "dropped", 4, 214, 17786),
        ("R3", "dropped", 2, 16546, 25000 * 13452 / 13918),
        ("R7", "dropped", 4, 43548, 16452),
    ],
    "funded_margin": [("R1", 55420), ("R4", 18852 * 18000 / 11684), ("R6", 39836), ("R5", 25002)],
    # count, with a funded project, spent nothing, median, max
    "voters": (12, 11, 1, 8400 / 11084, 1.0),
}

# The example under approval (every supporter counts once), at 8,333.33 per voter.
#   pass 1: R1 is dropped (5 shares < 42,000); R2, R3, R4, R6 score 4, R4 is the cheapest.
#   pass 2: R6 (cheaper than R2 and R3, all at 4).
#   pass 3: R3: v12 holds 5,333.33 (capped), the others pay 74,000 / 9 each,
#           a score of 135 / 37 = 3.649, above R2's 3.620 (v03 capped).
#   pass 4: R2 (15,361.11), R5 (8,527.78) and R7 (25,000) are dropped.
# R2 needs less than it lacks at the end: in pass 3 it beats R3 while
# 3c / (c - 3,083.33) >= 135 / 37, up to c = 17,343.75 (the cheaper on equal
# scores). R1's shortfall: its supporters hold 206,750 / 9 at the end.
# Margins: R3 up to what its supporters hold in pass 3, 30,333.33; R6 up to
# what they hold once R4 and R2 are funded, 24,333.33 (above 18,000 R2 goes
# first). R4 up to just below 18,000: above 12,000 R6 goes first and R4
# follows in pass 2, scoring 4 as R2 does and the cheaper of the two; at
# 18,000 they tie with the same cost and as many supporters, a tie the rule
# cannot break, so the highest cost at which R4 is funded is the largest
# below 18,000.
APPROVAL_BY_HAND = {
    "run": {"budget": 100000, "run_budget": 100000, "raises": 0, "share": 100000 / 12},
    "rounds": [
        ("R4", 2250, 4, 4, 4, 0),
        ("R6", 3000, 4, 4, 4, 0),
        ("R3", 74000 / 9, 135 / 37, 4, 3, 1),
    ],
    "not_funded": [
        ("R1", "dropped", 1, 42000 - 206750 / 9, 5 * 100000 / 12),
        ("R2", "dropped", 4, 18000 - 138250 / 9, 17343.75),
        ("R5", "dropped", 4, 25000 - 76750 / 9, 76750 / 9),
        ("R7", "dropped", 4, 35000, 25000),
    ],
    "funded_margin": [("R4", 18000), ("R6", 73000 / 3), ("R3", 91000 / 3)],
    "voters": (12, 9, 3, 4125 / (100000 / 12), 1.0),
}


@dataclasses.dataclass(frozen=True)
class ExplainedElection:
    args: RuleArguments
    rule: str
    explanation: Explanation


def explained(election, rule: str) -> ExplainedElection:
    """The explanation of the run alone: the whole procedure's figures have tests of their own."""
    return ExplainedElection(rule_arguments(election), rule, zuvenk.explain(election, rule, whole_procedure=False))


def approx(value):
    return pytest.approx(value, rel=1e-9, abs=1e-9)


def funds_at(case: ExplainedElection, project: str, cost: float) -> bool:
    """Whether the explained run funds project at this cost, all else equal
    (what its supporters are handed included): the run at the explained
    run's budget, raised or not, without completion."""
    args = dataclasses.replace(case.args, cost={**case.args.cost, project: cost}, budget=case.explanation.run.run_budget)
    engine_rule = rule_named(case.rule).method.engine_rule
    return project in engine.decision(engine_rule, args, completion="none")["outcome"]


def assert_decision_turns_at(case: ExplainedElection, project: str, cost: float) -> None:
    assert funds_at(case, project, cost), f"{project} is not funded at the reported {cost!r}"
    assert not funds_at(case, project, cost * PAST_THE_BOUNDARY), f"{project} is still funded above {cost!r}"


@pytest.mark.parametrize("rule, by_hand", [("add1", ADD1_BY_HAND), ("approval", APPROVAL_BY_HAND)])
def test_the_example_as_worked_by_hand(rule, by_hand):
    case = explained(example_election(), rule)
    explanation = case.explanation
    completion = "add1" if rule == "add1" else "none"
    assert explanation.run.as_json() == {
        "rule": rule, "utility": "cost", **by_hand["run"], "completion": completion, "fill": False,
        "comparison": False}
    # A supporter draws the project's cost: it pays the price times the cost, and the score is 1 / price.
    assert [(r.project, r.price * r.cost, r.score, r.supporters, r.paid_in_full, r.capped)
            for r in explanation.rounds] == [
        (project, approx(paid), approx(score), *counts) for project, paid, score, *counts in by_hand["rounds"]
    ]
    assert all(r.score == approx(1 / r.price) for r in explanation.rounds)
    assert all(r.paid == approx(r.cost) for r in explanation.rounds)
    assert [(p.project, p.reason, p.dropped_in_round, p.shortfall, p.run_cost_needed)
            for p in explanation.not_funded] == [
        (project, reason, dropped, approx(shortfall), approx(needed))
        for project, reason, dropped, shortfall, needed in by_hand["not_funded"]
    ]
    assert [(m.project, m.run_highest_cost) for m in explanation.funded_margin] == [
        (project, approx(highest)) for project, highest in by_hand["funded_margin"]
    ]
    voters = explanation.voters
    count, with_funded, spent_nothing, median, most = by_hand["voters"]
    assert (voters.count, voters.with_funded_project, voters.spent_nothing, voters.min) == (count, with_funded,
                                                                                            spent_nothing, 0)
    assert (voters.median, voters.max) == (approx(median), approx(most))
    for p in explanation.not_funded:
        assert_decision_turns_at(case, p.project, p.run_cost_needed)
    for m in explanation.funded_margin:
        assert_decision_turns_at(case, m.project, m.run_highest_cost)


@functools.cache
def real_election(path):
    return read_election(path)


def boundary_sample(case: ExplainedElection, seed: str) -> list[tuple[str, float]]:
    """The closest not-funded candidate, one other at random and one funded
    project at random, each with the cost its decision turns at."""
    explanation = case.explanation
    candidates = [p for p in explanation.not_funded if p.run_cost_needed is not None]
    rng = random.Random(seed)
    sample = []
    if candidates:
        closest = max(candidates, key=lambda p: p.run_cost_needed / case.args.cost[p.project])
        others = [p for p in candidates if p is not closest]
        sample += [(p.project, p.run_cost_needed) for p in [closest, *rng.sample(others, min(1, len(others)))]]
    if explanation.funded_margin:
        margin = rng.choice(explanation.funded_margin)
        sample.append((margin.project, margin.run_highest_cost))
    return sample


@pytest.mark.skipif(not REAL_FILES, reason="shared/data/pabulib is not beside the project")
@pytest.mark.parametrize("rule", EQUAL_SHARES_RULES)
@pytest.mark.parametrize("path", REAL_FILES, ids=[p.stem for p in REAL_FILES])
def test_what_every_explanation_of_a_real_election_satisfies(path, rule):
    election = real_election(path)
    case = explained(election, rule)
    explanation, args = case.explanation, case.args
    assert explanation.outcome == [p.id for p in zuvenk.decide(election, rule).funded]
    outcome = [r.project for r in explanation.rounds]  # the run's own, before any step after it
    assert all(r.paid == pytest.approx(r.cost, rel=1e-9) for r in explanation.rounds)
    assert [m.project for m in explanation.funded_margin] == outcome
    assert all(m.run_highest_cost >= args.cost[m.project] for m in explanation.funded_margin)

    assert [p.project for p in explanation.not_funded] == [p for p in dict.fromkeys(args.projects) if p not in outcome]
    for project in explanation.not_funded:
        assert project.reason in REASONS
        is_candidate = project.reason in ("dropped", "never_priced")
        assert (project.run_cost_needed is not None, project.shortfall is not None) == (is_candidate, is_candidate)
        assert (project.dropped_in_round is not None) == (project.reason == "dropped")
        if project.reason == "dropped":
            assert 1 <= project.dropped_in_round <= len(outcome) + 1 and project.shortfall > 0

    run, voters = explanation.run, explanation.voters
    assert voters.count == len(set(args.voters)) and voters.with_funded_project <= voters.count
    assert all(0 <= share <= 1 + 1e-12 for share in voters.spent_shares)
    assert run.share == pytest.approx(run.run_budget / len(args.voters), rel=1e-12)
    if run.completion != "none":
        assert run.run_budget >= run.budget and (run.raises == 0) == (run.run_budget == run.budget)
    else:
        assert (run.run_budget, run.raises) == (run.budget, 0)

    for project, cost in boundary_sample(case, f"{path.stem}/{rule}"):
        assert_decision_turns_at(case, project, cost)


# An explanation as the engine returns it, for a stand-in that records its call.
ENGINE_EXPLANATION = {
    "outcome": ["R4", "R6"],
    "run_budget": 100012.0,
    "raises": 1,
    "share": 100012.0 / 12,
    "rounds": [
        {"project": "R4", "cost": 9000.0, "score": 4.0, "price": 2250.0, "supporters": 4, "paid_in_full": 4,
         "capped": 0, "paid": 9000.000000000002},
        {"project": "R6", "cost": 12000.0, "score": 3.5, "price": 12000 / 3.5, "supporters": 4, "paid_in_full": 3,
         "capped": 1, "paid": 12000.0},
    ],
    "not_funded": [
        {"project": "R1", "reason": "dropped", "dropped_in_round": 1, "shortfall": 1000.0, "cost_needed": 41000.0},
        {"project": "R7", "reason": "never_priced", "dropped_in_round": None, "shortfall": 5.0, "cost_needed": 59000.0},
    ],
    "funded_margin": [{"project": "R4", "highest_cost": 9500.0}, {"project": "R6", "highest_cost": 12000.0}],
    "spent_shares": [0.5, 0.0, 1.0, 0.25],
    "with_funded_project": 3,
    "ties": [],
}


@pytest.mark.parametrize("rule, engine_rule, completion, utility", [
    # Under the cost model a supporter of R1 (42,000) draws its cost, handed to the rules as 1.
    ("add1", "equal_shares_add1", "add_one", 1.0),
    ("utils", "equal_shares_utils", "none", 1.0),
    ("approval", "equal_shares", "none", 1.0),  # the engine counts supporters, whatever the utilities
    ("equalshares/add1", "equal_shares_utils", "add_one_while_fits", 1.0),
])
def test_explain_calls_the_engine_rule_and_returns_records(monkeypatch, rule, engine_rule, completion, utility):
    calls = []
    for name in ("explanation", "explanation_of_ballots"):
        monkeypatch.setattr(_engine, name, lambda *args, name=name, **options:
                            calls.append((name, args, options)) or ENGINE_EXPLANATION, raising=False)
    election = example_election()
    explanation = zuvenk.explain(election, rule, utility="cost", whole_procedure=False)

    (called, args, options), = calls
    assert options == {
        "ties_listed": False, "completion": completion, "model": None, "fill_votes": None, "boundaries": True}
    if engine_rule == "equal_shares":  # it counts supporters: handed the supporter lists
        assert called == "explanation"
        called_rule, voters, projects, cost, utilities, budget = args
        assert len(voters) == 12 and utilities["R1"][0] == ("v01", utility)
    else:  # handed the ballots' arrays, as deciding is
        assert called == "explanation_of_ballots"
        called_rule, projects, cost, offsets, chosen, utilities, budget = args
        assert len(offsets) == 13 and utilities is None
    assert (called_rule, budget, projects[:2], cost["R1"]) == (engine_rule, 100000, ["R1", "R2"], 42000)
    assert explanation.run == zuvenk.RunSummary(rule, "cost", 100000, 100012.0, 1, 100012.0 / 12,
                                                {"add_one": "add1", "none": "none"}.get(completion, "add1-while-fits"))
    assert explanation.outcome == ["R4", "R6"]
    assert explanation.rounds[0].rounding == pytest.approx(1.8e-12, rel=0.1)
    assert explanation.voters == VoterSummary(4, 3, 1, 0.0, 0.375, 1.0, (0.5, 0.0, 1.0, 0.25))

    as_json = explanation.as_json()
    # The JSON names the record's utility_model and comparison_step as it always has: utility, comparison.
    json_names = {"utility_model": "utility", "comparison_step": "comparison"}
    assert as_json["run"] == {json_names.get(k, k): v for k, v in dataclasses.asdict(explanation.run).items()}
    # Prices per unit of the utility a supporter draws: the engine's, per unit handed, over the cost.
    assert as_json["rounds"] == [{**r, "price": r["price"] / r["cost"]} for r in ENGINE_EXPLANATION["rounds"]]
    # The engine's figures are about the run: run_ in the JSON, beside the whole procedure's (not computed here).
    assert [{"project": p["project"], "reason": p["reason"]["code"], "dropped_in_round": p["dropped_in_round"],
             "shortfall": p["shortfall"], "cost_needed": p["run_cost_needed"]} for p in as_json["not_funded"]] == \
        ENGINE_EXPLANATION["not_funded"]
    assert all(p["cost_to_win"] is None and p["supporters_to_win"] is None for p in as_json["not_funded"])
    assert as_json["funded_margin"] == [{"project": m["project"], "run_highest_cost": m["highest_cost"],
                                         "highest_cost": None} for m in ENGINE_EXPLANATION["funded_margin"]]
    assert as_json["voters"] == {"count": 4, "with_funded_project": 3, "spent_nothing": 1, "min": 0.0,
                                 "median": 0.375, "max": 1.0}


PAYMENT_FILES = [path for path in (DATA / "Poland_Wieliczka_2023_Green_Budget.pb",
                                    DATA.parent / "pabulib-rules" / "Switzerland_Zurich_S5D10.pb") if path.exists()]


@pytest.mark.skipif(not PAYMENT_FILES, reason="shared/data is not beside the project")
@pytest.mark.parametrize("entries_at_a_time", [1, 5])  # an entry at a time, or uneven slices
@pytest.mark.parametrize("path", PAYMENT_FILES, ids=[p.stem for p in PAYMENT_FILES])
def test_the_voters_payments_are_the_same_followed_a_slice_of_entries_at_a_time(monkeypatch, path,
                                                                                   entries_at_a_time):
    # Zurich's ballots have entries of 0 points, which support nothing.
    election = real_election(path)
    utility = "points" if election.vote_type != "approval" else "cost"
    whole = zuvenk.explain(election, "utils", utility, whole_procedure=False)
    monkeypatch.setattr(arguments_module, "COUNTED_AT_A_TIME", entries_at_a_time)
    sliced = zuvenk.explain(election, "utils", utility, whole_procedure=False)
    assert sliced.not_funded == whole.not_funded and sliced.voters == whole.voters
    assert any(p.money_went_to for p in whole.not_funded)


def test_an_election_without_voters_has_no_spent_shares():
    assert VoterSummary.of([], 0) == VoterSummary(0, 0, 0, None, None, None, ())


def test_the_package_api_without_the_console_library():
    program = (
        "import sys, zuvenk\n"
        "from zuvenk.election import EXAMPLE\n"
        "election = zuvenk.parse_election(EXAMPLE)\n"
        "print([p.id for p in zuvenk.decide(election).funded], [p.id for p in zuvenk.decide(election, 'approval').funded])\n"
        "print(sorted(m for m in sys.modules if m == 'zuvenk.cli' or m.split('.')[0] in ('rich', 'jinja2', 'matplotlib')))\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, env=env, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["['R1', 'R4', 'R6', 'R5'] ['R4', 'R6', 'R3']", "[]"]


def test_explain_prints_the_tables_of_the_example():
    result = zuvenk_tool("explain")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("built-in example: A small riverside neighbourhood")
    assert "Rule add1 (cost utilities), budget 100,000; a supporter draws the project's cost" in result.stdout
    assert "explained run: 2,751 raises" in result.stdout
    assert "the money spent is the budget of 100,000." in result.stdout
    tables = tables_by_title_start(result.stdout)
    assert [row[1] for row in tables["Funded, in funding order"]] == ["R1", "R4", "R6", "R5"]
    assert [row[0] for row in tables["Not funded, closest first"]] == ["R2", "R3", "R7"]
    assert [row[1] for row in tables["Rounds of the run"]] == ["R1", "R4", "R6", "R5"]
    assert "R7: its 3 supporters had 16,452 left of the 60,000 it costs, after paying for project R1." in result.stdout
    assert "12 voters: 11 support a funded project, 1 spent nothing;" in result.stdout

    data = json.loads(zuvenk_tool("explain", "--json", "--rule", "approval").stdout)
    assert set(data) == {"file", "run", "rounds", "not_funded", "funded_margin", "voters", "ties", "filled",
                         "comparison_step", "whole_procedure", "run_figures"}
    assert data["file"] == "built-in example" and data["whole_procedure"]["computed"]
    assert data["run_figures"] == {"computed": True, "note": None}
    assert set(data["run"]) == {"rule", "utility", "budget", "run_budget", "raises", "share", "completion", "fill",
                                "comparison"}
    assert data["run"]["rule"] == "approval" and data["run"]["raises"] == 0
    assert {tuple(r) for r in data["rounds"]} == {
        ("project", "cost", "score", "price", "supporters", "paid_in_full", "capped", "paid")}
    assert {tuple(p) for p in data["not_funded"]} == {
        ("project", "reason", "dropped_in_round", "shortfall", "run_cost_needed", "cost_to_win", "supporters_to_win",
         "effective_support", "money_went_to")}
    assert {tuple(m) for m in data["funded_margin"]} == {("project", "run_highest_cost", "highest_cost")}
    assert set(data["voters"]) == {"count", "with_funded_project", "spent_nothing", "min", "median", "max"}
    r1 = next(p for p in data["not_funded"] if p["project"] == "R1")
    assert r1["reason"] == {"code": "dropped", "text": "its 5 supporters had only 41,666.67 of the 42,000 it costs"}
    assert r1["money_went_to"] == [] and r1["effective_support"] == approx(41666.666666666664 / 42000)


def test_explain_prints_the_text_of_the_file_literally(tmp_path):
    path = tmp_path / "[bold]x\x1b.pb"
    path.write_text(CONSOLE_HOSTILE)
    result = zuvenk_tool("explain", str(path))
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("[bold]x\\x1b.pb: [bold]red\\x1b[31m[/]\n")
    funded = tables_by_title_start(result.stdout)["Funded, in funding order"]
    assert sorted(row[1:3] for row in funded) == [["P\\x9b", "back\\x08space"], ["[/]", "bell\\x07[/]"]]
    assert not set(result.stdout) & {"\x1b", "\x07", "\x9b", "\x08"}


# The explanation's tables, by how their titles begin.
TABLE_TITLES = ("Funded, in funding order", "Not funded, closest first", "Rounds of the run",
                "Not funded in the run", "Funded in the run")


def tables_by_title_start(output: str) -> dict[str, list[list[str]]]:
    """Each table's rows by the start of its title, which may wrap over the lines above it."""
    tables, rows, lines = {}, None, output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("┏"):
            above = lines[max(number - 5, 0):number]
            title = next(t for line_above in reversed(above) for t in TABLE_TITLES if line_above.startswith(t))
            rows = tables[title] = []
        elif line.startswith("│") and rows is not None:
            rows.append([cell.strip() for cell in line.strip("│").split("│")])
    return tables


WIELICZKA = DATA / "Poland_Wieliczka_2023_Green_Budget.pb"
NUMBER = re.compile(r"^-?[\d,]+(\.\d+)?%?$")


@pytest.mark.skipif(not WIELICZKA.exists(), reason="shared/data/pabulib is not beside the project")
def test_in_80_columns_no_number_id_or_header_is_cut():
    result = zuvenk_tool("explain", "--whole-procedure", str(WIELICZKA), columns=80, timeout=600)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert max(map(len, lines)) <= 80
    data = json.loads(zuvenk_tool("explain", "--json", "--no-whole-procedure", str(WIELICZKA)).stdout)
    ids = {r["project"] for r in data["rounds"]} | {p["project"] for p in data["not_funded"]}
    tables = tables_by_title_start(result.stdout)
    assert len(tables) == 5
    for title, rows in tables.items():
        for row in rows:
            for cell in row:
                # Only a name gives way, with an ellipsis; every other cell is a whole id, number or word.
                assert "…" not in cell or not NUMBER.match(cell.rstrip("…")), (title, row)
            assert row[0] in ids or row[1] in ids, (title, row)
            numbers = [cell for cell in row if NUMBER.match(cell)]
            assert all("…" not in cell for cell in numbers)
    # Headers wrap between words and are never cut.
    headers = [line for line in lines if line.startswith("┃")]
    assert not any("…" in line for line in headers)
    assert "Note:" not in result.stdout, "the whole-procedure figures are computed"
