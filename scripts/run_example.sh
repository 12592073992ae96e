#!/usr/bin/env bash
# Unpacks the bundled sample STEP assembly into one DXF flat pattern per part component,
# written under the folder given as the first argument (default: out/ in the repository),
# and prints each component's name, sheet thickness and bends. The folder is the sample's own,
# so the sample's DXF files there are replaced on every run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"

# Debian's cmake knows OpenCASCADE 7.6's package files; prefer it to any other on PATH.
export PATH="/usr/bin:$PATH"
"$root/.venv/bin/python" -m pip install -q --no-build-isolation "$root"
"$root/.venv/bin/python" "$root/examples/unpack_sample.py" --out "${1:-$root/out}" --overwrite
