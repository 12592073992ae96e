#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the library, the C++ tests and
# the Python module, then runs ctest and pytest.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

# Debian's cmake knows OpenCASCADE 7.6's package files; prefer it to any other on PATH.
export PATH="/usr/bin:$PATH"
build="$root/build/tests"
jobs=$(nproc)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$root/.venv/bin/python" \
  -Dpybind11_DIR="$("$root/.venv/bin/python" -m pybind11 --cmakedir)" ${PLIVORANT_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"

# Without the corpus of real CAD exports beside the clone its tests skip and the run still passes,
# so the last line of the output says so, whatever the outcome.
corpus="$root/../shared/corpus"
if [ -z "$(find "$corpus" -mindepth 1 -maxdepth 1 \( -iname '*.step' -o -iname '*.stp' \) -print -quit 2>/dev/null)" ]; then
  trap 'echo "Skipped: the corpus tests, since no STEP file is in ../shared/corpus ($(realpath -m "$corpus"))."' EXIT
fi
ctest --test-dir "$build" -j "$jobs" --output-on-failure

"$root/.venv/bin/python" -m pip install -q --no-build-isolation "$root"
status=0
PLIVORANT_FIXTURE_TOOL="$build/plivorant_fixture_tool" \
  "$root/.venv/bin/python" -m pytest "$root/tests/python" "$@" || status=$?
# pytest's 5 means no Python test was collected, which is no failure.
[ "$status" -eq 0 ] || [ "$status" -eq 5 ] || exit "$status"
