#!/usr/bin/env bash
# Brings a fresh Debian machine to the point where the project builds and its
# tests run: system packages, then a virtual environment from CPython 3.12.
# Safe to run again: it installs only what is missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

debian_packages=(
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-ocaf-dev libocct-visualization-dev libocct-data-exchange-dev
  libtbb-dev libfontconfig-dev libboost-dev libgtest-dev cmake ninja-build clang-format
)
missing=()
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

find_python312() {
  local candidate
  for candidate in python3.12 "$HOME"/.pyenv/versions/3.12*/bin/python3.12; do
    if command -v "$candidate" >/dev/null 2>&1 &&
      "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 12))' 2>/dev/null; then
      command -v "$candidate"
      return 0
    fi
  done
  if command -v pyenv >/dev/null 2>&1; then
    (cd "$root" && pyenv which python3.12) && return 0
  fi
  return 1
}

venv="$root/.venv"
if [ ! -x "$venv/bin/python" ]; then
  python312=$(find_python312) || { echo "CPython 3.12 was not found on this machine." >&2; exit 1; }
  "$python312" -m venv "$venv"
fi
if ! "$venv/bin/python" -c 'import pybind11, scikit_build_core, pytest, ezdxf' 2>/dev/null ||
  ! "$venv/bin/python" -c 'import pybind11, sys; sys.exit(int(pybind11.__version__.split(".")[0]) < 3)'; then
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q -r "$root/scripts/requirements-dev.txt"
fi
