#!/usr/bin/env bash
# Sets up what is missing, builds, then benchmarks the plain rules against the
# engine on every election of shared/data/pabulib and a synthetic city.
# Takes several minutes: the plain add-one completions are slow.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_apt_packages libgtest-dev
cd "$project_root"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPython_EXECUTABLE="$(command -v python)" -Dpybind11_DIR="$(python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/release --target native_bench
install_package
slow=()  # elections whose plain completion takes too long: their completions alone
for path in "$project_root/../shared/data/pabulib-slow/"*.pb; do [ -e "$path" ] && slow+=(--slow "$path"); done
PYTHONPATH="$project_root/bench" python bench/run.py --binary build/release/bench/native_bench \
    --data "$project_root/../shared/data/pabulib" "${slow[@]}" "$@"
echo
echo "Reading .pb files (speed and peak memory per file)"
python bench/reading.py "$project_root/../shared/data/pabulib"
python bench/study.py "$project_root/../shared/data/pabulib"
echo; echo "A national-scale approval file, smaller (bench/national.py; 8.5 million voters without --voters)"; python bench/national.py --voters 100000 --limit 120
