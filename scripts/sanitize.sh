#!/usr/bin/env bash
# Builds the library, the C++ tests and the Python module with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the C++ and the Python tests against that build.
# Installs what is missing first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

export PATH="/usr/bin:$PATH"
python="$root/.venv/bin/python"
build="$root/build/sanitize"
# OpenCASCADE keeps process-wide singletons alive until exit, which LeakSanitizer would report; the
# build lists the tests by running their binary, so this holds from here on.
export ASAN_OPTIONS=detect_leaks=0
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLIVORANT_SANITIZE=ON \
  -DPython_EXECUTABLE="$python" -Dpybind11_DIR="$("$python" -m pybind11 --cmakedir)"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure

# The interpreter is not built with the sanitizers, so their runtimes are preloaded for it.
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  PYTHONPATH="$build" PLIVORANT_FIXTURE_TOOL="$build/plivorant_fixture_tool" \
  "$python" -m pytest -p no:cacheprovider "$root/tests/python"
