"""The command-line tool end to end."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from test_pabulib import DATA, GOOD, malformed

WIELICZKA = DATA / "Poland_Wieliczka_2023_Green_Budget.pb"


def zuvenk(*args: str) -> subprocess.CompletedProcess:
    # Wide enough that no table cell or line wraps.
    env = dict(os.environ, COLUMNS="200")
    return subprocess.run([sys.executable, "-m", "zuvenk", *args], capture_output=True, text=True, env=env)


def test_built_in_example():
    result = zuvenk()
    assert result.returncode == 0, result.stderr
    assert "Footbridge over the mill stream" in result.stdout
    assert "4 projects funded, 88,000 spent of a budget of 100,000" in result.stdout
    data = json.loads(zuvenk("--json").stdout)
    assert [p["id"] for p in data["funded"]] == ["R1", "R4", "R6", "R5"]
    assert data["spent"] == 88000 and data["rule"] == "add1" and data["comparison"] is None


def test_rules_and_utility_models_on_the_example():
    funded = {}
    for rule in ("add1", "utils", "approval"):
        for utility in ("approval", "cost"):
            result = zuvenk("--json", "--rule", rule, "--utility", utility)
            assert result.returncode == 0, result.stderr
            funded[rule, utility] = [p["id"] for p in json.loads(result.stdout)["funded"]]
    assert funded["approval", "approval"] == funded["approval", "cost"]  # it reads no utility
    assert funded["utils", "approval"] == funded["approval", "approval"]
    result = zuvenk("--utility", "points")
    assert result.returncode == 2 and "carry no points" in result.stderr


@pytest.mark.skipif(not WIELICZKA.exists(), reason="shared/data/pabulib is not beside the project")
def test_real_file_with_recorded_selection():
    result = zuvenk("--json", str(WIELICZKA))
    assert result.returncode == 0, result.stderr
    data = json.loads(result.stdout)
    assert data["spent"] <= data["budget"] == 1000000
    comparison = data["comparison"]
    assert comparison["agree"] + len(comparison["computed_only"]) == len(data["funded"])
    assert "The file records" in zuvenk(str(WIELICZKA)).stdout


def test_malformed_file_exits_2_without_traceback(tmp_path: Path):
    bad = tmp_path / "bad.pb"
    bad.write_text(malformed(8, "B;twenty"))
    result = zuvenk(str(bad))
    assert result.returncode == 2
    assert result.stdout == ""
    assert "bad.pb:8: cost of project B 'twenty' is not a number" in result.stderr
    assert "Traceback" not in result.stderr


def test_folder_runs_every_file_with_a_summary(tmp_path: Path):
    (tmp_path / "a.pb").write_text("\n".join(GOOD) + "\n")
    (tmp_path / "b.pb").write_text("\n".join(GOOD).replace("budget;100", "budget;30") + "\n")
    (tmp_path / "c.pb").write_text(malformed(12, "2;C;3"))
    result = zuvenk(str(tmp_path))
    assert result.returncode == 2
    assert "a.pb" in result.stdout and "b.pb" in result.stdout and "which PROJECTS does not list" in result.stdout
    rows = json.loads(zuvenk("--json", str(tmp_path)).stdout)
    assert [row["file"] for row in rows] == ["a.pb", "b.pb", "c.pb"]
    assert rows[0]["spent"] == 30 and "error" in rows[2]
