"""How often the add-one completion's outcome changes: one run of
equal_shares_utils at every raise up to where the completion stops, and the
number of raises over which each outcome (its projects in funding order)
stays the same. A completion that is exact must make at least one run
where each change happens, so the number of changes bounds from below what
any exact completion costs, in runs.

    python bench/outcome_changes.py FILE [FILE ...]

Slow on purpose: Budapest 2024 (22,001 raises) takes about three minutes.
"""

from __future__ import annotations

import argparse
import math
import time
from pathlib import Path

from zuvenk import _engine
from zuvenk.rules import ballot_arrays, rule_arguments
from zuvenk.election import read_election


def changes(path: Path) -> None:
    election = read_election(path)
    args, ballots = rule_arguments(election), ballot_arrays(election)

    def decided(rule: str, budget: float) -> dict:
        return _engine.decision_of_ballots(
            rule, args.projects, args.cost, ballots.offsets, ballots.chosen, ballots.utilities, budget,
            model=args.engine_model,
        )  # fmt: skip

    start = time.perf_counter()
    raises = decided("equal_shares_add1", args.budget)["raises"]
    voters = len(args.voters)
    base = voters * math.trunc(args.budget / voters)
    stretches, last, length = [], None, 0
    for k in range(1, raises + 1):
        outcome = tuple(decided("equal_shares_utils", float(base + k * voters))["outcome"])
        if last is not None and outcome != last:
            stretches.append(length)
            length = 0
        last, length = outcome, length + 1
    stretches.append(length)
    print(
        f"{path.name}: {raises:,} raises, {len(stretches) - 1:,} changes of outcome, stretches of "
        f"{min(stretches):,} to {max(stretches):,} raises ({time.perf_counter() - start:.0f} s)"
    )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+", type=Path)
    for path in parser.parse_args().files:
        changes(path)


if __name__ == "__main__":
    main()
