#!/usr/bin/env bash
# Builds the library and the C++ tests with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them. Installs what is missing first.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

export PATH="/usr/bin:$PATH"
build="$root/build/sanitize"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLIVORANT_SANITIZE=ON -DPLIVORANT_BUILD_PYTHON=OFF
cmake --build "$build" -j "$(nproc)"
# OpenCASCADE keeps process-wide singletons alive until exit, which LeakSanitizer would report.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
