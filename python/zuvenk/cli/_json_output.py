"""JSON as the tool prints it, valid for every reader: a figure that is not a
finite number (an infinite share per voter where there are no voters, say)
is written as null, never as the NaN or Infinity that JSON does not have."""

from __future__ import annotations

import json
import math
from typing import Any


def json_text(data: Any) -> str:
    """The data as indented JSON, each non-finite float as null."""
    return json.dumps(finite(data), indent=2, allow_nan=False)


def finite(data: Any) -> Any:
    """The data with each float that is not finite replaced by None."""
    if isinstance(data, float):
        return data if math.isfinite(data) else None
    if isinstance(data, dict):
        return {key: finite(value) for key, value in data.items()}
    if isinstance(data, (list, tuple)):
        return [finite(value) for value in data]
    return data
