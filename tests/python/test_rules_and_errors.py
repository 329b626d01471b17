"""The table of rules drives what the tool offers, and the package's errors
carry their exit statuses: the tool maps those and nothing else."""

import pytest

import zuvenk
from zuvenk import _engine, cli
from zuvenk.cli import _commands as commands
from zuvenk.errors import BadInput, NotApplicable, PabulibError, RuleFailed, UnknownChoice, UnreadableFile
from zuvenk.rules import TABLE, EqualShares
from zuvenk.rules import COMPLETIONS

from helpers import TIE


def rule_choices(parser):
    (action,) = [a for a in parser._actions if a.dest == "rule"]
    return action.choices, action.help


def test_the_table_of_rules_is_what_the_tool_offers():
    choices, help_text = rule_choices(commands.decide_parser())
    aliases = [alias for rule in TABLE for alias in rule.aliases]
    assert choices == [rule.name for rule in TABLE] + aliases and [r.name for r in TABLE] == list(zuvenk.RULES)
    assert all(f"{rule.name}{' (also ' + ', '.join(rule.aliases) + ')' if rule.aliases else ''}: {rule.help}"
               in help_text for rule in TABLE)
    explainable = [rule.name for rule in TABLE if rule.explainable]
    assert explainable == list(zuvenk.EQUAL_SHARES_RULES)
    for subcommand in commands.SUBCOMMANDS.values():
        # The rule the file records is offered too: it may be one of the Method of Equal Shares.
        offered_aliases = [alias for rule in TABLE if rule.explainable for alias in rule.aliases]
        assert rule_choices(subcommand.parser())[0] == [*explainable, "recorded", *offered_aliases]
    # Each rule of the Method of Equal Shares is a rule of the engine with its steps, and no two rows alike.
    variants = [(rule.method.engine_rule, rule.method.steps) for rule in TABLE if isinstance(rule.method, EqualShares)]
    assert {engine_rule for engine_rule, _ in variants} <= set(_engine.RULES) and len(set(variants)) == len(variants)
    assert {c.engine_name for c in COMPLETIONS} == set(_engine.COMPLETIONS)


@pytest.mark.parametrize("error, status, base", [
    (PabulibError("bad.pb", 3, "no budget"), 2, ValueError),
    (UnreadableFile("gone.pb: No such file or directory"), 2, ValueError),
    (UnknownChoice("unknown rule 'x'"), 2, ValueError),
    (NotApplicable("bad.pb has approval ballots, which carry no points"), 2, ValueError),
    (zuvenk.UnresolvedTie("tie", ["A", "B"], 1, 40.0), 1, RuntimeError),
])  # fmt: skip
def test_each_error_carries_its_exit_status(error, status, base):
    assert error.exit_status == status and isinstance(error, base)
    assert isinstance(error, BadInput if status == 2 else RuleFailed)


def test_the_api_raises_the_package_errors(example):
    with pytest.raises(UnknownChoice, match="unknown rule 'nope'"):
        zuvenk.decide(example, "nope")
    with pytest.raises(UnknownChoice, match="unknown tie rule"):
        zuvenk.decide(example, ties="coin")
    with pytest.raises(NotApplicable, match="carry no points"):
        zuvenk.explain(example, utility="points")

    election = zuvenk.parse_election(TIE, "tie.pb")
    with pytest.raises(zuvenk.UnresolvedTie) as caught:
        zuvenk.decide(election, "utils")
    # The same election as the engine takes it.
    args = (["1", "2"], ["A", "B"], {"A": 10.0, "B": 10.0},
            {"A": [("1", 1.0), ("2", 1.0)], "B": [("1", 1.0), ("2", 1.0)]}, 40.0)  # fmt: skip
    with pytest.raises(_engine.UnresolvedTie) as from_engine:
        _engine.decision("equal_shares_utils", *args)
    tie = caught.value
    assert (str(tie), tie.projects, tie.round, tie.run_budget) == (
        str(from_engine.value), from_engine.value.projects, from_engine.value.round, from_engine.value.run_budget)


@pytest.mark.parametrize("raised, status", [
    (NotApplicable("bad.pb: the rule does not apply"), 2),
    (RuleFailed("no outcome"), 1),
])  # fmt: skip
def test_the_tool_ends_with_the_status_of_the_package_error(monkeypatch, capsys, raised, status):
    def fail(*args):
        raise raised

    monkeypatch.setattr(commands, "run_rule", fail)
    assert cli.main([]) == status
    message = str(raised) if status == 2 else f"built-in example: {raised}"
    assert capsys.readouterr().err == f"zuvenk: {message}\n"


@pytest.mark.parametrize("fault", [ValueError("a bug"), RuntimeError("a bug"), KeyError("a bug")])
def test_any_other_exception_is_a_fault_not_an_exit_status(monkeypatch, fault):
    def fail(*args):
        raise fault

    monkeypatch.setattr(commands, "run_rule", fail)
    with pytest.raises(type(fault)):
        cli.main([])
