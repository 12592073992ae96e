#!/usr/bin/env bash
# Prints the benchmark table: reading against reading and unfolding, over the corpus and
# generated series. Installs what is missing first. Extra arguments go to bench/benchmark.py.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

export PATH="/usr/bin:$PATH"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVORANT_BUILD_PYTHON=OFF
cmake --build "$build" -j "$(nproc)" --target plivorant_bench_series
"$root/.venv/bin/python" -m pip install -q --no-build-isolation "$root"
"$root/.venv/bin/python" "$root/bench/benchmark.py" --series-tool "$build/plivorant_bench_series" "$@"
