"""Where `zuvenk report` writes: a file replaced whole or left as it was,
never the election's own file, and standard output for `-`."""

import os
import resource
import subprocess
import sys
from pathlib import Path

import zuvenk as package
from zuvenk.election import EXAMPLE

from helpers import zuvenk

PREVIOUS = "<!DOCTYPE html><p>the previous report</p>\n"


def report_under_a_file_size_limit(election: Path, output: Path, most_bytes: int) -> subprocess.CompletedProcess:
    def limited() -> None:
        resource.setrlimit(resource.RLIMIT_FSIZE, (most_bytes, most_bytes))

    command = [sys.executable, "-m", "zuvenk", "report", str(election), "-o", str(output)]
    return subprocess.run(command, capture_output=True, text=True, preexec_fn=limited, timeout=60)


def test_a_report_cut_short_leaves_the_previous_one_in_place(tmp_path: Path):
    election, output = tmp_path / "example.pb", tmp_path / "report.html"
    election.write_text(EXAMPLE)
    output.write_text(PREVIOUS)
    result = report_under_a_file_size_limit(election, output, 4096)  # the page is several times larger
    assert result.returncode == 2 and result.stdout == ""
    assert result.stderr == f"zuvenk: {output}: File too large\n"
    assert output.read_text() == PREVIOUS
    assert sorted(p.name for p in tmp_path.iterdir()) == ["example.pb", "report.html"]  # no part left behind


def test_a_report_replaces_the_previous_one_whole_with_its_permissions(tmp_path: Path):
    election, output, new = tmp_path / "example.pb", tmp_path / "report.html", tmp_path / "new.html"
    election.write_text(EXAMPLE)
    output.write_text(PREVIOUS)
    output.chmod(0o640)
    assert zuvenk("report", str(election), "-o", str(output)).returncode == 0
    assert output.read_text().startswith("<!DOCTYPE html>") and output.read_text().rstrip().endswith("</html>")
    assert output.stat().st_mode & 0o777 == 0o640
    umask = os.umask(0)
    os.umask(umask)
    assert zuvenk("report", str(election), "-o", str(new)).returncode == 0
    assert new.stat().st_mode & 0o777 == 0o666 & ~umask  # as any new file, not the temporary file's 0o600


def test_the_election_file_is_never_the_report(tmp_path: Path):
    election = tmp_path / "example.pb"
    election.write_text(EXAMPLE)
    (tmp_path / "link.pb").symlink_to(election)
    for output in (election, tmp_path / "." / "example.pb", tmp_path / "link.pb"):
        result = zuvenk("report", str(election), "-o", str(output))
        assert result.returncode == 2 and result.stdout == ""
        assert result.stderr == (
            f"zuvenk: {output}: is the election's own file; the report goes to another (-o REPORT.html)\n"
        )
    assert election.read_text() == EXAMPLE


def test_a_dash_writes_the_report_to_standard_output(tmp_path: Path):
    # Run elsewhere, so that a file named - would show; the package is found where this test found it.
    env = dict(os.environ, PYTHONPATH=str(Path(package.__file__).resolve().parents[1]))
    result = subprocess.run([sys.executable, "-m", "zuvenk", "report", "-o", "-"], capture_output=True, text=True,
                            cwd=tmp_path, env=env, timeout=60)  # fmt: skip
    assert result.returncode == 0 and result.stderr == ""
    assert result.stdout.startswith("<!DOCTYPE html>") and result.stdout.rstrip().endswith("</html>")
    assert list(tmp_path.iterdir()) == []


def test_names_that_are_not_utf8_are_written_out(tmp_path: Path):
    folder = os.fsencode(tmp_path)
    election, output = folder + b"/na\xffme.pb", folder + b"/out\xfe.html"
    Path(os.fsdecode(election)).write_text(EXAMPLE)
    command = [sys.executable, "-m", "zuvenk", "report", os.fsdecode(election), "-o", os.fsdecode(output)]
    result = subprocess.run(command, capture_output=True, timeout=60)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == b"na\\xffme.pb: report written to " + folder + b"/out\\xfe.html\n"
    assert "na\\xffme.pb" in Path(os.fsdecode(output)).read_text(encoding="utf-8")
