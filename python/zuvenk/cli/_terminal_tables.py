"""Tables that fit the terminal without cutting a number, an id or a header:
every column but the name takes the width of its longest cell (and of its
header's longest word, as the header may wrap between words), and the name
takes what is left, shortened with an ellipsis; with no room left, the name
goes. Money is formatted alike down a column: with cents in every row when
one row has them."""

from __future__ import annotations

import math
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

from rich.cells import cell_len
from rich.table import Table
from rich.text import Text

from ..i18n import whole
from ._terminal_text import literal

NAME_AT_LEAST = 6  # narrower than this, the name column is left out
BORDERS = 3  # a cell's padding on both sides and its border


@dataclass(frozen=True)
class Column:
    header: str
    justify: str = "right"
    kind: str = "text"  # text (as given), id, name, money, count
    floor: bool = False  # money rounded down to cents: a highest cost must not show above itself

    def cells(self, values: Sequence[Any]) -> list[Text]:
        if self.kind == "money":
            return [Text(text) for text in money_column(values, self.floor)]
        if self.kind == "count":
            return [Text("" if value is None else whole(value)) for value in values]
        return [literal("" if value is None else str(value)) for value in values]


def TEXT(header: str) -> Column:  # noqa: N802  # read as a column's kind
    return Column(header)


def ID(header: str) -> Column:  # noqa: N802
    return Column(header, "left", "id")


def MONEY(header: str, floor: bool = False) -> Column:  # noqa: N802
    return Column(header, kind="money", floor=floor)


def COUNT(header: str) -> Column:  # noqa: N802
    return Column(header, kind="count")


NAME = Column("name", "left", "name")


def money_column(values: Sequence[float | None], floor: bool = False) -> list[str]:
    """Amounts in one format: whole when every one is whole to the cent, else all with cents."""
    cents: list[float | None] = [
        None if v is None or not math.isfinite(v) else (math.floor(v * 100 + 1e-6) if floor else round(v * 100)) / 100
        for v in values
    ]
    with_cents = any(v is not None and v != int(v) for v in cents)
    shown: Callable[[float], str] = (lambda v: f"{v:,.2f}") if with_cents else (lambda v: f"{v:,.0f}")
    return ["" if v is None else shown(v) for v in cents]


def fitted_table(title: str, columns: list[Column], rows: list[list[Any]], width: int) -> Table:
    cells = [column.cells([row[i] for row in rows]) for i, column in enumerate(columns)]
    widths = [
        max([cell.cell_len for cell in column_cells] + [max(map(cell_len, column.header.split() or [""]))])
        for column, column_cells in zip(columns, cells)
    ]
    fixed = 1 + sum(w + BORDERS for column, w in zip(columns, widths) if column.kind != "name")
    room = width - fixed - BORDERS
    keep = [column.kind != "name" or room >= NAME_AT_LEAST for column in columns]
    table = Table(title=title, title_justify="left")
    for column, column_width, kept in zip(columns, widths, keep):
        if kept:
            size = min(column_width, room) if column.kind == "name" else column_width
            table.add_column(column.header, justify=column.justify, width=size, overflow="fold")  # type: ignore[arg-type]
    for index in range(len(rows)):
        shown = []
        for column, column_cells, kept in zip(columns, cells, keep):
            if not kept:
                continue
            cell = column_cells[index]
            if column.kind == "name":
                cell.truncate(room, overflow="ellipsis")
            shown.append(cell)
        table.add_row(*shown)
    return table
