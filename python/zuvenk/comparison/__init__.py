"""The Method of Equal Shares beside the usual method, the rule the file
records and the file's recorded selection: what each funds and spends, and
what it gives the voters."""

from ._methods import (
    EQUAL_SHARES,
    RECORDED,
    RECORDED_RULE,
    USUAL,
    Comparison,
    EqualSharesResult,
    MethodFigures,
    comparison_beside,
    comparison_of,
)  # fmt: skip

__all__ = [
    "EQUAL_SHARES", "RECORDED", "RECORDED_RULE", "USUAL", "Comparison", "EqualSharesResult", "MethodFigures",
    "comparison_beside", "comparison_of",
]  # fmt: skip
