#!/usr/bin/env bash
# Sets up what is missing, installs the package, and decides elections:
#   bash scripts/run.sh [explain | compare | report -o REPORT.html] [FILE.pb | FOLDER ...] [--rule add1|utils|approval|greedy] [--utility approval|cost|points] [--ties rule|listed] [--json]
# With no file named it decides a small built-in example election.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_package >&2
exec zuvenk "$@"
