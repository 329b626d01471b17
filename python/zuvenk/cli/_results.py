"""What a command made of one election: its answer (an outcome, an
explanation, a comparison or a report's data), or the failure to report."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

from ..comparison import Comparison
from ..election import Project
from ..explanations import Explanation
from ..report import ReportData
from ..rules import Outcome


@dataclass(frozen=True)
class Explained:
    """An explanation with the election's projects, whose names and costs the tables show."""

    source: str
    explanation: Explanation
    projects: dict[str, Project]

    def as_json(self) -> dict[str, Any]:
        return {"file": self.source, **self.explanation.as_json()}


Answer = Outcome | Explained | Comparison | ReportData


@dataclass(frozen=True)
class Result:
    """What a command made of one election: its answer, or the failure to report."""

    name: str  # of the file, as shown
    answer: Answer | None = None
    description: str = ""
    error: str | None = None
    status: int = 0
