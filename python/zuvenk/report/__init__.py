"""The results report a city publishes: one self-contained HTML page (inline
CSS and SVG charts, no request to anywhere) that prints on A4, in the
election's language. Jinja2 and matplotlib are imported only when a page is
rendered."""

from ._data import ReportData, report_data, report_of
from ._page import render_html

__all__ = ["ReportData", "render_html", "report_data", "report_of"]
