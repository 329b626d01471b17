"""The command-line tool `zuvenk`: its options and subcommands, deciding,
explaining, comparing or reporting on one election or a folder of them, and
what it prints. The package's errors end a run with their exit status and
one line; any other exception is a fault and shows its traceback."""

from ._main import main

__all__ = ["main"]
