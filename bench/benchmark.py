"""Wall time and peak memory of reading (parse_step) against reading and unfolding (unpack_step).

Every measurement runs in a fresh interpreter so that its peak resident size is its own.
Prints one Markdown table: per STEP file, the median wall time of each call over a few runs,
the peak resident memory of each, their ratios and the time per face.
"""

from __future__ import annotations

import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_CORPUS = ROOT.parent / "shared" / "corpus"
DEFAULT_TOOL = ROOT / "build" / "bench" / "plivorant_bench_series"

MEASURE = r"""
import json, resource, sys, time
import _plivorant
call = getattr(_plivorant, sys.argv[1])
start = time.perf_counter()
try:
    call(sys.argv[2])
    status = "ok"
except Exception as error:
    status = type(error).__name__
seconds = time.perf_counter() - start
peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "peak_kib": peak_kib, "status": status}))
"""

SERIES = {
    "plate-holes": [10, 100, 500, 2000],
    "bend-strip": [1, 4, 16, 64],
    "assembly": [1, 10, 100, 1000, 2000, 4000],
    "mesh": [10_000, 100_000, 300_000, 1_000_000],
    "header-list": [10_000, 200_000],
    "unused-numbers": [10_000, 300_000],
    "mesh-reference": [10_000, 30_000],
}
# Members that take minutes each: OpenCASCADE's transfer of one part's placements grows with the
# square of their number (19999 placements and the root are the largest tree within the node
# limit), and so does its reading of a broken record's list of lists (a mesh's points with one
# reference among them).
LONG_SERIES = {
    "assembly": [8000, 16000, 19999],
    "mesh-reference": [100_000],
}


def measure(function: str, path: pathlib.Path, repeats: int) -> dict:
    runs = []
    for _ in range(repeats):
        output = subprocess.run(
            [sys.executable, "-c", MEASURE, function, str(path)],
            check=True, capture_output=True, text=True,
        ).stdout
        runs.append(json.loads(output.strip().splitlines()[-1]))
    return {
        "seconds": statistics.median(run["seconds"] for run in runs),
        "peak_kib": max(run["peak_kib"] for run in runs),
        "status": runs[0]["status"],
    }


def face_count(path: pathlib.Path) -> int:
    """Faces defined in the file; an assembly places its parts' faces more often than that."""
    return len(re.findall(rb"ADVANCED_FACE\s*\(", path.read_bytes(), flags=re.IGNORECASE))


def generated_cases(tool: pathlib.Path, folder: pathlib.Path, quick: bool, long: bool):
    for kind, sizes in SERIES.items():
        if long:
            sizes = sizes + LONG_SERIES.get(kind, [])
        for size in sizes[:2] if quick else sizes:
            path = folder / f"{kind}-{size}.step"
            subprocess.run([str(tool), kind, str(path), str(size)], check=True, capture_output=True)
            yield f"{kind} {size}", path


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--corpus", type=pathlib.Path, default=DEFAULT_CORPUS)
    parser.add_argument("--series-tool", type=pathlib.Path, default=DEFAULT_TOOL)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="the two smallest sizes of each series only")
    parser.add_argument("--long", action="store_true", help="also the members that take minutes each")
    arguments = parser.parse_args()

    print("| case | faces in file | parse s | unpack s | unpack/parse | parse MiB | unpack MiB | mem ratio | unpack ms/face | unpack |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    ratios = {"corpus": [], "generated": []}
    with tempfile.TemporaryDirectory() as scratch:
        cases = [("corpus", path.name, path) for path in sorted(
            (path for path in arguments.corpus.iterdir() if path.suffix.lower() in (".step", ".stp")),
            key=lambda path: path.name.lower(),
        )]
        cases += [("generated", name, path)
                  for name, path in generated_cases(
                      arguments.series_tool, pathlib.Path(scratch), arguments.quick, arguments.long)]
        for group, name, path in cases:
            parse = measure("parse_step", path, arguments.repeats)
            unpack = measure("unpack_step", path, arguments.repeats)
            faces = face_count(path)
            ratio = unpack["seconds"] / parse["seconds"] if parse["seconds"] > 0 else float("nan")
            ratios[group].append(ratio)
            print(
                f"| {name} | {faces} | {parse['seconds']:.4f} | {unpack['seconds']:.4f} | {ratio:.3f} "
                f"| {parse['peak_kib'] / 1024:.1f} | {unpack['peak_kib'] / 1024:.1f} "
                f"| {unpack['peak_kib'] / parse['peak_kib']:.3f} "
                f"| {1000 * unpack['seconds'] / max(faces, 1):.4f} | {unpack['status']} |",
                flush=True,
            )
    print()
    if ratios["corpus"]:
        print(f"corpus median unpack/parse time ratio: {statistics.median(ratios['corpus']):.3f}")
    if ratios["generated"]:
        print(f"generated series largest unpack/parse time ratio: {max(ratios['generated']):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
