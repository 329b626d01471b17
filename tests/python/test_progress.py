"""Progress of a long step: on a terminal's standard error only, and only once the step has taken a while."""

import io
import time

import pytest

from zuvenk import _progress as progress


class Terminal(io.StringIO):
    def isatty(self) -> bool:
        return True


@pytest.fixture
def stderr(monkeypatch):
    monkeypatch.setattr(progress, "SHOWN_AFTER", 0.05)
    yield
    progress.turn_off()


@pytest.mark.parametrize("terminal, seconds, shown", [(True, 0.5, True), (True, 0.0, False), (False, 0.5, False)])
def test_a_step_shows_on_a_terminal_once_it_has_taken_a_while(monkeypatch, stderr, terminal, seconds, shown):
    written = Terminal() if terminal else io.StringIO()
    monkeypatch.setattr("sys.stderr", written)
    progress.turn_on()
    with progress.step("reading city.pb", total=100):
        progress.advance(40)
        time.sleep(seconds)
        progress.advance(60)
    assert ("reading city.pb" in written.getvalue()) == shown
    assert not progress._steps and progress._display is None  # nothing left running


def test_progress_is_off_unless_the_tool_turns_it_on(monkeypatch):
    monkeypatch.setattr("sys.stderr", Terminal())
    with progress.step("reading city.pb"):
        progress.advance(1)
    assert progress._display is None and not progress._steps
