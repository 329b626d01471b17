"""A synthetic city: 200 projects, 300,000 voters, about 3,000,000 approvals."""

import itertools
import random

from zuvenk.rules import RuleArguments


def synthetic_city(seed: int = 2026, projects: int = 200, voters: int = 300_000, approvals: int = 10) -> RuleArguments:
    rng = random.Random(seed)
    ids = [f"S{p:03d}" for p in range(projects)]
    # Popularity falls off with rank, as in real cities; costs from 20,000 to 400,000.
    cum_weights = list(itertools.accumulate(1.0 / (rank + 8) for rank in range(projects)))
    cost = {p: float(rng.randint(20, 400) * 1000) for p in ids}
    utilities: dict[str, list[tuple[str, float]]] = {p: [] for p in ids}
    voter_ids = [f"v{v}" for v in range(voters)]
    for voter in voter_ids:
        chosen = set(rng.choices(range(projects), cum_weights=cum_weights, k=rng.randint(1, 2 * approvals - 1)))
        for p in sorted(chosen):
            utilities[ids[p]].append((voter, 1.0))
    return RuleArguments(voter_ids, ids, cost, utilities, 0.3 * sum(cost.values()), "approval")
