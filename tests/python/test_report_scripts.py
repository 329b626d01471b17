"""Ids and names in any script reach the report's charts as text, without a warning."""

import warnings

import zuvenk
from zuvenk.report import render_html, report_of

CJK_AND_EMOJI = "\n".join([
    "META", "key;value", "budget;100", "PROJECTS", "project_id;cost;name", "公園;60;公園の整備", "😀;30;🚲 racks",
    "VOTES", "voter_id;vote", "1;公園,😀", "2;公園",
]) + "\n"  # fmt: skip


def test_cjk_and_emoji_ids_are_charted_as_text_without_a_glyph_warning():
    election = zuvenk.parse_election(CJK_AND_EMOJI, "scripts.pb")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        page = render_html(report_of(election, "utils"))
    charts = page[page.index("<svg") :]
    assert "公園" in charts and "😀" in charts
