"""Studies of how stable outcomes are: every election decided again by each
rule on many bootstrap resamples of its voters, on a Dask cluster or plainly
in one process, summed up per election and rule, and written as Parquet
tables. Importing it loads Dask and pyarrow: only a study does."""

from ._cluster import dask_client, study_on_cluster
from ._computation import (
    Facts,
    Prepared,
    RuleSummary,
    SampleOutcome,
    SampleRow,
    StudyPlan,
    jaccard,
    study_in_process,
    summaries,
)  # fmt: skip
from ._resampling import rank_points_counted, resampled, sample_generator
from ._tables import summary_json, summary_path, write_tables

__all__ = [
    "dask_client", "study_on_cluster",
    "Facts", "Prepared", "RuleSummary", "SampleOutcome", "SampleRow", "StudyPlan", "jaccard", "study_in_process",
    "summaries",
    "rank_points_counted", "resampled", "sample_generator",
    "summary_json", "summary_path", "write_tables",
]  # fmt: skip
