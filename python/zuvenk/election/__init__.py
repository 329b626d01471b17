"""An election as the package holds it: the data model (projects, ballots in
a compact table, what META says), the checks every election passes before a
rule sees it and the bounds of its numbers, the Pabulib reader, and the
built-in example election."""

from ._bounds import count_problem
from ._example import EXAMPLE, example_election
from ._model import POINT_BALLOTS, POINTS_COLUMN_BALLOTS, VOTE_TYPES, Ballot, BallotTable, Election, Project
from ._pabulib import HEAD_SIZE, STDIN_PATH, parse_election, read_election, read_stream, source_name

__all__ = [
    "count_problem", "EXAMPLE", "example_election",
    "POINT_BALLOTS", "POINTS_COLUMN_BALLOTS", "VOTE_TYPES", "Ballot", "BallotTable", "Election", "Project",
    "HEAD_SIZE", "STDIN_PATH", "parse_election", "read_election", "read_stream", "source_name",
]  # fmt: skip
