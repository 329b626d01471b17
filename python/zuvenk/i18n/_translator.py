"""Words and numbers in the election's language: sentences from the
package's gettext catalogs (locales/, compiled when the package is built),
with plural forms and message contexts, and numbers, money, dates and
country names as Babel gives them for the language's locale, with the
election's currency on every amount.

The terminal's wording is English with the tool's own number formatting
(_numbers.py), so that the tool shows money one way everywhere."""

from __future__ import annotations

import datetime
import gettext
import math
from dataclasses import dataclass
from functools import cache
from pathlib import Path
from typing import Any

from . import _numbers

DEFAULT_LANGUAGE = "en"  # the language of the messages themselves: it needs no catalog
# The locale whose conventions each language's numbers, money and dates follow.
LOCALES = {"en": "en_GB", "pl": "pl_PL", "nl": "nl_NL", "hu": "hu_HU", "fr": "fr_FR", "de": "de_DE"}
LANGUAGES = tuple(LOCALES)
CATALOGS = Path(__file__).with_name("locales")
DOMAIN = "zuvenk"
DATE_FORMATS = ("%d.%m.%Y", "%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y")  # as Pabulib files write dates


def language_of(meta: dict[str, str], requested: str | None = None) -> str:
    """The language asked for, else the file's META language when the package
    has its words, else English."""
    for candidate in (requested, meta.get("language")):
        code = (candidate or "").strip().lower().replace("_", "-").split("-")[0]
        if code in LOCALES:
            return code
    return DEFAULT_LANGUAGE


@cache
def catalog(language: str) -> gettext.NullTranslations:
    """The language's compiled catalog; English is the messages as written. A
    missing catalog is a fault of the installation (FileNotFoundError)."""
    if language == DEFAULT_LANGUAGE:
        return gettext.NullTranslations()
    return gettext.translation(DOMAIN, CATALOGS, languages=[language])


def N_(message: str) -> str:  # noqa: N802  # the name gettext's tools look for
    """Marks a message for the catalogs where it is written; it is translated where it is used."""
    return message


def filled(text: str, values: dict[str, Any]) -> str:
    # %-style, as gettext catalogs and Jinja2's i18n write placeholders; a text without values is left as it is.
    return text % values if values else text


@dataclass(frozen=True)
class Translator:
    language: str
    currency: str | None = None  # ISO 4217, from META currency
    terminal: bool = False  # numbers as the tool prints them, not by locale

    @property
    def translations(self) -> gettext.NullTranslations:
        return catalog(self.language)

    def gettext(self, message: str, /, **values: Any) -> str:
        return filled(self.translations.gettext(message), values)

    def ngettext(self, singular: str, plural: str, n: int, /, **values: Any) -> str:
        """The form for n, in the language's plural rules, filled with values."""
        return filled(self.translations.ngettext(singular, plural, n), values)

    def pgettext(self, context: str, message: str, /, **values: Any) -> str:
        return filled(self.translations.pgettext(context, message), values)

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

    def country(self, name: str) -> str:
        """A country the file names in English (META country), in the language's words; as written
        when it is no country Babel knows."""
        code = territory_codes().get(name.strip().casefold())
        if code is None:
            return name
        from babel import Locale

        return str(Locale.parse(self.locale).territories.get(code, name))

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


def translator_for(language: str = DEFAULT_LANGUAGE, currency: str | None = None) -> Translator:
    """The translator of a language; English for the terminal when no currency is named."""
    return Translator(language, currency, terminal=language == DEFAULT_LANGUAGE and currency is None)


TERMINAL = Translator(DEFAULT_LANGUAGE, terminal=True)


@cache
def territory_codes() -> dict[str, str]:
    """Each territory's English name, folded, to its code: Poland -> PL."""
    from babel import Locale

    return {str(name).casefold(): code for code, name in Locale.parse("en").territories.items() if code.isalpha()}
