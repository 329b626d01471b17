"""Words and numbers for the people who read the tool's output: the report's
and the reasons' sentences in the election's language, numbers, money and
dates by that language's locale, and the terminal's own number formats."""

from ._numbers import decimal, money, percent, price, score, whole
from ._tables import EN, TABLES
from ._translator import DEFAULT_LANGUAGE, LANGUAGES, TERMINAL, Wording, language_of, wording_for

__all__ = [
    "decimal", "money", "percent", "price", "score", "whole",
    "EN", "TABLES", "DEFAULT_LANGUAGE", "LANGUAGES", "TERMINAL", "Wording", "language_of", "wording_for",
]  # fmt: skip
