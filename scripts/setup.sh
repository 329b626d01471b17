# Sourced by the project's commands: makes the project's Python 3.13 virtual
# environment (.venv) with the pinned tools, puts it first on PATH, and
# defines install_apt_packages for the commands that need Debian packages.
set -euo pipefail

project_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_apt_packages() {
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup: installing ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

find_python313() {
    local candidate
    for candidate in python3.13 "$HOME"/.pyenv/versions/3.13*/bin/python3.13 /usr/local/bin/python3.13 /usr/bin/python3.13; do
        if "$candidate" -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
            command -v "$candidate" 2>/dev/null || echo "$candidate"
            return 0
        fi
    done
    echo "setup: Python 3.13 not found" >&2
    return 1
}

venv="$project_root/.venv"
if [ ! -x "$venv/bin/python" ]; then
    "$(find_python313)" -m venv "$venv"
fi
# Reinstall the pinned tools only when their list changed.
stamp="$venv/.requirements-dev.sha256"
wanted="$(sha256sum "$project_root/requirements-dev.txt" | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$project_root/requirements-dev.txt"
    echo "$wanted" >"$stamp"
fi
export PATH="$venv/bin:$PATH"

# Installs the package into .venv when its sources changed since the last install.
install_package() {
    local stamp="$venv/.package-installed"
    if [ ! -f "$stamp" ] || [ -n "$(find "$project_root/src" "$project_root/python" "$project_root/CMakeLists.txt" \
        "$project_root/pyproject.toml" -newer "$stamp" -print -quit)" ]; then
        python -m pip install -q --disable-pip-version-check "$project_root"
        touch "$stamp"
    fi
}
