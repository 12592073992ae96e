import os
import pathlib
import shutil

import pytest

MISSING_FILE = "STEP parse failed: the STEP file does not exist."


def path_entries(native):
    return {
        "parse_step": native.parse_step,
        "StepReader.read_file": native.StepReader().read_file,
        "unpack_step": native.unpack_step,
        "StepUnpacker.unpack_file": native.StepUnpacker().unpack_file,
    }


def payload_methods(native):
    return {
        "StepReader.read_bytes": native.StepReader().read_bytes,
        "StepUnpacker.unpack_bytes": native.StepUnpacker().unpack_bytes,
    }


def payload_functions(native):
    return {"parse_step_bytes": native.parse_step_bytes, "unpack_step_bytes": native.unpack_step_bytes}


def model_of(result):
    return getattr(result, "model", result)


def component_ids(result):
    return [component.component_id for component in model_of(result).components]


@pytest.fixture
def plate(step_fixture):
    return step_fixture("plate")


@pytest.mark.parametrize("entry", ["parse_step", "StepReader.read_file", "unpack_step", "StepUnpacker.unpack_file"])
@pytest.mark.parametrize("spell", [str, os.fsencode, lambda path: bytearray(os.fsencode(path))])
def test_paths_are_accepted_as_str_bytes_and_bytearray(native, plate, entry, spell):
    result = path_entries(native)[entry](spell(str(plate.path)))
    assert model_of(result).file_name == plate.path.name
    assert len(component_ids(result)) == len(plate.parts)


@pytest.mark.parametrize("entry", ["parse_step", "StepReader.read_file", "unpack_step", "StepUnpacker.unpack_file"])
@pytest.mark.parametrize("value", [pathlib.Path("plate.step"), None, memoryview(b"plate.step"), 7])
def test_paths_of_other_types_are_refused(native, entry, value):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        path_entries(native)[entry](value)


def test_a_name_that_is_not_utf8_reaches_the_file_system_as_bytes(native, plate, tmp_path):
    name = os.fsencode(tmp_path) + b"/pl\xe4te.step"
    shutil.copyfile(plate.path, name)
    with pytest.raises(TypeError):
        native.parse_step(os.fsdecode(name))
    model = native.parse_step(name)
    assert len(model.components) == len(plate.parts)
    with pytest.raises(UnicodeDecodeError):
        model.file_name


@pytest.mark.parametrize("entry", ["StepReader.read_bytes", "StepUnpacker.unpack_bytes"])
def test_payload_methods_take_bytes_bytearray_or_text_and_keywords(native, plate, entry):
    method = payload_methods(native)[entry]
    payload = plate.path.read_bytes()
    results = [
        method(plate.path.name, payload),
        method(file_name=bytearray(b"plate.step"), step_payload=bytearray(payload)),
        method(b"plate.step", step_payload=payload.decode("ascii")),
    ]
    assert [model_of(result).file_name for result in results] == ["plate.step"] * 3
    assert component_ids(results[0]) == component_ids(results[1]) == component_ids(results[2])


@pytest.mark.parametrize("entry", ["parse_step_bytes", "unpack_step_bytes"])
def test_payload_functions_take_bytes_only_and_no_keywords(native, plate, entry):
    function = payload_functions(native)[entry]
    payload = plate.path.read_bytes()
    assert model_of(function(bytearray(b"plate.step"), payload)).file_name == "plate.step"
    for refused in (bytearray(payload), payload.decode("ascii"), memoryview(payload)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            function("plate.step", refused)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        function(arg0="plate.step", arg1=payload)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        function("plate.step", step_payload=payload)


def test_path_functions_take_no_keywords(native, plate):
    for function in (native.parse_step, native.unpack_step):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            function(arg0=str(plate.path))
    assert model_of(native.StepReader().read_file(path=str(plate.path))).file_name == plate.path.name
    assert model_of(native.StepUnpacker().unpack_file(path=str(plate.path))).file_name == plate.path.name


def test_a_payload_with_zero_bytes_reaches_the_library_whole(native, plate):
    # A zero byte inside a STEP comment is the one that a reader would notice only if the text
    # were cut short at it: the closing section would be lost and the read would fail.
    text = plate.path.read_bytes()
    payload = text.replace(b"DATA;", b"/* \x00 */\nDATA;", 1)
    assert b"\x00" in payload
    for read in (native.parse_step_bytes, native.StepReader().read_bytes):
        assert len(read("plate.step", payload).components) == len(plate.parts)


@pytest.mark.parametrize("name", ["StepReader", "StepUnpacker"])
def test_services_are_made_without_arguments(native, name):
    service = getattr(native, name)
    service()
    with pytest.raises(TypeError):
        service(1)


def test_results_are_independent_of_each_other(native, plate):
    reader = native.StepReader()
    first, second = reader.read_file(str(plate.path)), reader.read_file(str(plate.path))
    assert first is not second
    expected = component_ids(first)
    del first
    assert component_ids(second) == expected


def test_messages_are_the_librarys_own(native, step_fixture, tmp_path):
    missing = str(tmp_path / "missing.step")
    deep = str(step_fixture("deep_assembly").path)
    cases = [
        (lambda: native.parse_step(""), "STEP parse failed: a STEP file path is required."),
        (lambda: native.parse_step(missing), MISSING_FILE),
        (lambda: native.StepUnpacker().unpack_file(missing), MISSING_FILE),
        (lambda: native.parse_step_bytes("", b"ISO-10303-21;"), "STEP parse failed: a source file name is required."),
        (lambda: native.unpack_step_bytes("", b"ISO-10303-21;"), "STEP parse failed: a source file name is required."),
        (lambda: native.parse_step_bytes("plate.step", b""), "STEP parse failed: the STEP payload is empty."),
        (lambda: native.parse_step(str(tmp_path)), "STEP parse failed: the STEP file could not be read."),
        (lambda: native.unpack_step_bytes("junk.step", b"no STEP text"), "STEP parse failed: the STEP file could not be read."),
        (lambda: native.unpack_step(deep), "STEP parse failed: assembly traversal exceeded the supported depth limit."),
    ]
    for call, message in cases:
        with pytest.raises(native.PlivorantError) as caught:
            call()
        assert caught.value.args == (message,)
        assert not hasattr(caught.value, "code")
        assert not isinstance(caught.value, RuntimeError)
