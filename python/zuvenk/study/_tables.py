"""What a study writes: its Parquet tables and the JSON of its summary.

`-o results.parquet` holds a row per election, rule and sample (`election`,
`rule`, `sample`, `funded`: the funded project ids in funding order, `spent`,
`error`: why the rule has no outcome, else null); the summary goes beside it
in `results.summary.parquet`, a row per election and rule. Each file is
written to a temporary file beside it, then renamed: a study stopped half
way leaves no half-written table. The study's seed, number of samples and
rules are in both files' metadata.
"""

from __future__ import annotations

import json
import os
import tempfile
from collections.abc import Sequence
from pathlib import Path

import pyarrow as pa  # type: ignore[import-untyped]
import pyarrow.parquet as pq  # type: ignore[import-untyped]

from ._computation import RuleSummary, SampleRow, StudyPlan

SAMPLES_SCHEMA = pa.schema([
    ("election", pa.string()),
    ("rule", pa.string()),
    ("sample", pa.int64()),
    ("funded", pa.list_(pa.string())),
    ("spent", pa.float64()),
    ("error", pa.string()),
])  # fmt: skip
SUMMARY_SCHEMA = pa.schema([
    ("election", pa.string()),
    ("rule", pa.string()),
    ("samples", pa.int64()),  # decided
    ("failed", pa.int64()),
    ("vote_funded", pa.list_(pa.string())),  # the real vote's outcome
    ("vote_error", pa.string()),
    ("mean_jaccard", pa.float64()),
    ("funded_share", pa.list_(pa.struct([("project", pa.string()), ("share", pa.float64())]))),
])  # fmt: skip


def summary_path(output: Path) -> Path:
    """results.parquet -> results.summary.parquet."""
    return output.with_name(f"{output.stem}.summary{output.suffix or '.parquet'}")


def samples_table(rows: Sequence[SampleRow]) -> pa.Table:
    return pa.table(
        {
            "election": [r.election for r in rows],
            "rule": [r.rule for r in rows],
            "sample": [r.sample for r in rows],
            "funded": [None if r.outcome.funded is None else list(r.outcome.funded) for r in rows],
            "spent": [r.outcome.spent for r in rows],
            "error": [r.outcome.error for r in rows],
        },
        schema=SAMPLES_SCHEMA,
    )


def summary_table(summaries: Sequence[RuleSummary]) -> pa.Table:
    return pa.table(
        {
            "election": [s.election for s in summaries],
            "rule": [s.rule for s in summaries],
            "samples": [s.samples for s in summaries],
            "failed": [s.failed for s in summaries],
            "vote_funded": [None if s.vote.funded is None else list(s.vote.funded) for s in summaries],
            "vote_error": [s.vote.error for s in summaries],
            "mean_jaccard": [s.mean_jaccard for s in summaries],
            "funded_share": [[{"project": p, "share": x} for p, x in s.funded_share] for s in summaries],
        },
        schema=SUMMARY_SCHEMA,
    )


def write_tables(output: Path, rows: Sequence[SampleRow], summaries: Sequence[RuleSummary], plan: StudyPlan) -> None:
    metadata = {"zuvenk.study": json.dumps({"seed": plan.seed, "samples": plan.samples, "rules": list(plan.rules)})}
    write_atomically(samples_table(rows).replace_schema_metadata(metadata), output)
    write_atomically(summary_table(summaries).replace_schema_metadata(metadata), summary_path(output))


def write_atomically(table: pa.Table, target: Path) -> None:
    descriptor, temporary = tempfile.mkstemp(prefix=f".{target.name}.", suffix=".tmp", dir=target.parent)
    os.close(descriptor)
    try:
        pq.write_table(table, temporary)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def summary_json(summaries: Sequence[RuleSummary]) -> str:
    return json.dumps([s.as_json() for s in summaries], indent=2, ensure_ascii=False)
