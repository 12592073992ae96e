"""Bad input and concurrent use: every failure is a Python exception, nothing is left behind."""

from __future__ import annotations

import os
import pathlib
import random
import re
import subprocess
import sys
import threading

import pytest

import _plivorant

CORPUS = pathlib.Path(__file__).resolve().parents[2].parent / "shared" / "corpus"
SEED_FILES = sorted(CORPUS.glob("*.st*p"), key=lambda path: path.stat().st_size)[:6]

# One mutated payload per case: read and unpack it in a child interpreter, so that a crash or a
# hang shows up as this test's failure instead of taking pytest down.
CHILD = r"""
import os, sys
import _plivorant
payload = sys.stdin.buffer.read()
for call in (_plivorant.parse_step_bytes, _plivorant.unpack_step_bytes):
    try:
        call(sys.argv[1], payload)
    except (_plivorant.PlivorantError, RuntimeError, MemoryError):
        pass
print("survived")
"""


def mutations(seed: bytes, rng: random.Random, schema_rng: random.Random):
    yield "truncated-half", seed[: len(seed) // 2]
    yield "truncated-random", seed[: rng.randrange(1, len(seed))]
    for round_ in range(3):
        flipped = bytearray(seed)
        for _ in range(64):
            position = rng.randrange(len(flipped))
            flipped[position] ^= 1 << rng.randrange(8)
        yield f"byte-flips-{round_}", bytes(flipped)
    yield "huge-name", seed.replace(b"PRODUCT('", b"PRODUCT('" + b"N" * 200_000, 1)
    yield "nul-bytes", seed[:1000] + b"\0" * 1000 + seed[1000:]
    data_end = seed.find(b"ENDSEC;", seed.find(b"DATA;"))
    yield "spliced", seed[:data_end] + seed[data_end // 2 : data_end] + seed[data_end:]
    # Well-formed text that breaks the schema: lists emptied, references unset.
    yield "emptied-lists", replace_some(seed, rb"(?<=[,(])\s*\((?:[^()']|'[^']*')+\)", b"()", schema_rng)
    yield "unset-references", replace_some(seed, rb"(?<=[,(])\s*#\d+", b"$", schema_rng)


def replace_some(seed: bytes, pattern: bytes, replacement: bytes, rng: random.Random, count: int = 4) -> bytes:
    offset = seed.find(b"DATA;")
    matches = list(re.finditer(pattern, seed[offset:]))
    mutated = seed
    for match in sorted(rng.sample(matches, min(count, len(matches))), key=lambda m: -m.start()):
        start, end = offset + match.start(), offset + match.end()
        mutated = mutated[:start] + replacement + mutated[end:]
    return mutated


def deep_nesting_payload(depth: int) -> bytes:
    # A list nested far deeper than any real file; the parser must refuse it, not overflow.
    body = b"(" * depth + b")" * depth
    return (
        b"ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
        b"FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(''," + body + b");\nENDSEC;\nEND-ISO-10303-21;\n"
    )


def fuzz_cases():
    rng = random.Random(20261215)
    schema_rng = random.Random(20261216)
    for seed_file in SEED_FILES:
        seed = seed_file.read_bytes()
        for name, payload in mutations(seed, rng, schema_rng):
            yield pytest.param(payload, id=f"{seed_file.stem[:24]}-{name}")
    yield pytest.param(deep_nesting_payload(5000), id="deep-nesting")
    yield pytest.param(os.urandom(1 << 16), id="random-bytes")


@pytest.mark.parametrize("payload", list(fuzz_cases()))
def test_mutated_payload_fails_cleanly(payload, tmp_path):
    environment = dict(os.environ, TMPDIR=str(tmp_path))
    completed = subprocess.run(
        [sys.executable, "-c", CHILD, "fuzzed.step"],
        input=payload, capture_output=True, timeout=120, env=environment,
    )
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")[-2000:]
    assert completed.stdout.strip().endswith(b"survived")
    assert list(tmp_path.iterdir()) == []


def unpack_summary(path: pathlib.Path):
    result = _plivorant.unpack_step(str(path))
    return [
        (component.summary.component_id, component.generated_dxf, component.thickness, len(component.bends))
        for component in result.components
    ]


def test_unpacking_from_several_threads_matches_one_after_another(step_fixture):
    sample_steps = [step_fixture(kind).path for kind in ("plate", "l_bracket", "u_channel", "sample_assembly")]
    expected = {path: unpack_summary(path) for path in sample_steps}
    results: dict[tuple[int, pathlib.Path], list] = {}
    errors: list[BaseException] = []

    def work(worker: int):
        try:
            for path in sample_steps:
                results[(worker, path)] = unpack_summary(path)
        except BaseException as error:  # noqa: BLE001 - surfaced below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(worker,)) for worker in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for (worker, path), summary in results.items():
        assert summary == expected[path], (worker, path)


@pytest.mark.parametrize(
    ("pattern", "replacement"),
    [
        (rb"VERTEX_POINT\('',#\d+\)", b"VERTEX_POINT('',#99999999)"),  # dangling reference
        (rb"VERTEX_POINT\('',#\d+\)", b"VERTEX_POINT('',#1)"),  # reference to an entity of another type
        (rb"VERTEX_POINT\('',#\d+\)", b"VERTEX_POINT('',$)"),  # no entity where one is required
        (rb"VECTOR\('',(#\d+),1\.\)", rb"VECTOR('',\1,1 0.)"),  # a syntax error inside a record
        # A coordinate beyond OpenCASCADE's infinity used to send the transfer into an endless loop.
        (rb"CARTESIAN_POINT\('',\(0\.,0\.,0\.\)\)", b"CARTESIAN_POINT('',(1.E+300,0.,0.))"),
        # Required lists left empty or unset, which OpenCASCADE dereferences as null.
        (rb"EDGE_LOOP\('',\([^)]*\)\)", b"EDGE_LOOP('',())"),
        (rb"DIRECTION\('',\([^)]*\)\)", b"DIRECTION('',$)"),
        (rb"SURFACE_CURVE\('',(#\d+),\([^)]*\)", rb"SURFACE_CURVE('',\1,()"),
        (rb"\nENDSEC;\s*END-ISO", b"\n#999999 = DERIVED_UNIT(());\nENDSEC;\nEND-ISO"),
    ],
    ids=[
        "dangling", "wrong-type", "unset-reference", "syntax-error-in-record", "coordinate-beyond-infinity",
        "empty-edge-loop",
        "unset-direction", "surface-curve-without-pcurves", "derived-unit-without-elements",
    ],
)
def test_unsound_model_is_refused_before_transfer(step_fixture, pattern, replacement):
    original = step_fixture("plate").path.read_bytes()
    payload = re.sub(pattern, replacement, original, count=0 if b"1.E+300" in replacement else 1)
    assert payload != original
    for call in (_plivorant.parse_step_bytes, _plivorant.unpack_step_bytes):
        with pytest.raises(_plivorant.PlivorantError) as raised:
            call("broken.step", payload)
        assert raised.value.args == ("STEP parse failed: the STEP file could not be read.",)
