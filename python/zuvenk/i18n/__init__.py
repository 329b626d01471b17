"""Words and numbers for the people who read the tool's output: the report's
and the reasons' sentences from gettext catalogs in the election's language
(with plural forms and message contexts), numbers, money, dates and country
names by that language's locale, and the terminal's own number formats."""

from ._numbers import counted, decimal, money, percent, price, score, whole
from ._translator import (
    DEFAULT_LANGUAGE,
    LANGUAGES,
    N_,
    TERMINAL,
    Translator,
    catalog,
    language_of,
    translator_for,
)

__all__ = [
    "counted", "decimal", "money", "percent", "price", "score", "whole",
    "DEFAULT_LANGUAGE", "LANGUAGES", "TERMINAL", "N_", "Translator", "catalog", "language_of", "translator_for",
]  # fmt: skip
