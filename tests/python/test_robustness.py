"""Bad input and concurrent use: every failure is a Python exception, nothing is left behind."""

from __future__ import annotations

import math
import os
import pathlib
import random
import re
import socket
import subprocess
import sys
import threading

import pytest

import _plivorant
from flat_pattern_checks import outline_area, read_flat_pattern

CORPUS = pathlib.Path(__file__).resolve().parents[2].parent / "shared" / "corpus"
SEED_FILES = sorted(CORPUS.glob("*.st*p"), key=lambda path: path.stat().st_size)[:6]

READ_FAILED = "STEP parse failed: the STEP file could not be read."
DEPTH_LIMIT = "STEP parse failed: assembly traversal exceeded the supported depth limit."
NODE_LIMIT = "STEP parse failed: assembly traversal exceeded the supported node limit."
RECURSION = "STEP parse failed: unsupported recursive assembly/reference topology was detected."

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
        # Numbers that do not parse to a finite value, or to a normal one.
        (rb"LENGTH_MEASURE\(1\.E-07\)", b"LENGTH_MEASURE(1.E999)"),
        (rb"DIRECTION\('',\(0\.,0\.,1\.\)\)", b"DIRECTION('',(0.,0.,1.E-320))"),
    ],
    ids=[
        "dangling", "wrong-type", "unset-reference", "syntax-error-in-record", "coordinate-beyond-infinity",
        "empty-edge-loop",
        "unset-direction", "surface-curve-without-pcurves", "derived-unit-without-elements",
        "uncertainty-beyond-a-double", "subnormal-direction-ratio",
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


# Reads the payload in a child interpreter on a 512 KB thread stack, as a host thread may have, and
# prints the sentence each road raises. OpenCASCADE prints to the same output, so the lines are marked.
HOSTILE_CHILD = r"""
import sys, threading
import _plivorant
payload = sys.stdin.buffer.read()
outcomes = []
def read():
    for call in (_plivorant.parse_step_bytes, _plivorant.unpack_step_bytes):
        try:
            call("hostile.step", payload)
            outcomes.append("outcome: read")
        except _plivorant.PlivorantError as error:
            outcomes.append(f"outcome: {error}")
threading.stack_size(512 * 1024)
thread = threading.Thread(target=read)
thread.start()
thread.join()
print("\n".join(outcomes))
"""


def outcomes(completed: subprocess.CompletedProcess) -> list:
    lines = completed.stdout.decode(errors="replace").splitlines()
    return [line.removeprefix("outcome: ") for line in lines if line.startswith("outcome: ")]


def hostile_outcomes(payload: bytes, tmp_path) -> list:
    """The parse and unpack outcomes of the payload, read in a child that must survive it."""
    completed = subprocess.run(
        [sys.executable, "-c", HOSTILE_CHILD],
        input=payload, capture_output=True, timeout=120, env=dict(os.environ, TMPDIR=str(tmp_path)),
    )
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")[-2000:]
    return outcomes(completed)


def with_record(text: bytes, record: bytes) -> bytes:
    data_end = text.rfind(b"ENDSEC;")
    return text[:data_end] + record + b"\n" + text[data_end:]


def nested_lists(depth: int) -> bytes:
    return b"(" * depth + b")" * depth


def sub_first(pattern: bytes, replacement: bytes):
    def mutate(text: bytes) -> bytes:
        mutated = re.sub(pattern, replacement, text, count=1)
        assert mutated != text, pattern
        return mutated

    return mutate


def sub_all(pattern: bytes, replacement: bytes):
    def mutate(text: bytes) -> bytes:
        mutated = re.sub(pattern, replacement, text)
        assert mutated != text, pattern
        return mutated

    return mutate


def edges_on_each_other(text: bytes) -> bytes:
    first, second = re.findall(rb"\n(#\d+) = ORIENTED_EDGE\('',\*,\*,(#\d+),", text)[:2]
    text = text.replace(b"\n%s = ORIENTED_EDGE('',*,*,%s," % first, b"\n%s = ORIENTED_EDGE('',*,*,%s," % (first[0], second[0]))
    return text.replace(b"\n%s = ORIENTED_EDGE('',*,*,%s," % second, b"\n%s = ORIENTED_EDGE('',*,*,%s," % (second[0], first[0]))


def nested_assembly(levels: int, placements: int) -> bytes:
    """Product definitions nested `levels` deep above a wire part, each placing the next `placements` times."""
    records = [
        "#1=APPLICATION_CONTEXT('core data');",
        "#2=PRODUCT_CONTEXT('',#1,'mechanical');",
        "#3=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');",
        "#4=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));",
        "#5=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
        "#6=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
        "#7=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#4,'distance_accuracy_value','');",
        "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#7))"
        "GLOBAL_UNIT_ASSIGNED_CONTEXT((#4,#5,#6))REPRESENTATION_CONTEXT('',''));",
        "#9=CARTESIAN_POINT('',(0.,0.,0.));",
        "#10=DIRECTION('',(0.,0.,1.));",
        "#11=DIRECTION('',(1.,0.,0.));",
        "#12=AXIS2_PLACEMENT_3D('',#9,#10,#11);",
        "#13=VECTOR('',#11,10.);",
        "#14=LINE('',#9,#13);",
        "#15=GEOMETRIC_CURVE_SET('',(#14));",
    ]
    stride = 10 + 6 * placements
    for level in range(levels + 1):
        base = 100 + stride * level
        items = "#12" if level < levels else "#12,#15"
        kind = "SHAPE_REPRESENTATION" if level < levels else "GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION"
        records += [
            f"#{base}=PRODUCT('L{level}','L{level}','',(#2));",
            f"#{base + 1}=PRODUCT_DEFINITION_FORMATION('','',#{base});",
            f"#{base + 2}=PRODUCT_DEFINITION('design','',#{base + 1},#3);",
            f"#{base + 3}=PRODUCT_DEFINITION_SHAPE('','',#{base + 2});",
            f"#{base + 4}={kind}('',({items}),#8);",
            f"#{base + 5}=SHAPE_DEFINITION_REPRESENTATION(#{base + 3},#{base + 4});",
        ]
        if level == levels:
            break
        child = base + stride
        for placement in range(placements):
            usage = base + 10 + 6 * placement
            records += [
                f"#{usage}=NEXT_ASSEMBLY_USAGE_OCCURRENCE('{level}.{placement}','','',#{base + 2},#{child + 2},$);",
                f"#{usage + 1}=PRODUCT_DEFINITION_SHAPE('','',#{usage});",
                f"#{usage + 2}=(REPRESENTATION_RELATIONSHIP('','',#{child + 4},#{base + 4})"
                f"REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#{usage + 3})SHAPE_REPRESENTATION_RELATIONSHIP());",
                f"#{usage + 3}=ITEM_DEFINED_TRANSFORMATION('','',#12,#12);",
                f"#{usage + 4}=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#{usage + 2},#{usage + 1});",
            ]
    return (
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
        + "\n".join(records)
        + "\nENDSEC;\nEND-ISO-10303-21;\n"
    ).encode()


# A 3-D point's coordinates: the 2-D points of pcurves are left alone.
POINT_3D = re.compile(
    rb"(CARTESIAN_POINT\s*\(\s*'[^']*'\s*,\s*\(\s*)([-+0-9.Ee]+)(\s*,\s*)([-+0-9.Ee]+)(\s*,\s*)([-+0-9.Ee]+)(\s*\))"
)


def every_z(value: bytes):
    def mutate(text: bytes) -> bytes:
        mutated = POINT_3D.sub(lambda match: b"".join(match.group(1, 2, 3, 4, 5)) + value + match.group(7), text)
        assert mutated != text
        return mutated

    return mutate


def length_unit_of_factor(factor: bytes):
    """The millimetre replaced by a unit of `factor` millimetres."""

    def mutate(text: bytes) -> bytes:
        mutated = re.sub(
            rb"\n(#\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);",
            b"\n\\1 = ( CONVERSION_BASED_UNIT('X',#900001) LENGTH_UNIT() NAMED_UNIT(#900003) );\n"
            b"#900001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(" + factor + b"),#900002);\n"
            b"#900002 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n"
            b"#900003 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);",
            text,
            count=1,
        )
        assert mutated != text
        return mutated

    return mutate


def curve_set_chain(links: int) -> bytes:
    """Curve sets each holding the one before, down to a point."""
    records = [b"#800000=CARTESIAN_POINT('',(0.,0.,0.));"]
    records += [b"#%d=GEOMETRIC_CURVE_SET('',(#%d));" % (800001 + k, 800000 + k) for k in range(links)]
    return b"\n".join(records)


def test_a_chain_of_references_as_long_as_the_bound_reads(step_fixture, tmp_path):
    text = with_record(step_fixture("plate").path.read_bytes(), curve_set_chain(5000))
    assert hostile_outcomes(text, tmp_path) == ["read", "read"]


# Each of these crashed or froze the host before: (source, change, sentence). A source is a fixture
# kind, a corpus file, or None for a payload made whole by the change.
HOSTILE_INPUTS = {
    "entity-number-beyond-an-int": (
        "plate", lambda text: with_record(text, b"#2147483648=CARTESIAN_POINT('',(0.,0.,0.));"), READ_FAILED),
    "lists-nested-5000-deep": (None, lambda _: deep_nesting_payload(5000), READ_FAILED),
    "oriented-edge-on-itself": (
        "plate", sub_first(rb"\n(#\d+) = ORIENTED_EDGE\('',\*,\*,#\d+,", rb"\n\1 = ORIENTED_EDGE('',*,*,\1,"),
        READ_FAILED),
    "oriented-edges-on-each-other": ("plate", edges_on_each_other, READ_FAILED),
    # The reference to the missing line binds to a direction, which the pcurve takes for its curve.
    "pcurve-without-its-line": (
        "bluepylons__Boston__bottom.step", sub_first(rb"\n#78 = LINE\([^;]*;", b""), READ_FAILED),
    "circle-radius-1e200": ("plate", sub_first(rb"CIRCLE\('',(#\d+),[^)]*\)", rb"CIRCLE('',\1,1.E200)"), READ_FAILED),
    "circle-radii-1e50": (
        "bluepylons__Boston__Fusion-STEP-export.step",
        sub_all(rb"(CIRCLE\s*\(\s*'[^']*'\s*,\s*#\d+\s*,\s*)[-+0-9.Ee]+", rb"\g<1>1.E50"), READ_FAILED),
    "torus-major-radius-1e308": (
        "openAMRobot__OpenAMR__MMP.00.00.00.004 Plastic cover.STEP",
        sub_all(rb"(TOROIDAL_SURFACE\s*\(\s*'[^']*'\s*,\s*#\d+\s*,\s*)[-+0-9.Ee]+", rb"\g<1>1.E308"), READ_FAILED),
    # Numbers that do not parse to a finite value, or to a normal one.
    # A reference beyond every long reads as a dangling one: refused where the transfer uses it.
    "vertex-on-a-reference-beyond-a-long": (
        "plate", sub_first(rb"VERTEX_POINT\('',#\d+\)", b"VERTEX_POINT('',#18446744073709551615)"), READ_FAILED),
    "smallest-normal-coordinates": (
        "openAMRobot__OpenAMR__MMP.00.00.00.001 Front panel.STEP", every_z(b"2.2250738585072014E-308"), READ_FAILED),
    # Used records with a field of the wrong kind crashed the transfer.
    "shape-definition-of-a-string": (
        "sample_assembly", sub_first(rb"= SHAPE_DEFINITION_REPRESENTATION\(#\d+,", b"= SHAPE_DEFINITION_REPRESENTATION('x',"),
        READ_FAILED),
    "assembly-usage-described-by-a-number": (
        "sample_assembly", sub_first(rb"(NEXT_ASSEMBLY_USAGE_OCCURRENCE\('1','[^']*',)''", rb"\g<1>5"), READ_FAILED),
    "placement-on-a-point-of-two-coordinates": (
        "sample_assembly", sub_first(rb"CARTESIAN_POINT\('',\(0\.,0\.,60\.\)\)", b"CARTESIAN_POINT('',(0.,60.))"), READ_FAILED),
    "unset-surface-model-in-a-shape": (
        "sample_assembly",
        sub_first(rb"(ADVANCED_BREP_SHAPE_REPRESENTATION\('',\(#\d+,#\d+)(\),#\d+\);)",
                  rb"\1,#900001\2\n#900001=SHELL_BASED_SURFACE_MODEL('',$);"),
        READ_FAILED),
    # Unused and anywhere: OpenCASCADE's graph of the file crashed on them.
    "empty-invisibility": ("plate", lambda text: with_record(text, b"#900001=INVISIBILITY(());"), READ_FAILED),
    "empty-freedoms-list": ("plate", lambda text: with_record(text, b"#900001=FREEDOMS_LIST(());"), READ_FAILED),
    # Freeing the model released the chain one link inside the other.
    "chain-of-30000-curve-sets": ("plate", lambda text: with_record(text, curve_set_chain(30000)), READ_FAILED),
    "unit-conversion-factor-1e999": ("plate", length_unit_of_factor(b"1.E999"), READ_FAILED),
    "direction-ratio-1e999": (
        "plate", sub_first(rb"DIRECTION\('',\(0\.,0\.,1\.\)\)", b"DIRECTION('',(0.,0.,1.E999))"), READ_FAILED),
    "subnormal-coordinates": ("openAMRobot__OpenAMR__MMP.00.00.00.001 Front panel.STEP", every_z(b"1.E-320"), READ_FAILED),
    "nul-starting-a-string": ("sample_assembly", sub_first(rb"( = LINE\(')", b"\\1\0"), READ_FAILED),
    "nul-in-an-assemblys-shape-definition": (
        "openAMRobot__OpenAMR__MMP.05.00.00.000 Support assembly.STEP",
        sub_first(rb"(#2520 = PRODUCT_DEFINITION_SHAPE \( ')", b"\\1\0"), READ_FAILED),
    # OpenCASCADE reads on past an end keyword that is not in one piece with its semicolon, and past
    # a double quote that opens no binary literal; the records after them crashed its parser.
    "end-keyword-before-a-space-then-an-entity-number-beyond-an-int": (
        "plate", lambda text: with_record(text, b"END-ISO-10303-21 ;\n#2147483648=CARTESIAN_POINT('',(0.,0.,0.));"),
        READ_FAILED),
    "end-keyword-before-a-line-break-then-an-entity-number-beyond-an-int": (
        "plate", lambda text: with_record(text, b"END-ISO-10303-21\n;\n#2147483648=CARTESIAN_POINT('',(0.,0.,0.));"),
        READ_FAILED),
    "end-keyword-before-a-comment-then-lists-nested-70000-deep": (
        "plate", lambda text: with_record(text, b"END-ISO-10303-21/* end */;\n#900001=A(" + nested_lists(70000) + b");"),
        READ_FAILED),
    "unterminated-binary-literal-then-lists-nested-70000-deep": (
        "plate", lambda text: with_record(text, b'#900001=A("0F);\n#900002=A(' + nested_lists(70000) + b");"),
        READ_FAILED),
    **{
        f"presentation-style-by-context-with-{name}": (
            "plate", lambda text, style=style: with_record(
                text, b"#900001=PRESENTATION_STYLE_BY_CONTEXT((" + style + b"),#1);"), READ_FAILED)
        for name, style in [("unset-style", b"$"), ("star", b"*"), ("string", b"'a'"), ("list", b"(#1)")]
    },
    # Records whose reader crashes OpenCASCADE's parser, unused, with the count of fields it asks for.
    **{
        f"unused-{name}": ("plate", lambda text, record=record: with_record(text, b"#900001=" + record + b";"), READ_FAILED)
        for name, record in [
            ("rep-item-group", b"REP_ITEM_GROUP('a','b','c')"),
            ("externally-defined-general-property", b"EXTERNALLY_DEFINED_GENERAL_PROPERTY('a','b',#1,'c',$)"),
            ("common-datum-of-nine-fields", b"COMMON_DATUM('a','',#4,.F.,'a','',#4,.F.,'A')"),
            ("general-datum-reference-with-an-unset-modifier", b"GENERAL_DATUM_REFERENCE('','',#4,.F.,$,($))"),
            ("datum-reference-compartment-with-an-unset-modifier", b"DATUM_REFERENCE_COMPARTMENT('','',#4,.F.,#1,($))"),
            ("fea-model-with-a-number-for-its-analysis-codes", b"FEA_MODEL('',(#12),#1815,'',X(1.),'','')"),
            ("complex-presentation-style-by-context", b"(PRESENTATION_STYLE_BY_CONTEXT(($),#1))"),
            ("presentation-style-by-context-with-a-typed-reference", b"PRESENTATION_STYLE_BY_CONTEXT((X(#1)),#1)"),
            ("presentation-style-by-context-with-an-empty-typed-value", b"PRESENTATION_STYLE_BY_CONTEXT((X()),#1)"),
            ("presentation-style-by-context-with-two-typed-numbers", b"PRESENTATION_STYLE_BY_CONTEXT((X(1.,2.)),#1)"),
        ]
    },
    "presentation-style-by-context-after-a-stray-end-of-section": (
        "plate", lambda text: with_record(text, b"ENDSEC;\n#900001=PRESENTATION_STYLE_BY_CONTEXT(($),#1);"), READ_FAILED),
    "presentation-style-by-context-in-the-header": (
        "plate", sub_first(rb"\nENDSEC;", b"\nPRESENTATION_STYLE_BY_CONTEXT(($),#1);\nENDSEC;"), READ_FAILED),
    "assembly-5000-levels-deep": (None, lambda _: nested_assembly(5000, 1), DEPTH_LIMIT),
    "assembly-40-levels-each-placed-twice": (None, lambda _: nested_assembly(40, 2), NODE_LIMIT),
    # One of the five placements of the rivet nut made by the nut itself; the other four remain.
    "part-placed-inside-itself": (
        "openAMRobot__OpenAMR__MMP.05.00.00.000 Support assembly.STEP",
        sub_first(rb"('NAUO1', ' ', ' ', )#2146,", rb"\g<1>#3021,"), RECURSION),
    "assembly-placed-inside-itself": (
        "openAMRobot__OpenAMR__MMP.05.00.00.000 Support assembly.STEP",
        sub_first(rb"('NAUO6', ' ', ' ', #2146, )#3526", rb"\g<1>#2146"), RECURSION),
    # The support's representation placed inside itself instead of inside the assembly's.
    "representation-placed-inside-itself": (
        "openAMRobot__OpenAMR__MMP.05.00.00.000 Support assembly.STEP",
        sub_first(rb"(REPRESENTATION_RELATIONSHIP \('NONE','NONE', #1471, )#2258", rb"\g<1>#1471"), RECURSION),
    # The middle level places the top one instead of the part below it.
    "assemblies-placing-each-other": (
        None, lambda _: sub_first(rb"('1\.0','','',#118,)#134", rb"\g<1>#102")(nested_assembly(2, 1)), RECURSION),
}


@pytest.mark.parametrize("name", HOSTILE_INPUTS)
def test_hostile_input_is_refused_without_harm_to_the_host(step_fixture, name, tmp_path):
    source, change, sentence = HOSTILE_INPUTS[name]
    if source is None:
        original = b""
    elif source.endswith(("step", "stp", "STEP")):
        if not (CORPUS / source).exists():
            pytest.skip(f"no corpus file {source}")
        original = (CORPUS / source).read_bytes()
    else:
        original = step_fixture(source).path.read_bytes()
    assert hostile_outcomes(change(original), tmp_path) == [sentence, sentence]
    assert list(tmp_path.iterdir()) == []


def test_an_opencascade_failure_is_a_plivorant_error(tmp_path):
    """Directions and points flattened to z = 0 leave edges without geometry, on which OpenCASCADE
    threw its own failure out of the unfolder: a bare RuntimeError. The screen may refuse the file first."""
    source = CORPUS / "openAMRobot__OpenAMR__MMP.03.00.00.002 Wheel bracket inner.STEP"
    if not source.exists():
        pytest.skip(f"no corpus file {source.name}")
    flattened = re.sub(
        rb"((?:CARTESIAN_POINT|DIRECTION)\s*\(\s*'[^']*'\s*,\s*\(\s*[^,()]+,\s*[^,()]+,\s*)[^,()]+(\s*\))",
        rb"\g<1>1.E-999\2", source.read_bytes(),
    )
    parse, unpack = hostile_outcomes(flattened, tmp_path)
    assert parse == "read" or parse.startswith("STEP parse failed: ")
    assert unpack.startswith(("STEP parse failed: ", "STEP exact flattening failed: ")) and unpack.endswith(".")


def shifted_along_x(offset: float):
    def mutate(text: bytes) -> bytes:
        return POINT_3D.sub(
            lambda match: match.group(1) + b"%.17E" % (float(match.group(2)) + offset) + b"".join(match.group(3, 4, 5, 6, 7)),
            text,
        )

    return mutate


# A part placed in site coordinates unfolds as it does at the origin.
@pytest.mark.parametrize("offset", [1.2e6, 1e9])
def test_a_part_far_from_the_origin_unfolds_as_at_the_origin(native, step_fixture, offset):
    fixture = step_fixture("plate")
    (part,) = fixture.parts
    (component,) = native.unpack_step_bytes("plate.step", shifted_along_x(offset)(fixture.path.read_bytes())).components
    pattern = read_flat_pattern(component.generated_dxf)
    assert component.thickness == pytest.approx(part["thickness"], abs=1e-9)
    assert component.bends == [] and pattern["BEND"] == []
    assert outline_area(pattern["CUT"]) * component.thickness == pytest.approx(part["volume"], rel=1e-3)


def outcome(call, payload: bytes):
    try:
        result = call("panel.step", payload)
    except _plivorant.PlivorantError as error:
        return ("refused", str(error))
    if hasattr(result, "components") and hasattr(result, "model"):
        return ("unpacked", [(c.summary.component_name, c.thickness, c.generated_dxf) for c in result.components])
    return ("read", [(c.component_name, c.shape_kind) for c in result.components])


# 1.E-999 parses to zero, so every z set to it must read as every z set to 0.
def test_a_number_below_every_double_reads_as_zero():
    source = CORPUS / "openAMRobot__OpenAMR__MMP.00.00.00.001 Front panel.STEP"
    if not source.exists():
        pytest.skip(f"no corpus file {source.name}")
    text = source.read_bytes()
    for call in (_plivorant.parse_step_bytes, _plivorant.unpack_step_bytes):
        assert outcome(call, every_z(b"1.E-999")(text)) == outcome(call, every_z(b"0.")(text))


# OpenCASCADE reads and transfers each of these unused records without harm.
@pytest.mark.parametrize(
    "record",
    [
        b"#900001 = DIRECTION('',$);",
        b"#900001 = STYLED_ITEM('color',(),#999999);",
        b"#900001 = PRESENTATION_LAYER_ASSIGNMENT('layer','',(#999999));",
        b"#900001 = STYLED_ITEM('',(),#1,.T.);",
    ],
    ids=["direction-without-ratios", "dangling-styled-item", "dangling-layer-assignment", "extra-parameter"],
)
def test_an_unused_broken_record_does_not_refuse_the_part(native, step_fixture, record):
    intact = step_fixture("plate").path.read_bytes()
    expected = native.unpack_step_bytes("plate.step", intact)
    result = native.unpack_step_bytes("plate.step", with_record(intact, record))
    assert [(c.summary.component_name, c.thickness, c.generated_dxf) for c in result.components] == [
        (c.summary.component_name, c.thickness, c.generated_dxf) for c in expected.components
    ]


PATH_CHILD = r"""
import sys
import _plivorant
for call in (_plivorant.parse_step, _plivorant.unpack_step):
    try:
        call(sys.argv[1])
        print("outcome: read")
    except _plivorant.PlivorantError as error:
        print(f"outcome: {error}")
"""


def make_fifo(path: pathlib.Path) -> pathlib.Path:
    os.mkfifo(path)
    return path


def make_socket(path: pathlib.Path) -> pathlib.Path:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as server:
        server.bind(str(path))
    return path


# A FIFO blocked the read forever, a device fed it endless bytes: neither is opened now.
@pytest.mark.parametrize(
    "make",
    [make_fifo, make_socket, lambda _: pathlib.Path("/dev/zero"), lambda path: path.parent],
    ids=["fifo", "socket", "device", "directory"],
)
def test_a_path_to_no_regular_file_is_refused_without_reading_it(make, tmp_path):
    path = make(tmp_path / "input.step")
    completed = subprocess.run([sys.executable, "-c", PATH_CHILD, str(path)], capture_output=True, timeout=60)
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")[-2000:]
    assert outcomes(completed) == [READ_FAILED, READ_FAILED]


def test_a_path_with_a_zero_byte_is_refused(native, step_fixture, tmp_path):
    good = tmp_path / "good.step"
    good.write_bytes(step_fixture("plate").path.read_bytes())
    for call in (native.parse_step, native.unpack_step):
        with pytest.raises(native.PlivorantError) as raised:
            call(str(good) + "\0/../other.step")
        assert raised.value.args == ("STEP parse failed: the STEP file path holds a zero byte.",)


def test_a_failure_outside_the_library_is_a_runtime_error(native, tmp_path):
    loop = tmp_path / "loop.step"
    loop.symlink_to(loop.name)
    for call in (native.parse_step, native.unpack_step):
        with pytest.raises(RuntimeError, match="Too many levels of symbolic links"):
            call(str(loop))


def rotate_unit_parts(text: bytes) -> bytes:
    """Every complex unit record with its first part written last, as one translator writes them."""

    def rotate(match: re.Match) -> bytes:
        parts = re.findall(rb"[A-Z_]+\s*\([^()]*\)", match.group(2))
        return match.group(1) + b" ".join(parts[1:] + parts[:1]) + match.group(3)

    rotated, count = re.subn(rb"(=\s*\(\s*)((?:[A-Z_]+\s*\([^()]*\)\s*)*?NAMED_UNIT[^;]*?)(\s*\)\s*;)", rotate, text)
    assert count >= 3
    return rotated


def with_mesh(text: bytes, points: int) -> bytes:
    """A tessellated mesh as newer exports add it next to the B-rep: long lists the transfer never reads."""
    coordinates = b",".join(b"(%d.,%d.,0.)" % (k % 100, k // 100) for k in range(points))
    indices = b",".join(b"%d" % (k + 1) for k in range(points))
    return with_record(
        text,
        b"#900001=COORDINATES_LIST('',%d,(%s));\n#900002=COMPLEX_TRIANGULATED_FACE('',#900001,%d,((0.,0.,1.)),$,(%s),((%s)),());"
        % (points, coordinates, points, indices, indices),
    )


# A flat plate and a bent bracket of real exports read as written after each change.
@pytest.mark.parametrize(
    "source", ["openAMRobot__OpenAMR__MMP.00.00.00.001 Front panel.STEP", "openAMRobot__OpenAMR__MMP.03.00.00.003 Motor bracket.STEP"]
)
@pytest.mark.parametrize(
    "change",
    [rotate_unit_parts, lambda text: b"\xef\xbb\xbf" + text, lambda text: with_mesh(text, 100_000)],
    ids=["unit-parts-out-of-order", "byte-order-mark", "tessellated-mesh-of-100000-points"],
)
def test_a_change_that_opencascade_reads_past_keeps_the_result(native, source, change, tmp_path):
    if not (CORPUS / source).exists():
        pytest.skip(f"no corpus file {source}")
    original = (CORPUS / source).read_bytes()
    expected = native.unpack_step_bytes(source, original)
    assert expected.components and all(component.generated_dxf for component in expected.components)
    changed = tmp_path / source
    changed.write_bytes(change(original))
    for result in (native.unpack_step_bytes(source, changed.read_bytes()), native.unpack_step(str(changed))):
        assert [
            (c.summary.component_name, c.thickness, c.generated_dxf, [(b.angle_degrees, b.direction) for b in c.bends])
            for c in result.components
        ] == [
            (c.summary.component_name, c.thickness, c.generated_dxf, [(b.angle_degrees, b.direction) for b in c.bends])
            for c in expected.components
        ]


def unset_people_beyond_a_long(text: bytes) -> bytes:
    """Every person and organisation unset as SolidWorks 2024 writes them."""
    changed, count = re.subn(
        rb"PERSON_AND_ORGANIZATION \( #\d+, #\d+ \)",
        b"PERSON_AND_ORGANIZATION ( #18446744073709551615, #18446744073709551615 )", text)
    assert count >= 3
    return changed


def product_named(name: bytes):
    """The product's name and id replaced by a STEP string."""

    def mutate(text: bytes) -> bytes:
        changed, count = re.subn(rb"(= PRODUCT \( )'[^']*', '[^']*'", b"\\1" + name + b", " + name, text)
        assert count == 1
        return changed

    return mutate


def unpacked(result) -> list:
    return [
        (c.summary.component_name, c.thickness, c.generated_dxf, [(b.angle_degrees, b.direction) for b in c.bends])
        for c in result.components
    ]


# Sound exports that the screen refused: the part reads and unfolds as the file without the change.
@pytest.mark.parametrize(
    ("change", "name"),
    [
        (unset_people_beyond_a_long, None),
        (product_named(b"'Rev (''A'')'"), "Rev ('A')"),
        (product_named(b"'a''b'' , '' \"c\"'"), "a'b' , ' \"c\""),
    ],
    ids=["references-beyond-a-long", "doubled-quotes-before-a-parenthesis", "doubled-quotes-before-commas"],
)
def test_a_sound_export_reads_as_written(native, change, name):
    source = CORPUS / "openAMRobot__OpenAMR__MMP.03.00.00.003 Motor bracket.STEP"
    if not source.exists():
        pytest.skip(f"no corpus file {source.name}")
    original = source.read_bytes()
    expected = native.unpack_step_bytes(source.name, original)
    result = native.unpack_step_bytes(source.name, change(original))
    if name is None:
        assert unpacked(result) == unpacked(expected)
        return
    (root,) = result.model.roots
    assert root.name == name
    assert [(c.thickness, c.generated_dxf) for c in result.components] == [
        (c.thickness, c.generated_dxf) for c in expected.components
    ]


def in_degrees(text: bytes) -> bytes:
    """The plane angle unit made a degree as Creo writes it, and every angle of the file converted."""
    degree = (
        b"\\1 = ( CONVERSION_BASED_UNIT ( 'DEGREE', #900001 ) NAMED_UNIT ( * ) PLANE_ANGLE_UNIT ( ) );\n"
        b"#900001 = PLANE_ANGLE_MEASURE_WITH_UNIT ( PLANE_ANGLE_MEASURE ( 1.745329251994E-2 ), #900002 );\n"
        b"#900002 = ( NAMED_UNIT ( * ) PLANE_ANGLE_UNIT ( ) SI_UNIT ( $, .RADIAN. ) );"
    )
    changed, units = re.subn(rb"(#\d+) =\( NAMED_UNIT \( \* \) PLANE_ANGLE_UNIT \( \) SI_UNIT \( \$, \.RADIAN\. \) \);", degree, text)
    # The semi-angles of the countersinks' cones are the only angles this export holds.
    changed, cones = re.subn(
        rb"(CONICAL_SURFACE \( '[^']*', #\d+, [-+0-9.Ee]+, )([-+0-9.Ee]+)",
        lambda match: match.group(1) + b"%.17G" % math.degrees(float(match.group(2))), changed)
    assert units == 1 and cones > 0
    return changed


def test_angles_in_degrees_give_the_geometry_in_radians(native):
    source = CORPUS / "openAMRobot__OpenAMR__MMP.00.00.00.001 Front panel.STEP"
    if not source.exists():
        pytest.skip(f"no corpus file {source.name}")
    original = source.read_bytes()
    expected = native.unpack_step_bytes(source.name, original)
    assert unpacked(native.unpack_step_bytes(source.name, in_degrees(original))) == unpacked(expected)


def with_document_reference(text: bytes, name: bytes) -> bytes:
    """The part's product definition tied to a file of that name, as AP214 writes a part kept in another file."""
    (definition,) = re.findall(rb"\n(#\d+) = PRODUCT_DEFINITION\(", text)
    return with_record(
        text,
        b"#900001=DOCUMENT_TYPE('');\n#900002=DOCUMENT_FILE('%s','',$,#900001,'',$);\n"
        b"#900003=APPLIED_DOCUMENT_REFERENCE(#900002,'',(%s));\n#900004=DOCUMENT_REPRESENTATION_TYPE('digital',#900002);"
        % (name, definition),
    )


def with_associated_document(text: bytes, name: bytes) -> bytes:
    """The part's product definition with a document of that name, as AP203 names a part kept in another file."""
    with_documents = re.sub(
        rb"(\n#\d+ = )PRODUCT_DEFINITION(\([^;]*)\);", rb"\1PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS\2,(#900002));",
        text, count=1,
    )
    assert with_documents != text
    return with_record(with_documents, b"#900001=DOCUMENT_TYPE('cad_filename');\n#900002=DOCUMENT('','%s',$,#900001);" % name)


# Reads the file by its path and by its bytes, staged in the same folder, and prints what each gives.
BOTH_ROADS_CHILD = r"""
import hashlib, pathlib, sys
import _plivorant
path = pathlib.Path(sys.argv[1])
for result in (_plivorant.unpack_step(str(path)), _plivorant.unpack_step_bytes(path.name, path.read_bytes())):
    print("outcome:", [(c.summary.component_name, c.thickness, hashlib.sha1(c.generated_dxf.encode()).hexdigest())
                       for c in result.components])
"""


def both_roads(path: pathlib.Path) -> list:
    completed = subprocess.run(
        [sys.executable, "-c", BOTH_ROADS_CHILD, str(path)],
        capture_output=True, timeout=60, env=dict(os.environ, TMPDIR=str(path.parent)),
    )
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")[-2000:]
    return outcomes(completed)


def crashing_file(folder: pathlib.Path, plate: bytes) -> bytes:
    (folder / "crashing.step").write_bytes(with_record(plate, b"#900010=REP_ITEM_GROUP('a','b','c');"))
    return b"crashing.step"


def fifo_beside(folder: pathlib.Path, plate: bytes) -> bytes:
    os.mkfifo(folder / "beside.step")
    return b"beside.step"


# A named file that crashed OpenCASCADE crashed the call, a FIFO beside the file blocked it, and an
# absolute path pulled another part into the result: the part reads now as if it named no file.
@pytest.mark.parametrize("reference", [with_document_reference, with_associated_document], ids=["ap214", "ap203"])
@pytest.mark.parametrize(
    "target",
    [crashing_file, fifo_beside, lambda folder, plate: str(folder.parent / "other" / "l_bracket.step").encode()],
    ids=["file-that-crashes-opencascade", "fifo-beside-the-file", "absolute-path-to-another-part"],
)
def test_a_reference_to_another_file_opens_nothing(step_fixture, reference, target, tmp_path):
    plate = step_fixture("plate").path.read_bytes()
    (tmp_path / "other").mkdir()
    (tmp_path / "other" / "l_bracket.step").write_bytes(step_fixture("l_bracket").path.read_bytes())
    (tmp_path / "plain").mkdir()
    (tmp_path / "plain" / "plate.step").write_bytes(plate)
    expected = both_roads(tmp_path / "plain" / "plate.step")
    folder = tmp_path / "main"
    folder.mkdir()
    (folder / "plate.step").write_bytes(reference(plate, target(folder, plate)))
    assert both_roads(folder / "plate.step") == expected
    assert sorted(path.name for path in folder.iterdir()) == sorted(
        name for name in ("plate.step", "crashing.step", "beside.step") if (folder / name).exists()
    )


# Datums and datum references as AP242 writes product manufacturing information: the screen lets
# them through, and the part reads as without them.
@pytest.mark.parametrize(
    "records",
    [
        b"#900002=COMMON_DATUM('A-B','',%(shape)s,.F.,'A-B');",
        b"#900002=GENERAL_DATUM_REFERENCE('','',%(shape)s,.F.,#900001,(SIMPLE_DATUM_REFERENCE_MODIFIER(.FREE_STATE.)));",
        b"#900002=DATUM_REFERENCE_COMPARTMENT('','',%(shape)s,.F.,#900001,$);",
        b"#900002=DATUM_REFERENCE_ELEMENT('','',%(shape)s,.F.,#900001,(#900003));\n"
        b"#900003=DATUM_REFERENCE_MODIFIER_WITH_VALUE(.CIRCULAR_OR_CYLINDRICAL.,#900004);\n"
        b"#900004=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.),%(unit)s);",
    ],
    ids=["common-datum", "general-datum-reference", "datum-reference-compartment", "datum-reference-element"],
)
def test_sound_datums_read(native, step_fixture, records):
    intact = step_fixture("plate").path.read_bytes()
    (shape,) = re.findall(rb"\n(#\d+) = PRODUCT_DEFINITION_SHAPE\(", intact)
    unit = re.findall(rb"\n(#\d+) = \( LENGTH_UNIT\(\)", intact)[0]
    datum = b"#900001=DATUM('A','',%s,.F.,'A');\n" % shape
    changed = with_record(intact, datum + records % {b"shape": shape, b"unit": unit})
    expected = native.unpack_step_bytes("plate.step", intact)
    result = native.unpack_step_bytes("plate.step", changed)
    assert [(c.summary.component_name, c.thickness, c.generated_dxf) for c in result.components] == [
        (c.summary.component_name, c.thickness, c.generated_dxf) for c in expected.components
    ]


def with_header_authors(count: int):
    def mutate(text: bytes) -> bytes:
        authors = b"(" + b",".join([b"'author'"] * count) + b")"
        return re.sub(rb"(FILE_NAME\([^,]*,[^,]*,)\([^)]*\)", lambda match: match[1] + authors, text, count=1)
    return mutate


def with_unused_numbers(count: int):
    def mutate(text: bytes) -> bytes:
        return with_record(text, b"#900001=DIRECTION(''," + b"(" + b",".join([b"1."] * count) + b"));")
    return mutate


def with_mesh_reference(count: int, after: bytes = b""):
    def mutate(text: bytes) -> bytes:
        points = b",".join([b"(0.,1.,2.)"] * count)
        mesh = b"#900001=COORDINATES_LIST('',%d,(#900001,%s));" % (count + 1, points)
        return with_record(text, mesh + after)
    return mutate


# OpenCASCADE's parser takes time with the square of one list's length: these took minutes. A mesh
# whose points hold a reference does not read, and OpenCASCADE keeps what it reads instead in a list
# it walks from the start at every item.
# After a syntax error OpenCASCADE's parser reads the scanned text, cut the same way.
@pytest.mark.parametrize("change", [with_header_authors(400_000), with_unused_numbers(600_000),
                                    with_mesh_reference(120_000),
                                    with_mesh_reference(120_000, b"\n#900002=A((1 2));")],
                         ids=["header-authors", "unused-numbers", "mesh-reference",
                              "mesh-reference-before-a-syntax-error"])
def test_a_long_list_reads_in_the_time_of_its_text(step_fixture, change, tmp_path):
    original = step_fixture("plate").path.read_bytes()
    changed = change(original)
    assert len(changed) > len(original) + 1_000_000
    assert hostile_outcomes(changed, tmp_path) == ["read", "read"]
