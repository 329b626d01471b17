"""The usual method (greedy) as a rule, and its comparison with the Method of
Equal Shares and the recorded selection, in the package and the tool."""

import json
from pathlib import Path

import pytest

import zuvenk
from zuvenk.comparison import _methods as comparison_module
from zuvenk.election import example_election

from helpers import RECORDED_EXAMPLE, TIE, malformed, small_election as election, zuvenk as run_zuvenk


# Each case: ballots, projects as the file lists them (id, cost), the votes, the budget, what greedy funds.
GREEDY_CASES = {
    "more_votes_first_though_dearer": ("approval", [("A", 60), ("B", 10)], ["A", "A", "A,B", "B"], 65, ["A"]),
    # As cities break them (test_city_rules.py: the recorded misses): the one listed first, though dearer.
    "equal_votes_the_one_listed_first": ("approval", [("A", 60), ("B", 50)], ["A,B", "A,B"], 60, ["A"]),
    "equal_votes_and_cost_the_one_listed_first": ("approval", [("B", 50), ("A", 50)], ["A,B"], 50, ["B"]),
    "skips_what_does_not_fit_and_fills_the_budget_exactly": (
        "approval", [("A", 70), ("B", 40), ("C", 30)], ["A,B,C", "A,B", "A"], 100, ["A", "C"]),
    "a_project_without_votes_is_never_funded": ("approval", [("A", 10), ("B", 10)], ["A"], 100, ["A"]),
    "cumulative_ballots_count_points_not_supporters": (
        "cumulative", [("A", 10), ("B", 10)], ["A;5", "B;1", "B;1"], 10, ["A"]),
    "ordinal_ballots_count_supporters_not_borda_points": (
        "ordinal", [("A", 10), ("B", 10), ("C", 10)], ["A,B,C", "C"], 10, ["C"]),
}


@pytest.mark.parametrize("vote_type, projects, ballots, budget, funded", GREEDY_CASES.values(), ids=GREEDY_CASES)
def test_greedy_funds_the_most_voted_projects_that_fit(vote_type, projects, ballots, budget, funded):
    outcome = zuvenk.decide(election(vote_type, projects, ballots, budget), "greedy")
    assert [p.id for p in outcome.funded] == funded


def test_greedy_gives_the_outcome_of_every_rule():
    example = example_election()
    outcome = zuvenk.decide(example, "greedy")
    # Votes R1 5; R2, R3, R4, R6 4; R5, R7 3. The fours go as listed: R2, R3, R4; R6 (12,000) no
    # longer fits in the 1,000 left, nor do R5 and R7.
    assert [(p.id, p.supporters) for p in outcome.funded] == [("R1", 5), ("R2", 4), ("R3", 4), ("R4", 4)]
    assert (outcome.rule, outcome.utility_model, outcome.spent, outcome.ties) == ("greedy", "supporters", 99000, ())
    assert set(outcome.as_json()) == set(zuvenk.decide(example).as_json())

    with pytest.raises(ValueError, match="greedy counts votes as the approval ballots give them and takes no utility"):
        zuvenk.decide(example, "greedy", utility="cost")
    with pytest.raises(ValueError, match="greedy-no-skip is the usual method; completions, the fill and the comparison"):
        zuvenk.decide(example, "greedy-no-skip", fill=True)
    with pytest.raises(ValueError, match="greedy is not the Method of Equal Shares and has no explanation"):
        zuvenk.explain(example, "greedy")




@pytest.mark.parametrize("ballots_at_a_time", [None, 1, 5])  # the table summed whole, a ballot, or uneven slices
def test_the_comparison_of_the_example_as_worked_by_hand(monkeypatch, ballots_at_a_time):
    if ballots_at_a_time:
        monkeypatch.setattr(comparison_module, "BALLOTS_AT_A_TIME", ballots_at_a_time)
    # Per voter: what the funded projects each voter voted for add up to. Equal Shares funds R1, R4,
    # R6, R5; their supporters number 5 + 4 + 4 + 3 = 16, their money 5 * 42,000 + 4 * 9,000 +
    # 4 * 12,000 + 3 * 25,000 = 369,000; v08 (R7 only) has none. Greedy takes R1 (5 votes), then the
    # four with 4 votes as listed, R2, R3, R4 (R6 no longer fits): 5 + 4 + 4 + 4 = 17 supporters and
    # 438,000; v04 (R5, R6) and v08 have none. The recorded R1, R2, R3: 13 and 402,000; v04, v08 and
    # v10 have none.
    comparison = zuvenk.compare(zuvenk.parse_election(RECORDED_EXAMPLE, "recorded.pb"))
    figures = {m.method: (m.funded, m.spent, m.spent_share, m.voters_with_funded_project, m.funded_per_voter,
                          m.money_per_voter, m.only_here) for m in comparison.methods}
    assert figures == {
        "equal_shares": (("R1", "R4", "R6", "R5"), 88000, 0.88, 11 / 12, 16 / 12, 30750, ("R6", "R5")),
        "greedy": (("R1", "R2", "R3", "R4"), 99000, 0.99, 10 / 12, 17 / 12, 36500, ()),
        "recorded": (("R1", "R2", "R3"), 90000, 0.9, 9 / 12, 13 / 12, 33500, ()),
    }
    assert (comparison.budget, comparison.voters, comparison.rule, comparison.utility_model) == (100000, 12, "add1",
                                                                                           "cost")
    # Without a recorded selection, under the rule approval (R4, R6, R3): R1 and R2 are greedy's alone.
    plain = zuvenk.compare(example_election(), rule="approval")
    assert [(m.method, m.only_here) for m in plain.methods] == [("equal_shares", ("R6",)), ("greedy", ("R1", "R2"))]


def test_compare_in_the_tool(tmp_path: Path):
    path = tmp_path / "recorded.pb"
    path.write_text(RECORDED_EXAMPLE)
    result = run_zuvenk("compare", "--json", str(path))
    assert result.returncode == 0, result.stderr
    data = json.loads(result.stdout)
    assert set(data) == {"file", "budget", "voters", "rule", "utility", "methods", "ties", "steps", "comparison_step",
                         "recorded_rule"}
    assert data["steps"] == {"completion": "add1", "fill": False, "comparison": False}
    assert list(data["methods"]) == ["equal_shares", "greedy", "recorded"]
    assert data["methods"]["greedy"] == {
        "funded": ["R1", "R2", "R3", "R4"], "spent": 99000, "spent_share": 0.99,
        "voters_with_funded_project": 10 / 12, "funded_per_voter": 17 / 12, "money_per_voter": 36500,
        "only_here": [],
    }

    table = run_zuvenk("compare", str(path)).stdout
    assert "│ money spent " in table and "│              88,000 │" in table
    assert "Funded by Equal Shares (add1) only: R6, R5" in table and "Funded by Recorded selection only: none" in table
    greedy = json.loads(run_zuvenk("--json", "--rule", "greedy").stdout)
    assert [p["id"] for p in greedy["funded"]] == ["R1", "R2", "R3", "R4"] and greedy["rule"] == "greedy"


@pytest.mark.parametrize("command", [["compare"], ["report", "-o", "report.html"]], ids=["compare", "report"])
@pytest.mark.parametrize("text, options, status, message", [
    (malformed(8, "B;twenty"), [], 2, "bad.pb:8: cost of project B 'twenty' is not a number"),
    (TIE, [], 1, "bad.pb: unresolved tie between projects B, A in round 1 of the run with a budget of 40: the "
                 "tie-breaking rule cannot narrow it; decide it as the election's regulation says, or with --ties "
                 "listed, which funds the tied project listed first in the file"),
], ids=["malformed", "tie"])
def test_compare_and_report_fail_in_one_line(tmp_path: Path, monkeypatch, command, text, options, status, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.pb").write_text(text)
    result = run_zuvenk(*command, "bad.pb", *options, columns=40)
    assert (result.returncode, result.stdout, result.stderr) == (status, "", f"zuvenk: {message}\n")
    assert not (tmp_path / "report.html").exists()


def test_greedy_is_no_rule_to_explain_compare_or_report():
    for command in (["explain"], ["compare"], ["report", "-o", "report.html"]):
        result = run_zuvenk(*command, "--rule", "greedy")
        assert result.returncode == 2
        assert "argument --rule: invalid choice: 'greedy' (choose from 'add1', 'utils', 'approval'," in result.stderr
