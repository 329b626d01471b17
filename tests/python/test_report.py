"""The results report: the text of the file shown literally, every resource
inline, and the page as a real browser renders and prints it."""

import json
import re
import shutil
import subprocess
from html.parser import HTMLParser
from pathlib import Path

import pytest

import zuvenk
from zuvenk.report import render_html, report_of

from helpers import RECORDED_EXAMPLE, zuvenk as run_zuvenk

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
needs_chromium = pytest.mark.skipif(CHROMIUM is None, reason="no chromium (scripts/test.sh installs Debian's)")
A4_POINTS = (595, 842)  # 210 mm x 297 mm

# Names that are markup to HTML or SVG, mathtext to matplotlib, or end an XML comment.
HOSTILE_NAMES = {"<b>1</b>": "<script>alert(1)</script>", "$x$": 'Costs $5 & "more" --> <!--', "P3": "]]>&amp;"}
HOSTILE = "\n".join([
    "META", "key;value", "budget;100", 'description;<img src="http://example.com/x.png">', "PROJECTS",
    "project_id;cost;name", '<b>1</b>;40;<script>alert(1)</script>', '$x$;30;"Costs $5 & ""more"" --> <!--"',
    'P3;20;"]]>&amp;"', "VOTES", "voter_id;vote", "1;<b>1</b>,$x$", "2;$x$,P3", "3;<b>1</b>",
]) + "\n"


class Page(HTMLParser):
    """The elements and the text of a page."""

    def __init__(self, html: str):
        super().__init__()
        self.tags: list[tuple[str, dict]] = []
        self.texts: list[str] = []
        self.feed(html)

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_data(self, data):
        self.texts.append(data)

    def text(self) -> str:
        return " ".join(" ".join(self.texts).split())


def outside_references(html: str) -> list[str]:
    """Every reference the page makes to a resource that is not inside it."""
    page = Page(html)
    found = [value for _, attributes in page.tags for name, value in attributes.items()
             if name in ("src", "href", "xlink:href", "srcset", "data", "poster", "action")
             and not (value or "").startswith("#")]
    found += [f"<{tag}>" for tag, _ in page.tags if tag in ("script", "link", "iframe", "object", "embed", "img")]
    found += [url for url in re.findall(r"url\(\s*([^)]*)\)", html) if not url.strip("'\" ").startswith("#")]
    found += re.findall(r"@import|@font-face", html)
    return found


def chart_bars(html: str) -> list[list[tuple[float, float]]]:
    """For each <svg>, the width and height of every shape drawn inside its plot area (matplotlib
    clips bars to the axes; frames and ticks are not clipped)."""
    charts = []
    for tag, attributes in Page(html).tags:
        if tag == "svg":
            charts.append([])
        elif tag == "path" and "clip-path" in attributes and charts:
            numbers = [float(n) for n in re.findall(r"-?[\d.]+(?:e-?\d+)?", attributes["d"])]
            xs, ys = numbers[0::2], numbers[1::2]
            charts[-1].append((max(xs) - min(xs), max(ys) - min(ys)))
    return charts


def test_the_report_shows_the_text_of_the_file_literally_and_refers_to_nothing_outside():
    election = zuvenk.parse_election(HOSTILE, "hostile.pb")
    html = render_html(report_of(election, rule="approval"))
    page = Page(html)
    assert outside_references(html) == []
    assert '<img src="http://example.com/x.png">' in page.text()
    for project, name in HOSTILE_NAMES.items():
        assert project in page.text() and name in page.text()
    # Chart labels are SVG text as written: no mathtext ($x$ would lose its dollars), nothing unescaped.
    svg_texts = re.findall(r"<text[^>]*>([^<]*)</text>", html)
    assert "$x$" in svg_texts and "&lt;b&gt;1&lt;/b&gt;" in svg_texts
    assert [tag for tag, _ in page.tags if tag in ("script", "b", "img")] == []
    assert re.search(r"@page\s*{\s*size:\s*A4", html)


def run_chromium(profile: Path, *arguments: str) -> subprocess.CompletedProcess:
    # No name resolves: whatever the page or the browser would fetch fails here, on the machine.
    return subprocess.run([CHROMIUM, "--headless=new", "--disable-gpu", "--no-sandbox", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--hide-scrollbars", "--host-resolver-rules=MAP * ~NOTFOUND",
                           f"--user-data-dir={profile}", *arguments],
                          capture_output=True, text=True, timeout=120, check=True)


def page_requests(net_log: Path) -> list[str]:
    """The URLs that the page itself asked for, as chromium's network log records them: requests
    whose network isolation key is a file:// page (the browser's own requests carry other keys)."""
    log = json.loads(net_log.read_text())
    start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    return [event["params"]["url"] for event in log["events"]
            if event["type"] == start and "file://" in event["params"].get("network_isolation_key", "")]


def colours(png: Path) -> int:
    from PIL import Image

    with Image.open(png) as image:
        return len(image.convert("RGB").getcolors(maxcolors=1 << 24))


def pdf_pages(pdf: bytes) -> list[tuple[float, float]]:
    return [(float(width), float(height))
            for width, height in re.findall(rb"/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]", pdf)]


@needs_chromium
def test_the_report_in_a_real_browser(tmp_path: Path):
    election_file, report = tmp_path / "riverside.pb", tmp_path / "report.html"
    election_file.write_text(RECORDED_EXAMPLE)
    result = run_zuvenk("report", str(election_file), "-o", str(report))
    assert (result.returncode, result.stdout) == (0, f"riverside.pb: report written to {report}\n"), result.stderr
    url, profile = report.as_uri(), tmp_path / "profile"

    # A page that fetches something shows in the log: the check below can see a request.
    control = tmp_path / "control.html"
    control.write_text('<!DOCTYPE html><img src="http://zuvenk.invalid/x.png">')
    run_chromium(profile, f"--log-net-log={tmp_path / 'control.json'}", "--dump-dom", control.as_uri())
    assert page_requests(tmp_path / "control.json") == ["http://zuvenk.invalid/x.png"]

    screenshot, net_log = tmp_path / "report.png", tmp_path / "net.json"
    run_chromium(profile, f"--log-net-log={net_log}", f"--screenshot={screenshot}", "--window-size=1000,2400", url)
    assert page_requests(net_log) == []
    assert colours(screenshot) > 16, "the screenshot is blank"

    dom = run_chromium(profile, "--dump-dom", url).stdout
    text = Page(dom).text()
    for name in ("Footbridge over the mill stream", "Bicycle racks at the school", 'Night bus stop shelter "Owl"',
                 "Playground renovation"):
        assert name in text
    # A bar per method: Equal Shares' 4 projects, greedy's 4, the recorded 3, each with what it leaves unspent.
    budget_chart, spending_chart = chart_bars(dom)
    assert len([bar for bar in budget_chart if bar[0] > 0]) == 4 + 1 + 4 + 1 + 3 + 1
    assert len([bar for bar in spending_chart if bar[1] > 0]) >= 3, "the histogram has no bars"

    pdf = tmp_path / "report.pdf"
    run_chromium(profile, "--no-pdf-header-footer", f"--print-to-pdf={pdf}", url)
    pages = pdf_pages(pdf.read_bytes())
    assert pages and all((round(w), round(h)) == A4_POINTS for w, h in pages)


# The heading of the funded projects, and the budget of the example with its currency, as each language writes them.
IN_EACH_LANGUAGE = {
    "en": ("Funded projects, in the order they were chosen", "€100,000"),
    "pl": ("Wybrane projekty, w kolejności wyboru", "100 000 €"),
    "nl": ("Uitgevoerde projecten, in de volgorde waarin ze werden gekozen", "€ 100.000"),
    "hu": ("Megvalósuló projektek, a kiválasztás sorrendjében", "100 000 EUR"),
    "fr": ("Projets financés, dans l’ordre où ils ont été choisis", "100 000 €"),
    "de": ("Umgesetzte Projekte, in der Reihenfolge ihrer Wahl", "100.000 €"),
}


def with_meta(text: str, *lines: str) -> str:
    head, rest = text.split("PROJECTS\n", 1)
    return head + "".join(f"{line}\n" for line in lines) + "PROJECTS\n" + rest


@needs_chromium
@pytest.mark.parametrize("language", IN_EACH_LANGUAGE)
def test_the_report_in_each_language_in_a_real_browser(tmp_path: Path, language):
    from zuvenk.i18n import Translator

    election_file, report = tmp_path / "riverside.pb", tmp_path / "report.html"
    # The file says Polish; --lang decides.
    in_poland = RECORDED_EXAMPLE.replace("country;Nowhere", "country;Poland")
    election_file.write_text(with_meta(in_poland, "language;pl", "currency;EUR"))
    result = run_zuvenk("report", str(election_file), "-o", str(report), "--lang", language)
    assert result.returncode == 0, result.stderr
    dom = run_chromium(tmp_path / "profile", "--dump-dom", report.as_uri()).stdout
    text = Page(dom).text().replace("\u00a0", " ").replace("\u202f", " ")
    heading, budget = IN_EACH_LANGUAGE[language]
    assert f'<html lang="{language}"' in dom
    assert heading in text and budget in text
    # Sentences from the language's catalog: no English left where the language has its own words.
    tr = Translator(language)
    for message in ("How the budget was shared", "Projects not funded, closest first", "What the voters spent",
                    "Technical details, for specialists", "money spent on the projects a voter voted for, on average"):
        assert tr.gettext(message) in text, message
    # The country and the rule's code in the language's words.
    assert tr.country("Poland") in text
    assert f"add1 ({tr.gettext('Method of Equal Shares, with shares raised until no project fits')})" in text
    assert "16 452 €" in text or "€16,452" in text or "€ 16.452" in text or "16.452 €" in text or \
        "16 452 EUR" in text, "the reason of R7 with its money"


def test_every_project_of_the_chart_has_its_own_colour_and_a_label_or_a_legend_line():
    election = zuvenk.parse_election(with_meta(RECORDED_EXAMPLE, "currency;PLN"), "riverside.pb")
    html = render_html(report_of(election, rule="approval", language="pl"))
    fills = {}
    for style in re.findall(r'<path[^>]*clip-path[^>]*style="([^"]*)"', html):
        fill = re.search(r"fill:\s*(#[0-9a-f]{6})", style)
        if fill:
            fills[fill.group(1)] = fills.get(fill.group(1), 0) + 1
    legend = re.findall(r'<span class="swatch" style="background: (#[0-9a-f]{6})"></span>([^<:]*)', html)
    assert len(legend) == len({project for project in re.findall(r"<li><span[^>]*></span>([^<:]*)", html)})
    assert len({colour for colour, _ in legend}) == len(legend), "a colour for each project"
    assert {colour for colour, _ in legend} <= set(fills)
    assert "100 000 zł" in html.replace("\u00a0", " ")
