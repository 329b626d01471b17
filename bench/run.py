"""Benchmark: the plain rules against the engine, side by side in one run.

For every election in shared/data/pabulib (approval ballots as utility 1,
cumulative ballots as their points) and a synthetic city, native_bench
times each rule in its plain form and on the engine and reports the
engine's peak memory; then the Python module's call is split into argument
conversion and the rule. Nothing here asserts anything about time.
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import zuvenkbindings as zb

from dump import write_arguments
from synthetic import synthetic_city
from zuvenk.rules import RuleArguments, rule_arguments
from zuvenk.election import read_election

RULES = ("equal_shares", "equal_shares_utils", "equal_shares_add1")


def native(binary: Path, args: RuleArguments, plain_add1: bool) -> dict[str, dict]:
    with tempfile.NamedTemporaryFile(suffix=".election") as dump:
        write_arguments(args, dump.name)
        command = [str(binary), dump.name] + ([] if plain_add1 else ["--no-plain-add1"])
        output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    rows = map(json.loads, output.splitlines())
    # Rules by name; completions against one run at their final budget as "completion NAME".
    return {row["rule"] if "rule" in row else f"completion {row['completion']}": row for row in rows}


def completion_lines(name: str, rows: dict[str, dict]) -> list[str]:
    """Each completion's time against one run at the budget of the run it returns."""
    lines = []
    for key, row in rows.items():
        if key.startswith("completion "):
            lines.append(f"{name[:46]:46} {key.removeprefix('completion '):16} {row['raises']:>8} "
                         f"{row['engine_s']:10.4f} {row['final_run_s']:10.5f} {row['engine_s'] / row['final_run_s']:9.1f}")
    return lines


def module_split(args: RuleArguments, rounds: int = 7) -> tuple[float, float]:
    """(conversion, rule) seconds of equal_shares_utils through the module: a
    call with no projects converts the same arguments and runs nothing. The
    two calls alternate and each keeps its fastest time."""
    full = partial = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        zb.equal_shares_utils(args.voters, args.projects, args.cost, args.utilities, args.budget)
        middle = time.perf_counter()
        zb.equal_shares_utils(args.voters, [], args.cost, args.utilities, args.budget)
        end = time.perf_counter()
        full, partial = min(full, middle - start), min(partial, end - middle)
    return partial, max(full - partial, 0.0)


def identifier_rows(binary: Path, count: int = 300_000) -> list[dict]:
    output = subprocess.run([str(binary), "--identifiers", str(count)], check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in output.splitlines()]


def tool_seconds(*args: str, rounds: int = 3) -> float:
    """Wall time of the whole tool process, interpreter start included (fastest of a few)."""
    return timed_tool(*args, rounds=rounds)[0]


def timed_tool(*args: str, rounds: int = 3) -> tuple[float, str]:
    """tool_seconds, and what the tool printed."""
    best, printed = float("inf"), ""
    for _ in range(rounds):
        start = time.perf_counter()
        printed = subprocess.run([sys.executable, "-m", "zuvenk", *args], check=True, capture_output=True,
                                 text=True).stdout
        best = min(best, time.perf_counter() - start)
    return best, printed


def main_job_split(path: Path, rounds: int = 3) -> dict[str, float]:
    """The main job, `zuvenk FILE`, as a whole process and in its parts, each the fastest of a few."""
    startup = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", "import zuvenk.cli"], check=True)
        startup = min(startup, time.perf_counter() - start)
    from zuvenk import _engine  # noqa: PLC0415 (measured here, not at import)

    reading = conversion = rule = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        election = read_election(path)
        t1 = time.perf_counter()
        args = rule_arguments(election)
        t2 = time.perf_counter()
        _engine.decision("equal_shares_add1", args.voters, args.projects, args.cost, args.utilities, args.budget,
                         model=engine_model(args))
        t3 = time.perf_counter()
        reading, conversion, rule = min(reading, t1 - t0), min(conversion, t2 - t1), min(rule, t3 - t2)
    whole = tool_seconds(str(path), rounds=rounds)
    return {"whole": whole, "startup": startup, "reading": reading, "conversion": conversion, "rule": rule,
            "output": max(whole - startup - reading - conversion - rule, 0.0)}


def engine_model(args: RuleArguments) -> str | None:
    """The utility model the engine runs the arguments with, where it is not the rule's own."""
    return getattr(args, "engine_model", None)


def in_smaller_unit(args: RuleArguments, factor: int) -> RuleArguments:
    """The same election with every cost and the budget written in a unit `factor` times smaller."""
    cost = {p: c * factor for p, c in args.cost.items()}
    return dataclasses.replace(args, cost=cost, budget=args.budget * factor)


def fmt_ratio(row: dict) -> str:
    if row["plain_s"] < 0:
        return "     -"
    return f"{row['plain_s'] / row['engine_s']:6.1f}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", type=Path, required=True, help="native_bench executable")
    parser.add_argument("--data", type=Path, required=True, help="folder of .pb files")
    parser.add_argument("--only", default="", help="run only elections whose name contains this")
    parser.add_argument("--no-synthetic", action="store_true", help="leave out the synthetic city")
    parser.add_argument("--explain-election", default="Poland_Warszawa_2026",
                        help="election on which zuvenk explain is timed against zuvenk")
    parser.add_argument("--unit-election", default="Poland_Wieliczka_2023_Green_Budget",
                        help="election whose add-one completion is timed with money in smaller units")
    parser.add_argument("--slow", type=Path, action="append", default=[],
                        help="a .pb file whose completions alone are timed (its plain completion takes too long)")
    options = parser.parse_args()

    elections: list[tuple[str, callable]] = [
        (path.stem, lambda path=path: rule_arguments(read_election(path))) for path in sorted(options.data.glob("*.pb"))
    ]
    if not options.no_synthetic:
        elections.append(("synthetic city (200 projects, 300,000 voters)", synthetic_city))

    header = (f"{'election':46} {'rule':18} {'plain s':>9} {'engine s':>9} {'ratio':>6} "
              f"{'peak MB':>8} {'args MB':>8} {'peak/args':>9}  same")
    print(header)
    print("-" * len(header))
    splits = []
    completions: list[str] = []
    engine_add1: dict[str, float] = {}
    ratios: dict[str, list[float]] = {rule: [] for rule in RULES}
    for name, load in elections:
        if options.only not in name:
            continue
        args = load()
        synthetic = name.startswith("synthetic")
        # The plain completion on three million entries would take hours.
        rows = native(options.binary, args, plain_add1=not synthetic)
        engine_add1[name] = rows["equal_shares_add1"]["engine_s"]
        completions += completion_lines(name, rows)
        for rule in RULES:
            row = rows[rule]
            if row["plain_s"] > 0:
                ratios[rule].append(row["plain_s"] / row["engine_s"])
            plain = f"{row['plain_s']:9.3f}" if row["plain_s"] >= 0 else f"{'-':>9}"
            print(f"{name[:46]:46} {rule:18} {plain} {row['engine_s']:9.4f} {fmt_ratio(row)} "
                  f"{row['engine_peak_bytes'] / 2**20:8.1f} {row['argument_bytes'] / 2**20:8.1f} "
                  f"{row['engine_peak_bytes'] / row['argument_bytes']:9.2f}  {'yes' if row['same'] else 'NO'}")
            sys.stdout.flush()
        splits.append((name, *module_split(args)))

    for path in options.slow:
        if options.only in path.stem:
            args = rule_arguments(read_election(path))
            completions += completion_lines(path.stem, native(options.binary, args, plain_add1=False))
    print()
    print("Each completion (engine) against one run of equal_shares_utils at the budget of the run it returns")
    print(f"{'election':46} {'completion':16} {'raises':>8} {'s':>10} {'run s':>10} {'ratio':>9}")
    print("\n".join(completions))

    print()
    print("Through the Python module, equal_shares_utils: conversion of the arguments against the rule")
    print(f"{'election':46} {'conversion s':>12} {'rule s':>9} {'conversion share':>16}")
    for name, conversion, rule in splits:
        print(f"{name[:46]:46} {conversion:12.4f} {rule:9.4f} {conversion / (conversion + rule):16.0%}")
    print()
    print("Identifiers crafted to collide in the identifier table's fast hash, against ordinary ones "
          "(equal_shares_utils, 300,000 voters)")
    rows = {row["identifiers"]: row for row in identifier_rows(options.binary)}
    print(f"ordinary {rows['ordinary']['engine_s']:.4f} s, crafted {rows['crafted']['engine_s']:.4f} s, "
          f"crafted/ordinary {rows['crafted']['engine_s'] / rows['ordinary']['engine_s']:.2f}")

    explain_file = options.data / f"{options.explain_election}.pb"
    if explain_file.exists() and options.explain_election in engine_add1:
        print()
        print(f"The main job on {options.explain_election}: zuvenk FILE (add1) against the engine's add-one call")
        split = main_job_split(explain_file)
        engine = engine_add1[options.explain_election]
        print("  ".join(f"{part} {seconds:.3f} s" for part, seconds in split.items()))
        print(f"engine add1 {engine:.3f} s; whole/engine {split['whole'] / engine:.2f}; "
              f"target 1.3 x engine + 0.2 s = {1.3 * engine + 0.2:.3f} s")
    if explain_file.exists() and options.only in options.explain_election:
        print()
        print(f"The tool on {options.explain_election} (add1, whole process): deciding against explaining")
        decided = tool_seconds(str(explain_file))
        # Explaining takes a minute with the whole procedure's figures: once is enough.
        explained, printed = timed_tool("explain", str(explain_file), rounds=1)
        figures = "left out" if "figures were not computed" in printed else "included"
        print(f"zuvenk {decided:.3f} s, zuvenk explain {explained:.3f} s (whole-procedure figures {figures}), "
              f"explain/decide {explained / decided:.2f}")

    if not options.only:
        print()
        print(f"A folder of elections (the {len(list(options.data.glob('*.pb')))} of --data), whole process")
        one, two = tool_seconds("--jobs", "1", str(options.data)), tool_seconds("--jobs", "2", str(options.data))
        print(f"--jobs 1 {one:.3f} s, --jobs 2 {two:.3f} s, speed-up {one / two:.2f}")

    unit_file = options.data / f"{options.unit_election}.pb"
    if unit_file.exists() and options.only in options.unit_election:
        print()
        print(f"Add-one completion of {options.unit_election} with money in smaller units (engine)")
        args = rule_arguments(read_election(unit_file))
        first = None
        for factor in (1, 100, 1000):
            rows = native(options.binary, in_smaller_unit(args, factor), plain_add1=False)
            row = rows["equal_shares_add1"]
            first = first or row["engine_s"]
            print(f"costs and budget x{factor:<5} {row['engine_s']:9.3f} s  {row['funded']} funded  "
                  f"x{row['engine_s'] / first:.1f} the unit as written")
            print("\n".join("  " + line for line in completion_lines(f"x{factor}", rows)))

    print()
    for rule, values in ratios.items():
        if values:
            print(f"{rule}: plain/engine ratio, geometric mean {statistics.geometric_mean(values):.1f}, "
                  f"lowest {min(values):.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
