"""Fixtures shared by the Python tests; the data and helpers they are built
from live in helpers.py, which test modules import directly."""

from collections.abc import Callable
from pathlib import Path

import pytest

from zuvenk.election import Election
from zuvenk.election import example_election


@pytest.fixture
def example() -> Election:
    """The built-in example election, read afresh."""
    return example_election()


@pytest.fixture
def election_file(tmp_path: Path) -> Callable[..., Path]:
    """Writes a file's text under a name (bad.pb unless given) in a folder of the test's own."""

    def write(text: str, name: str = "bad.pb") -> Path:
        path = tmp_path / name
        path.write_text(text)
        return path

    return write
