"""The module refuses to load under another Python than 3.13."""

import glob
import os
import shutil
import subprocess

import pytest
import zuvenkbindings

# The dynamic loader would already fail on symbols that only 3.13 has; lazy
# binding lets the module's own version check run first.
LOAD = """
import importlib.machinery, importlib.util, os, sys
sys.setdlopenflags(os.RTLD_LAZY)
path = sys.argv[1]
loader = importlib.machinery.ExtensionFileLoader("zuvenkbindings", path)
spec = importlib.util.spec_from_file_location("zuvenkbindings", path, loader=loader)
try:
    importlib.util.module_from_spec(spec)
except ImportError as error:
    print(error)
    print(sys.version)
"""


def other_python():
    for candidate in [shutil.which("python3.12"), *glob.glob(os.path.expanduser("~/.pyenv/versions/3.12*/bin/python3.12"))]:
        if candidate and subprocess.run([candidate, "-c", ""], capture_output=True).returncode == 0:
            return candidate
    return None


def test_import_under_python_312_fails_with_version_mismatch():
    python = other_python()
    if python is None:
        pytest.skip("no Python 3.12 on this machine")
    result = subprocess.run([python, "-c", LOAD, zuvenkbindings.__file__], capture_output=True, text=True)
    message, version = result.stdout.splitlines()[:2]
    assert version.startswith("3.12")
    assert message == (
        "Python version mismatch: module was compiled for Python 3.13, "
        f"but the interpreter version is incompatible: {version}."
    )
