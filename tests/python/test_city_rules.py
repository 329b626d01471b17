"""Deciding elections as cities did: what a supporter draws under each utility
model, the completions, the fill and the comparison step of the Method of
Equal Shares, the usual method's variants, and --rule recorded on real files."""

import json
import math

import pytest

import zuvenk
from zuvenk.rules import rule_arguments, rule_named
from zuvenk.errors import NotApplicable

from helpers import DATA, REAL_FILES, RULE_FILES, small_election, zuvenk as run_zuvenk


def funded(outcome: zuvenk.Outcome) -> list[str]:
    return [p.id for p in outcome.funded]


# Two voters with 500 each. A (100) gets 5 points from each, B (1,000) 10 from each.
# Drawing points, A's supporters pay 100 for 10 points (10 a point), B's 1,000 for
# 20 (50 a point): A goes first, and B no longer fits what they hold (450 each).
TWO_VOTERS = small_election("cumulative", [("A", 100), ("B", 1000)], ["A,B;5,10", "A,B;5,10"], 1000)


def test_a_supporter_draws_its_points_under_the_points_model(tmp_path):
    assert funded(zuvenk.decide(TWO_VOTERS, "utils", utility="points")) == ["A"]
    path = tmp_path / "two.pb"
    path.write_text("META\nkey;value\nbudget;1000\nvote_type;cumulative\nPROJECTS\nproject_id;cost\nA;100\nB;1000\n"
                    "VOTES\nvoter_id;vote;points\n1;A,B;5,10\n2;A,B;5,10\n")
    result = run_zuvenk("--json", "--rule", "utils", "--utility", "points", str(path))
    data = json.loads(result.stdout)
    assert [p["id"] for p in data["funded"]] == ["A"] and data["utility"] == "points"
    assert data["utility_means"].startswith("the points its ballot gives the project")


def test_an_entry_of_zero_points_is_no_support():
    election = small_election("cumulative", [("A", 10), ("B", 10)], ["A,B;0,2", "A;1"], 20)
    assert rule_arguments(election).utilities == {"A": [("v1", 1.0)], "B": [("v0", 2.0)]}  # the points, as drawn
    assert rule_arguments(election, "cost").utilities == {"A": [("v1", 1.0)], "B": [("v0", 1.0)]}
    outcome = zuvenk.decide(election, "utils")
    assert sorted((p.id, p.supporters) for p in outcome.funded) == [("A", 1), ("B", 1)]
    assert zuvenk.decide(election, "greedy").funded[0].supporters == 1
    # v0 pays for B alone: it spends all of its 10.
    assert zuvenk.explain(election, "utils").voters.spent_shares == (1.0, 1.0)


@pytest.mark.skipif(not (DATA.parent / "pabulib-rules" / "Switzerland_Zurich_S5D10.pb").exists(),
                    reason="shared/data/pabulib-rules is not beside the project")
def test_zero_points_of_a_real_file_leave_every_budget_a_number():
    election = zuvenk.read_election(DATA.parent / "pabulib-rules" / "Switzerland_Zurich_S5D10.pb")
    explanation = zuvenk.explain(election, "utils")
    assert all(math.isfinite(share) for share in explanation.voters.spent_shares)
    assert all(step.score > 0 for step in explanation.rounds)


# Three voters with 4 each (v0's ballot is empty); A (5) has v2, B (12) has v1 and v2.
# At 4 each nothing is affordable. One raise (5 each): A (v2 pays 5, score 1) while B
# lacks 2; A leaves 7, too little for B: add-one stops. At 6 each B scores 2 (6 each)
# and goes first, after which v2 cannot pay for A: B alone fits the budget, and does up
# to 10 each; at 11 each v2 has 5 left for A, and the outcome (17) overspends.
RAISES = small_election("approval", [("A", 5), ("B", 12)], ["", "B", "A,B"], 12)
# Votes: B 2, A 1. The fill funds B (12) into the empty outcome of one run; after A
# nothing fits in the 7 left.
COMPLETION_CASES = {
    "one_run": ("utils", None, False, [], ()),
    "add_one_stops_when_no_project_has_room": ("utils", "add1", False, ["A"], ()),
    "add_one_while_the_next_raise_fits": ("utils", "add1-while-fits", False, ["B"], ()),
    "the_rule_own_completion": ("add1", None, False, ["A"], ()),
    "recorded_add_one_of_cities": ("equalshares/add1", None, False, ["B"], ()),
    "counting_supporters_completed_too": ("approval", "add1-while-fits", False, ["B"], ()),
    "a_rule_completion_replaced": ("add1", "none", False, [], ()),
    "fill_after_one_run": ("utils", None, True, ["B"], ("B",)),
    "fill_after_add_one": ("utils", "add1", True, ["A"], ()),
}


@pytest.mark.parametrize("rule, completion, fill, expected, filled", COMPLETION_CASES.values(), ids=COMPLETION_CASES)
def test_completions_and_the_fill(rule, completion, fill, expected, filled):
    outcome = zuvenk.decide(RAISES, rule, completion=completion, fill=fill)
    assert (funded(outcome), outcome.filled) == (expected, filled)
    explanation = zuvenk.explain(RAISES, rule, completion=completion, fill=fill)
    assert (explanation.outcome, explanation.filled) == (expected, filled)
    assert explanation.run.completion == outcome.steps.completion.name


def test_the_steps_are_recorded_in_the_json_and_the_explanation():
    outcome = zuvenk.decide(RAISES, "utils", completion="add1-while-fits", fill=True, comparison=True).as_json()
    assert outcome["steps"] == {"completion": "add1-while-fits", "fill": True, "comparison": True}
    assert outcome["comparison_step"] == {"prefer_method": 0, "prefer_usual": 0, "usual": ["B"], "replaced": False}
    run = zuvenk.explain(RAISES, "add1", fill=True).as_json()["run"]
    assert (run["completion"], run["fill"], run["comparison"], run["run_budget"]) == ("add1", True, False, 15)
    assert zuvenk.decide(RAISES, "greedy").as_json()["steps"] is None


# Voters: v0 X,Y; v1 and v2 X,Z; v3 Y; v4 X; 2 each. X (9) lacks 1 among its four
# supporters; Z (3, 1.5 each) and Y (4, 2 each) score alike and the cheaper goes first:
# the method funds Z, Y. Greedy funds X (4 votes) and nothing else fits. Per voter,
# funded projects it voted for: v0, v1, v2 one either way; v3 prefers the method's,
# v4 greedy's. A sixth voter for X (cost 11, so that it stays unaffordable) tips it.
PREFERENCE_BALLOTS = ["X,Y", "X,Z", "X,Z", "Y", "X"]
COMPARISON_CASES = {
    "equal_counts_keep_the_method": (
        small_election("approval", [("X", 9), ("Y", 4), ("Z", 3)], PREFERENCE_BALLOTS, 10), (1, 1), ["Z", "Y"]),
    "more_for_the_usual_outcome_replace_it": (
        small_election("approval", [("X", 11), ("Y", 4), ("Z", 3)], [*PREFERENCE_BALLOTS, "X"], 12), (1, 2),
        ["X"]),
    # The same run under the cost model; v0 gives X 3 points and Y 1: by points it prefers greedy's.
    "points_weigh_on_point_ballots": (
        small_election("cumulative", [("X", 9), ("Y", 4), ("Z", 3)],
                       ["X,Y;3,1", "X,Z;1,1", "X,Z;1,1", "Y;1", "X;1"], 10), (1, 2), ["X"]),
}


@pytest.mark.parametrize("election, counts, expected", COMPARISON_CASES.values(), ids=COMPARISON_CASES)
def test_the_comparison_step(election, counts, expected):
    outcome = zuvenk.decide(election, "utils", utility="cost", comparison=True)
    step = outcome.comparison_step
    assert (step.prefer_method, step.prefer_usual, step.usual, funded(outcome)) == (*counts, ("X",), expected)
    assert zuvenk.explain(election, "utils", utility="cost", comparison=True).outcome == expected
    assert funded(zuvenk.decide(election, "utils", utility="cost")) == ["Z", "Y"]


# Votes A 4, B 3, D 2, C 1; budget 90. Greedy: A (60), B no longer fits, D (80), C (90).
# No skip stops at B. A threshold of 2 votes leaves C out.
VARIANT_BALLOTS = ["A,B,D,C", "A,B,D", "A,B", "A"]
VARIANT_PROJECTS = [("A", 60), ("B", 50), ("D", 20), ("C", 10)]
THRESHOLD = ("min_project_score_threshold;2",)


@pytest.mark.parametrize("rule, meta, expected", [
    ("greedy", THRESHOLD, ["A", "D", "C"]),  # the threshold is for greedy-threshold alone
    ("greedy-no-skip", THRESHOLD, ["A"]),
    ("greedy-threshold", THRESHOLD, ["A", "D"]),
    ("recorded", ("rule;greedy-no-skip",), ["A"]),
])  # fmt: skip
def test_the_usual_method_as_cities_run_it(rule, meta, expected):
    assert funded(zuvenk.decide(small_election("approval", VARIANT_PROJECTS, VARIANT_BALLOTS, 90, meta), rule)) == (
        expected)


# Ordinal ballots v0 C,A,B; v1 B; v2 A,B. Rank points n..1 (Borda): A 4, B 3, C 3;
# first place worth 3 (META max_length): A 5, B 6, C 3; supporters: A 2, B 3, C 1.
@pytest.mark.parametrize("scores, expected, counted", [
    ((4, 3, 3), ["A"], "rank points"),
    ((5, 6, 3), ["B"], "rank points from the longest ranking"),
    ((4, 4, 4), ["B"], "supporters"),  # a score column that no scheme matches
])  # fmt: skip
def test_ordinal_votes_are_the_rank_points_the_file_counted(scores, expected, counted):
    projects = [(p, 10, score) for p, score in zip("ABC", scores)]
    election = small_election("ordinal", projects, ["C,A,B", "B", "A,B"], 10, ("max_length;3",), ";score")
    outcome = zuvenk.decide(election, "greedy")
    assert (funded(outcome), outcome.utility_model) == (expected, counted)


@pytest.mark.parametrize("rule, meta, message", [
    ("greedy-threshold", (), "the rule greedy-threshold funds only projects with at least META "
     "min_project_score_threshold votes, and the file's META has no min_project_score_threshold"),
    ("recorded", ("rule;greedy-exclusive",), "the file records the rule 'greedy-exclusive', which the file alone "
     "cannot reproduce"),
    ("recorded", (), "the file records no rule"),
])  # fmt: skip
def test_a_rule_the_file_cannot_support_is_an_error(rule, meta, message):
    with pytest.raises(NotApplicable, match=message):
        zuvenk.decide(small_election("approval", VARIANT_PROJECTS, VARIANT_BALLOTS, 90, meta), rule)


def test_the_tool_ends_a_rule_it_cannot_reproduce_in_one_line(tmp_path):
    path = tmp_path / "custom.pb"
    path.write_text("META\nkey;value\nbudget;10\nrule;greedy-exclusive\nPROJECTS\nproject_id;cost\nA;5\n"
                    "VOTES\nvoter_id;vote\n1;A\n")
    result = run_zuvenk("--rule", "recorded", str(path))
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == ("zuvenk: custom.pb: the file records the rule 'greedy-exclusive', which the file alone "
                             "cannot reproduce; the recorded rules decided here are equalshares, equalshares/add1, "
                             "equalshares/add1-comparison, greedy, greedy-no-skip, greedy-custom, greedy-threshold\n")


RECORDING_FILES = [*REAL_FILES, *RULE_FILES]


@pytest.mark.skipif(not RECORDING_FILES, reason="shared/data is not beside the project")
@pytest.mark.parametrize("path", RECORDING_FILES, ids=[p.stem for p in RECORDING_FILES])
def test_recorded_reproduces_each_real_file_that_records_a_rule_it_supports(path):
    election = zuvenk.read_election(path)
    try:
        outcome = zuvenk.decide(election, "recorded")
    except NotApplicable as error:
        assert election.meta.get("rule") in ("greedy-exclusive", "unknown"), error
        return
    assert outcome.rule == rule_named(election.meta["rule"]).name  # the row that bears the recorded name
    if election.records_selection:
        assert sorted(funded(outcome)) == sorted(p.id for p in election.projects if p.is_selected)


@pytest.mark.skipif(not (DATA / "Poland_Wieliczka_2023_Green_Budget.pb").exists(),
                    reason="shared/data/pabulib is not beside the project")
def test_wieliczka_kept_the_method_by_the_comparison_step():
    election = zuvenk.read_election(DATA / "Poland_Wieliczka_2023_Green_Budget.pb")
    outcome = zuvenk.decide(election, "recorded")
    step = outcome.comparison_step
    assert len(outcome.funded) == 30 and outcome.spent == 995079 and not step.replaced
    assert step.prefer_method > step.prefer_usual
    # Add-one as the method describes it stops earlier, with 31 projects.
    assert len(zuvenk.decide(election, "utils", completion="add1").funded) == 31
    comparison = zuvenk.compare(election)
    assert comparison.recorded_rule == "equalshares/add1-comparison"
    assert [m.method for m in comparison.methods] == ["equal_shares", "greedy", "recorded_rule", "recorded"]


MISSES = DATA.parent / "pabulib-recorded-misses"
# The files of the collection whose recorded selection the usual method once missed: eight show a rule the
# city followed, which the rules now follow too; in five the city left out one project that fits, for a
# reason the file does not give (README, "The usual method, as cities run it").
FOLLOWED = {
    "Poland_Gdynia_2020_Babie_Doly__small": "equal votes: the project listed first",
    "Poland_Krakow_2022_Czyzyny": "equal rank points: the project listed first",
    "Poland_Lodz_2024_Katedralna": "equal votes: the project listed first",
    "Poland_Warszawa_2018_Niskie_Okecie": "equal votes: the project listed first",
    "Poland_Warszawa_2019_Targowek_Mieszkaniowy": "three projects with equal votes: listed first",
    "Poland_Gdynia_2020_Orlowo__small": "META's threshold under greedy-no-skip",
    "Poland_Gdynia_2023_Kamienna_Gora__small": "META's threshold under greedy-no-skip",
    "Poland_Wroclaw_2017_Rejon_nr_11_750": "a withdrawn project dearer than the budget does not stop no-skip",
}
LEFT_OUT = {  # the one project the city left out although it fits
    "Poland_Warszawa_2018_Las": "1649",
    "Poland_Warszawa_2018_Ursynow_Wysoki_Poludniowy": "1137",
    "Poland_Warszawa_2018_Wawrzyszew": "2527",
    "Poland_Warszawa_2020_Bialoleka": "118",
    "Poland_Warszawa_2020_Targowek": "1667",
}


@pytest.mark.skipif(not MISSES.exists(), reason="shared/data/pabulib-recorded-misses is not beside the project")
@pytest.mark.parametrize("name", [*FOLLOWED, *LEFT_OUT])
def test_the_usual_method_as_the_cities_recorded_it(name):
    election = zuvenk.read_election(MISSES / f"{name}.pb")
    computed = funded(zuvenk.decide(election, "recorded"))
    recorded = [p.id for p in election.projects if p.is_selected]
    if name in FOLLOWED:
        assert sorted(computed) == sorted(recorded), FOLLOWED[name]
    else:
        assert LEFT_OUT[name] in computed and LEFT_OUT[name] not in recorded
