"""Words and numbers in the election's language: the sentences of a table per
language (wording_tables.py) and numbers, money and dates as Babel formats
them for the language's locale, with the election's currency on every amount.

The terminal's wording is English with the tool's own number formatting
(_numbers.py), so that the tool shows money one way everywhere."""

from __future__ import annotations

import datetime
import math
from dataclasses import dataclass
from functools import cache
from typing import Any

from . import _numbers
from ._tables import TABLES

LANGUAGES = tuple(TABLES)  # en, pl, nl, hu, fr, de
DEFAULT_LANGUAGE = "en"
# The locale whose conventions each language's numbers, money and dates follow.
LOCALES = {"en": "en_GB", "pl": "pl_PL", "nl": "nl_NL", "hu": "hu_HU", "fr": "fr_FR", "de": "de_DE"}
DATE_FORMATS = ("%d.%m.%Y", "%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y")  # as Pabulib files write dates


def language_of(meta: dict[str, str], requested: str | None = None) -> str:
    """The language asked for, else the file's META language when the package
    has its words, else English."""
    for candidate in (requested, meta.get("language")):
        code = (candidate or "").strip().lower().replace("_", "-").split("-")[0]
        if code in TABLES:
            return code
    return DEFAULT_LANGUAGE


@dataclass(frozen=True)
class Wording:
    language: str
    currency: str | None = None  # ISO 4217, from META currency
    terminal: bool = False  # numbers as the tool prints them, not by locale

    def __call__(self, key: str, **values: Any) -> str:
        return TABLES[self.language].get(key, TABLES[DEFAULT_LANGUAGE][key]).format(**values)

    @property
    def locale(self) -> str:
        return LOCALES[self.language]

    def money(self, value: float, cents: bool | None = None) -> str:
        """An amount with the currency: whole, or with cents where it has them (or as cents says,
        so that a column of amounts shows them alike)."""
        if self.terminal:
            return _numbers.money(value)
        from babel.numbers import format_currency, format_decimal

        value = round(value, 2)
        whole = value == int(value) if cents is None else not cents
        if not self.currency:
            return format_decimal(value, format="#,##0" if whole else "#,##0.00", locale=self.locale)
        pattern = currency_pattern(self.locale, whole)
        return format_currency(value, self.currency, format=pattern, locale=self.locale, currency_digits=False)

    def money_with_cents(self, value: float) -> str:
        return self.money(value, cents=True)

    def highest_money(self, value: float) -> str:
        """A highest cost at which a decision still holds: rounded down to the cent, never up past it."""
        return self.money(math.floor(value * 100 + 1e-6) / 100)

    def whole(self, value: int) -> str:
        if self.terminal:
            return _numbers.whole(value)
        from babel.numbers import format_decimal

        return format_decimal(value, format="#,##0", locale=self.locale)

    def decimal(self, value: float) -> str:
        if self.terminal:
            return _numbers.decimal(value)
        from babel.numbers import format_decimal

        return format_decimal(value, format="#,##0.00", locale=self.locale)

    def percent(self, value: float) -> str:
        if self.terminal:
            return _numbers.percent(value)
        from babel.numbers import format_percent

        return format_percent(value, format="#,##0.0%", locale=self.locale)

    def price(self, value: float) -> str:
        """As money, or with three significant digits below 1 (prices per unit of a large utility)."""
        if abs(value) >= 1 or value == 0:
            return self.money(value)
        if self.terminal:
            return _numbers.price(value)
        from babel.numbers import format_decimal

        return format_decimal(float(f"{value:.3g}"), format="0.###############", locale=self.locale)

    def date(self, text: str) -> str:
        """A date of the file in the locale's words; as written when it is no date the package reads."""
        for layout in DATE_FORMATS:
            try:
                day = datetime.datetime.strptime(text.strip(), layout).date()
            except ValueError:
                continue
            from babel.dates import format_date

            return format_date(day, format="long", locale=self.locale)
        return text

    def listing(self, items: list[str]) -> str:
        """Items joined as the language joins a list ("12, 40 and 7")."""
        if not items:
            return ""
        from babel.lists import format_list

        return format_list(items, locale=self.locale)


@cache
def currency_pattern(locale: str, whole: bool) -> str:
    from babel import Locale

    pattern = str(Locale.parse(locale).currency_formats["standard"].pattern)
    return pattern.replace(".00", "") if whole else pattern


def wording_for(language: str = DEFAULT_LANGUAGE, currency: str | None = None) -> Wording:
    """The wording of a language; English for the terminal when no currency is named."""
    return Wording(language, currency, terminal=language == DEFAULT_LANGUAGE and currency is None)


TERMINAL = Wording(DEFAULT_LANGUAGE, terminal=True)
