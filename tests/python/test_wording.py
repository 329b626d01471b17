"""The words of the report and of the reasons in each language: every table
says everything the English one says, with the same figures to fill in;
money, numbers and dates as the locale writes them, with the currency; and
one plain reason per language."""

import re
import string

import pytest

from zuvenk.explanations import reason_of
from zuvenk.i18n import LANGUAGES, Wording, language_of
from zuvenk.i18n import EN, TABLES

# Words a resident does not use: they belong to the technical section alone.
TECHNICAL = re.compile(r"\b(pass|capped|price per unit|score|utility)\b", re.IGNORECASE)


def placeholders(pattern: str) -> set[str]:
    return {name for _, name, _, _ in string.Formatter().parse(pattern) if name}


@pytest.mark.parametrize("language", LANGUAGES)
def test_every_table_has_every_sentence_with_the_same_figures(language):
    table = TABLES[language]
    assert set(table) == set(EN)
    for key, pattern in table.items():
        assert placeholders(pattern) == placeholders(EN[key]), key
        assert pattern.strip() and pattern == " ".join(pattern.split()), key


def test_technical_words_appear_only_in_the_technical_section():
    plain = {key: text for key, text in EN.items() if not key.startswith(("tech.", "col.tech_", "utility."))}
    assert [key for key, text in plain.items() if TECHNICAL.search(text)] == []


# One reason per language: 412 supporters held 31,200 of the 50,000 it costs after paying for 12 and 40.
REASONS = {
    "en": "its 412 supporters had €31,200 left of the €50,000 it costs, after paying for projects 12 and 40",
    "pl": "osobom, które na niego głosowały (412), zostało 31 200 € z 50 000 €, które kosztuje, po opłaceniu "
          "projektów 12 i 40",
    "nl": "de 412 mensen die erop stemden hadden nog € 31.200 van de € 50.000 die het kost, na te hebben betaald "
          "voor projecten 12 en 40",
    "hu": "a rá szavazó 412 embernek 31 200 EUR maradt a 50 000 EUR költségből, miután kifizették a(z) 12 és 40 "
          "projekteket",
    "fr": "il restait aux 412 personnes qui ont voté pour lui 31 200 € sur les 50 000 € qu’il coûte, après avoir "
          "payé les projets 12 et 40",
    "de": "seinen 412 Unterstützern blieben 31.200 € der 50.000 €, die es kostet, nachdem sie die Projekte 12 und 40 "
          "bezahlt hatten",
}


@pytest.mark.parametrize("language", LANGUAGES)
def test_a_plain_reason_in_each_language(language):
    reason = reason_of("dropped", 412, 31200.0, 50000.0, ["12", "40"])
    text = reason.text(Wording(language, "EUR"))
    assert text.replace("\u00a0", " ").replace("\u202f", " ") == REASONS[language]


@pytest.mark.parametrize("language, currency, value, shown", [
    ("pl", "PLN", 1_000_000, "1 000 000 zł"),
    ("nl", "EUR", 1_000_000, "€ 1.000.000"),
    ("de", "EUR", 1234.5, "1.234,50 €"),
    ("fr", "CHF", 20000, "20 000 CHF"),
    ("hu", "HUF", 5_000_000, "5 000 000 Ft"),
    ("en", "GBP", 99.99, "£99.99"),
    ("en", None, 20000, "20,000"),  # no currency in META: the amount alone
])
def test_money_by_locale_with_the_currency(language, currency, value, shown):
    assert Wording(language, currency).money(value).replace("\u00a0", " ").replace("\u202f", " ") == shown


def test_the_language_is_the_one_asked_for_else_the_files_else_english():
    assert language_of({"language": "pl"}) == "pl"
    assert language_of({"language": "nl-BE"}, None) == "nl"
    assert language_of({"language": "pl"}, "de") == "de"
    assert language_of({"language": "xx"}) == "en"
    assert language_of({}) == "en"


def test_dates_are_written_as_the_locale_writes_them():
    assert Wording("pl").date("27.03.2023") == "27 marca 2023"
    assert Wording("en").date("2023-03-27") == "27 March 2023"
    assert Wording("de").date("not a date") == "not a date"
