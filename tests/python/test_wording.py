"""The words of the report and of the reasons in each language: every
catalog translates every message of the code with the same figures to fill
in and the plural forms its language has; plurals, money, numbers, dates and
country names come out as the language writes them; and one plain reason
per language."""

import io
import re
from pathlib import Path

import pytest
from babel.messages.extract import extract, extract_from_dir
from babel.messages.pofile import read_po

from zuvenk.explanations import reason_of
from zuvenk.i18n import DEFAULT_LANGUAGE, LANGUAGES, Translator, language_of

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = ROOT / "python" / "zuvenk"
LOCALES = PACKAGE / "i18n" / "locales"
TRANSLATED = [language for language in LANGUAGES if language != DEFAULT_LANGUAGE]
JINJA_OPTIONS = {"extensions": "jinja2.ext.i18n", "trim_blocks": "true", "lstrip_blocks": "true"}
# Words a resident does not use: they belong to the technical section alone.
TECHNICAL = re.compile(r"\b(pass|capped|price per unit|score|utility)\b", re.IGNORECASE)
PLACEHOLDER = re.compile(r"%\((\w+)\)s")


def messages_of_the_code() -> dict[tuple[str | None, str], tuple[str, ...]]:
    """(context, message) -> its forms, as the package's code and template write them (babel.cfg)."""
    found = {}
    with open(ROOT / "babel.cfg") as mapping:
        from babel.messages.frontend import parse_mapping_cfg

        method_map, options_map = parse_mapping_cfg(mapping)
    for _, _, message, _, context in extract_from_dir(PACKAGE, method_map, options_map):
        forms = message if isinstance(message, tuple) else (message,)
        found[(context, forms[0])] = forms
    return found


def catalog(language: str):
    with open(LOCALES / language / "LC_MESSAGES" / "zuvenk.po", "rb") as file:
        return read_po(file, locale=language)


@pytest.mark.parametrize("language", TRANSLATED)
def test_every_catalog_translates_every_message_with_the_same_figures(language):
    po = catalog(language)
    translated = {(m.context, m.id[0] if isinstance(m.id, tuple) else m.id): m for m in po if m.id}
    code = messages_of_the_code()
    assert set(translated) == set(code), "update the catalogs: bash scripts/catalogs.sh extract, then update"
    for key, forms in code.items():
        message = translated[key]
        strings = message.string if isinstance(message.string, tuple) else (message.string,)
        assert not message.fuzzy and all(strings), key
        assert len(strings) == (po.num_plurals if len(forms) > 1 else 1), key
        for string in strings:
            assert set(PLACEHOLDER.findall(string)) == set(PLACEHOLDER.findall(forms[-1])), (key, string)
            assert string == " ".join(string.split()), key


def test_the_template_of_the_catalogs_holds_the_messages_of_the_code():
    with open(LOCALES / "zuvenk.pot", "rb") as file:
        template = {(m.context, m.id[0] if isinstance(m.id, tuple) else m.id) for m in read_po(file) if m.id}
    assert template == set(messages_of_the_code()), "bash scripts/catalogs.sh extract"


def test_technical_words_appear_only_in_the_technical_section():
    template = (PACKAGE / "report" / "templates" / "report.html.jinja").read_text()
    plain_page = template.split('<section class="technical">')[0].encode()
    page = [message for _, message, _, _ in extract("jinja2", io.BytesIO(plain_page), options=JINJA_OPTIONS)]
    # A utility model's name is a technical word by its context: it names the model, in the technical section.
    code = [message for path in PACKAGE.rglob("*.py")
            for _, message, _, context in extract("python", io.BytesIO(path.read_bytes())) if context != "utility model"]
    plain = [message if isinstance(message, str) else message[-1] for message in page + code]
    assert [message for message in plain if TECHNICAL.search(message)] == []


# A sentence with a count in every language: its forms for the counts a language tells apart.
IT_TRIED = "It tried %(raises)s larger share; the decisive computation used %(run_share)s per voter."
IT_TRIED_PLURAL = "It tried %(raises)s larger shares; the decisive computation used %(run_share)s per voter."
PLURALS = {
    "en": {1: "It tried 1 larger share", 2: "It tried 2 larger shares"},
    "pl": {1: "Sprawdzono 1 większy udział", 2: "Sprawdzono 2 większe udziały", 5: "Sprawdzono 5 większych udziałów",
           22: "Sprawdzono 22 większe udziały"},
    "nl": {1: "Er werd 1 groter deel geprobeerd", 2: "Er werden 2 grotere delen geprobeerd"},
    "hu": {1: "1 nagyobb részt próbált ki", 2: "2 nagyobb részt próbált ki"},
    "fr": {1: "Il a essayé 1 part plus grande", 2: "Il a essayé 2 parts plus grandes"},
    "de": {1: "Sie probierte 1 größeren Anteil", 2: "Sie probierte 2 größere Anteile"},
}  # fmt: skip


@pytest.mark.parametrize("language", LANGUAGES)
def test_plural_forms_follow_the_language(language):
    tr = Translator(language)
    for count, start in PLURALS[language].items():
        text = tr.ngettext(IT_TRIED, IT_TRIED_PLURAL, count, raises=count, run_share="5")
        assert text.startswith(start), (count, text)


@pytest.mark.parametrize("supporters, expected", [
    (1, "osoba, która na niego głosowała (1), miała tylko 5 zł z 10 zł, które kosztuje"),
    (2, "osoby, które na niego głosowały (2), miały tylko 5 zł z 10 zł, które kosztuje"),
    (5, "osoby, które na niego głosowały (5), miały tylko 5 zł z 10 zł, które kosztuje"),
    (22, "osoby, które na niego głosowały (22), miały tylko 5 zł z 10 zł, które kosztuje"),
])  # fmt: skip
def test_a_reason_agrees_with_its_supporters_in_polish(supporters, expected):
    text = reason_of("dropped", supporters, 5.0, 10.0, []).text(Translator("pl", "PLN"))
    assert text.replace("\u00a0", " ") == expected


def test_english_says_one_supporter_and_one_project():
    assert reason_of("dropped", 1, 5.0, 10.0, ["A"]).text() == (
        "its 1 supporter had 5 left of the 10 it costs, after paying for project A"
    )
    four = reason_of("dropped", 2, 5.0, 10.0, ["A", "B", "C", "D"]).text()
    assert four == "its 2 supporters had 5 left of the 10 it costs, after paying for projects A, B, C and 1 more"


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
    text = reason.text(Translator(language, "EUR"))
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
    assert Translator(language, currency).money(value).replace("\u00a0", " ").replace("\u202f", " ") == shown


def test_the_language_is_the_one_asked_for_else_the_files_else_english():
    assert language_of({"language": "pl"}) == "pl"
    assert language_of({"language": "nl-BE"}, None) == "nl"
    assert language_of({"language": "pl"}, "de") == "de"
    assert language_of({"language": "xx"}) == "en"
    assert language_of({}) == "en"


def test_dates_are_written_as_the_locale_writes_them():
    assert Translator("pl").date("27.03.2023") == "27 marca 2023"
    assert Translator("en").date("2023-03-27") == "27 March 2023"
    assert Translator("de").date("not a date") == "not a date"


@pytest.mark.parametrize("language, shown", [
    ("en", "Poland"), ("pl", "Polska"), ("nl", "Polen"), ("hu", "Lengyelország"), ("fr", "Pologne"), ("de", "Polen"),
])  # fmt: skip
def test_a_country_in_the_languages_words(language, shown):
    assert Translator(language).country("Poland") == shown
    assert Translator(language).country(" poland ") == shown
    assert Translator(language).country("Nowhere") == "Nowhere"  # no country Babel knows: as written
