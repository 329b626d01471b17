"""Why a rule funds what it funds: the run whose outcome it returns, round by
round, the projects it leaves out with the reason in plain words, who paid
what, and the whole procedure's figures (the cost at which a project would
have been funded, the supporters it lacked), each found by deciding the
election again and verified by the engine."""

from ._explanation import (
    REASONS,
    Explanation,
    FigureOptions,
    FundedMargin,
    MoneyWent,
    NotFunded,
    Round,
    RunSummary,
    VoterSummary,
    closest_first,
    explanation_of,
)  # fmt: skip
from ._procedure import Procedure
from ._reasons import Reason, reason_of
from ._run_payments import RunPayments
from ._whole_procedure import WholeProcedure

__all__ = [
    "REASONS", "Explanation", "FigureOptions", "FundedMargin", "MoneyWent", "NotFunded", "Round", "RunSummary",
    "VoterSummary", "closest_first", "explanation_of",
    "Procedure", "Reason", "reason_of", "RunPayments", "WholeProcedure",
]  # fmt: skip
