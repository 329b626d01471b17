"""What a report shows of one election: the explanation of the rule's
outcome, its comparison with the usual method and the recorded selection,
and the words of the page's language."""

from __future__ import annotations

from dataclasses import dataclass

from .._progress import ProgressCallback
from ..comparison import Comparison, EqualSharesResult, comparison_beside
from ..election import Election
from ..explanations import Explanation, FigureOptions, explanation_of
from ..i18n import Translator, language_of
from ..rules import COMPLETIONS_BY_NAME, DEFAULT_RULE, RuleOptions, Steps


@dataclass(frozen=True)
class ReportData:
    """Everything the report shows of one election."""

    election: Election
    explanation: Explanation
    comparison: Comparison
    translator: Translator  # the page's language and currency


def report_of(
    election: Election,
    rule: str = DEFAULT_RULE,
    utility: str | None = None,
    ties: str = "rule",
    completion: str | None = None,
    fill: bool = False,
    comparison: bool = False,
    language: str | None = None,
    whole_procedure: bool | None = None,
    progress: ProgressCallback | None = None,
    run_figures: bool | None = None,
) -> ReportData:
    """Explains the rule's outcome (a rule with explanations, or recorded) and
    compares it, for a report in the language asked for (else the file's
    META language, else English); failures as zuvenk.explain raises them.
    The options are zuvenk.explain's."""
    options = RuleOptions(rule, utility, ties, completion, fill, comparison)
    return report_data(election, options, FigureOptions(whole_procedure, run_figures), language, progress)


def report_data(
    election: Election,
    options: RuleOptions,
    figures: FigureOptions | None = None,
    language: str | None = None,
    progress: ProgressCallback | None = None,
) -> ReportData:
    """What report_of gives, from the options as records."""
    explanation = explanation_of(election, options, figures or FigureOptions(), progress)
    run = explanation.run
    steps = Steps(COMPLETIONS_BY_NAME[run.completion], run.fill, run.comparison_step)
    result = EqualSharesResult(
        run.rule, run.utility_model, explanation.outcome, explanation.ties, steps, explanation.comparison_step
    )
    translator = Translator(language_of(election.meta, language), election.meta.get("currency") or None)
    return ReportData(election, explanation, comparison_beside(election, result, options.ties), translator)
