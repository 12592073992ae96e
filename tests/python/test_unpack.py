import math

import pytest
from flat_pattern_checks import closed_loops, outline_area, read_flat_pattern

KINDS = [
    "plate",
    "l_bracket",
    "bracket_30",
    "bracket_135",
    "u_channel",
    "u_channel_tilted",
    "z_profile",
    "hat_profile",
    "five_bend_strip",
    "square_tube",
    "open_corner_tray",
    "sample_assembly",
]


def unpack(native, fixture, road):
    if road == "path":
        return native.unpack_step(str(fixture.path))
    if road == "bytes":
        return native.unpack_step_bytes(fixture.path.name, fixture.path.read_bytes())
    return native.StepUnpacker().unpack_bytes(file_name=fixture.path.name, step_payload=fixture.path.read_bytes())


@pytest.mark.parametrize("road", ["path", "bytes", "method"])
@pytest.mark.parametrize("kind", KINDS)
def test_unpacks_sheet_metal_into_flat_patterns(native, step_fixture, kind, road):
    fixture = step_fixture(kind)
    result = unpack(native, fixture, road)
    assert result.model.file_name == fixture.path.name
    assert len(result.components) == len(result.model.components) == len(fixture.parts)
    for component, model_component, part in zip(result.components, result.model.components, fixture.parts):
        summary = component.summary
        assert summary.component_id == model_component.component_id
        assert component.generated_dxf_file_name == summary.component_name + ".dxf"

        pattern = read_flat_pattern(component.generated_dxf)
        assert component.thickness == pytest.approx(part["thickness"], abs=1e-9)
        assert component.has_bends == bool(part["bend_angles"])
        assert len(component.bends) == len(pattern["BEND"]) == len(part["bend_angles"])
        assert sorted(abs(bend.signed_angle_degrees) for bend in component.bends) == pytest.approx(
            sorted(abs(angle) for angle in part["bend_angles"]), abs=1e-6
        )
        for bend, (start, end) in zip(component.bends, pattern["BEND"]):
            assert bend.angle_degrees == pytest.approx(abs(bend.signed_angle_degrees))
            assert math.dist((bend.start.x, bend.start.y), start) < 1e-6
            assert math.dist((bend.end.x, bend.end.y), end) < 1e-6

        # Round holes are cut as inscribed polygons, which leaves a little more sheet.
        assert closed_loops(pattern["CUT"])
        area = outline_area(pattern["CUT"])
        assert area * component.thickness == pytest.approx(part["volume"], rel=1e-3)


def test_the_sample_assembly_carries_names_and_materials(native, step_fixture):
    result = native.unpack_step(str(step_fixture("sample_assembly").path))
    (root,) = result.model.roots
    assert root.name == "sample bench" and root.is_assembly
    assert [child.name for child in root.children] == ["base plate", "bracket"]
    names = [(component.summary.source_name, component.summary.component_name) for component in result.components]
    assert names == [("base plate", "base_plate"), ("bracket", "bracket")]
    assert [component.summary.assembly_path for component in result.components] == [
        "sample bench/base plate",
        "sample bench/bracket",
    ]
    for component in result.components:
        assert component.summary.shape_kind == native.ShapeKind.SOLID
        material = component.material
        assert (material.name, material.description, material.density) == ("S235JR", "structural steel", 7.85)
        assert component.summary.material.name == material.name


def test_a_part_that_is_no_sheet_metal_fails_the_request(native, step_fixture):
    fixture = step_fixture("sphere")
    message = (
        "STEP exact flattening failed: the component does not expose a consistent sheet thickness, "
        "so the native unfold kernel cannot derive a precise flat pattern."
    )
    for call in (
        lambda: native.unpack_step(str(fixture.path)),
        lambda: native.unpack_step_bytes(fixture.path.name, fixture.path.read_bytes()),
    ):
        with pytest.raises(native.PlivorantError) as caught:
            call()
        assert caught.value.args == (message,)
    assert len(native.parse_step(str(fixture.path)).components) == 1
