"""Real elections damaged at random: every command of the tool (deciding,
explain, compare and report, with and without --json) answers each one, or
rejects it with one line (`FILE:LINE: problem` for a malformed file), and
never ends in any other way. What it prints as JSON is valid JSON, without
NaN or Infinity; a report is a whole page, or no file at all.

Every damaged file comes from a seed, which a failure names; set
ZUVENK_MUTATION_SEED to try other seeds than the usual ones.
"""

import io
import json
import os
import random
import re
import subprocess
import sys
import time
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

import pytest

from zuvenk.cli import main

from helpers import DATA

SOURCES = [
    DATA / "France_Toulouse_2022_12_-_Pont_des_Demoiselles_Ormeau_Montaudran_La_Terrasse_Malepere.pb",
    DATA / "Poland_Warszawa_2026_Miedzylesie_Radosc.pb",
    DATA / "Poland_Czestochowa_2024_Trzech_Wieszczow.pb",
]
BASE_SEED = int(os.environ.get("ZUVENK_MUTATION_SEED", "20260611"))
SECONDS_PER_SOURCE = 8.0
MUTATIONS_PER_SOURCE = 1000
IN_A_SUBPROCESS = 3  # the first damaged files of each source also run as `python -m zuvenk`
# Each command as the words before the file and after it, taken in turn.
COMMANDS = [([], []), ([], ["--json"]), (["explain"], []), (["explain"], ["--json"]), (["compare"], []),
            (["compare"], ["--json"]), (["report"], ["-o"])]  # fmt: skip

INSERTS = [b"[/]", b"[bold]", b"\0", b"\xff", b"\xc5", b"\x1b[31m", b"\r", b"\n", b";", b",", b'"', b"\xef\xbb\xbf"]
NUMBERS = [b"nan", b"-1", b"0", b"1e400", b"inf", b"", b"1e-300", b"1e300", b"007", b"1.5"]
NUMBER = re.compile(rb"\d+(\.\d+)?")


def flip_bit(rng: random.Random, data: bytes) -> bytes:
    at = rng.randrange(len(data))
    return data[:at] + bytes([data[at] ^ 1 << rng.randrange(8)]) + data[at + 1:]


def insert(rng: random.Random, data: bytes) -> bytes:
    at = rng.randrange(len(data) + 1)
    return data[:at] + rng.choice([*INSERTS, bytes([rng.randrange(256)])]) + data[at:]


def delete(rng: random.Random, data: bytes) -> bytes:
    at = rng.randrange(len(data))
    return data[:at] + data[at + rng.randint(1, 8):]


def truncate(rng: random.Random, data: bytes) -> bytes:
    return data[:rng.randrange(len(data))]


def duplicate_line(rng: random.Random, data: bytes) -> bytes:
    lines = data.splitlines(keepends=True)
    at = rng.randrange(len(lines))
    return b"".join(lines[:at + 1] + lines[at:])


def delete_line(rng: random.Random, data: bytes) -> bytes:
    lines = data.splitlines(keepends=True)
    del lines[rng.randrange(len(lines))]
    return b"".join(lines)


def swap_columns(rng: random.Random, data: bytes) -> bytes:
    lines = data.splitlines(keepends=True)
    at = rng.randrange(len(lines))
    fields = lines[at].rstrip(b"\r\n").split(b";")
    if len(fields) > 1:
        i, j = rng.sample(range(len(fields)), 2)
        fields[i], fields[j] = fields[j], fields[i]
        lines[at] = b";".join(fields) + lines[at][len(lines[at].rstrip(b"\r\n")):]
    return b"".join(lines)


def replace_number(rng: random.Random, data: bytes) -> bytes:
    numbers = list(NUMBER.finditer(data))
    if not numbers:
        return data
    number = rng.choice(numbers)
    return data[:number.start()] + rng.choice(NUMBERS) + data[number.end():]


MUTATIONS = [flip_bit, insert, delete, truncate, duplicate_line, delete_line, swap_columns, replace_number]


def damaged(data: bytes, seed: int) -> bytes:
    rng = random.Random(seed)
    for _ in range(rng.randint(1, 3)):
        if data:
            data = rng.choice(MUTATIONS)(rng, data)
    return data


def run_in_process(args: list[str]) -> tuple[int, str, str]:
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = main(args)
    return status, out.getvalue(), err.getvalue()


def refuse_constants(name: str) -> None:
    raise AssertionError(f"{name} in the JSON")


def check_ending(name: str, args: list[str], report: Path, status: int, out: str, err: str) -> None:
    if status == 0:
        assert out and not err
        if "--json" in args:
            json.loads(out, parse_constant=refuse_constants)
        if args[0] == "report":
            assert out == f"{name}: report written to {report}\n"
            page = report.read_text()
            assert page.startswith("<!DOCTYPE html>") and page.rstrip().endswith("</html>")
    elif status == 1:  # the rule failed, on a tie it cannot break
        assert re.fullmatch(rf"zuvenk: {re.escape(name)}: [^\n]+\n", err), err
    else:
        assert status == 2, status
        # A malformed file names its line; an election the command does not apply to, only itself.
        assert re.fullmatch(rf"zuvenk: {re.escape(name)}(:\d+)?: [^\n]+\n", err), err
    if status != 0:
        assert not out and not report.exists()


@pytest.mark.skipif(not all(p.exists() for p in SOURCES), reason="shared/data/pabulib is not beside the project")
@pytest.mark.parametrize("source", SOURCES, ids=[p.stem[:24] for p in SOURCES])
def test_damaged_elections_are_answered_or_rejected_by_every_command(source: Path, tmp_path: Path):
    print(f"base seed {BASE_SEED} (set ZUVENK_MUTATION_SEED to change it)")
    original = source.read_bytes()
    report = tmp_path / "report.html"
    endings = set()
    deadline = time.monotonic() + SECONDS_PER_SOURCE
    for case in range(MUTATIONS_PER_SOURCE):
        if time.monotonic() > deadline:
            break
        seed = BASE_SEED + case
        path = tmp_path / f"damaged-{seed}.pb"
        path.write_bytes(damaged(original, seed))
        before, after = COMMANDS[case % len(COMMANDS)]
        args = [*before, str(path), *after, *([str(report)] if before == ["report"] else [])]
        try:
            status, out, err = run_in_process(args)
            check_ending(path.name, args, report, status, out, err)
            if case < IN_A_SUBPROCESS:
                command = subprocess.run([sys.executable, "-m", "zuvenk", *args], capture_output=True, text=True,
                                         timeout=60)
                assert (command.returncode, command.stderr) == (status, err)
        except Exception as error:
            raise AssertionError(
                f"seed {seed} (ZUVENK_MUTATION_SEED={seed}) damaging {source.name}: zuvenk {' '.join(args)}"
            ) from error
        endings.add(status)
        path.unlink()
        report.unlink(missing_ok=True)
    assert 2 in endings  # the damage reached the reader
