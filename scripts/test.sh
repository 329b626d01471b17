#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_apt_packages libgtest-dev
cd "$project_root"

echo "== lint and format of the Python package"
ruff check
ruff format --check

echo "== native tests, and a native program linked against the Python module"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUVENK_WERROR=ON \
    -DPython_EXECUTABLE="$(command -v python)" -Dpybind11_DIR="$(python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DZUVENK_SANITIZE=ON -DZUVENK_WERROR=ON \
    -DZUVENK_BUILD_MODULE=OFF >/dev/null
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j "$(nproc)"

echo "== types of the Python package, then its tests as pip installs it"
install_package
# After the install: the type check reads the package's dependencies (rich, numpy, Babel).
mypy
# The report's test renders and prints the page in a real browser.
install_apt_packages chromium
python -m pytest tests/python
