import os
import sys

from .cli import main

try:
    sys.exit(main())
except BrokenPipeError:
    # The reader of the output went away (as `| head` does): stop quietly.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    sys.exit(1)
