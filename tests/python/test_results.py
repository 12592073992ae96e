import gc
import pathlib
import subprocess
import sys
import weakref

import pytest
from module_surface import CLASSES, PROPERTIES


@pytest.fixture
def sample(native, step_fixture):
    return native.unpack_step(str(step_fixture("sample_assembly").path))


def bent(result):
    return next(component for component in result.components if component.has_bends)


def walk(nodes):
    for node in nodes:
        yield node
        yield from walk(node.children)


def flat(result):
    return next(component for component in result.components if not component.has_bends)


@pytest.mark.parametrize("name", CLASSES)
def test_classes_have_read_only_properties_in_order_and_no_constructor(native, name):
    cls = getattr(native, name)
    assert (cls.__module__, cls.__qualname__) == ("_plivorant", name)
    assert [key for key, value in vars(cls).items() if isinstance(value, property)] == PROPERTIES[name]
    for key in PROPERTIES[name]:
        assert vars(cls)[key].fset is None
    with pytest.raises(TypeError, match=": No constructor defined!$"):
        cls()


def test_properties_refuse_assignment_and_deletion(sample):
    point = bent(sample).bends[0].start
    with pytest.raises(AttributeError):
        point.x = 1.0
    with pytest.raises(AttributeError):
        del point.x
    with pytest.raises(AttributeError):
        sample.model = None


@pytest.mark.parametrize("name", CLASSES)
def test_objects_cannot_be_made_without_a_record(native, name):
    # pybind11 would hand such an object a never-constructed record to read.
    cls = getattr(native, name)
    with pytest.raises(TypeError, match=f"^_plivorant.{name}: No constructor defined!$"):
        cls.__new__(cls)


# Each way of allocating an object of a result class from Python, run in a child: an object that got
# through would read a record that was never made, and reading its lists crashed the interpreter.
ALLOCATION_CHILD = r"""
import _plivorant
from module_surface import CLASSES, PROPERTIES
base = _plivorant.NativeStepModel.__mro__[1]
for name in CLASSES:
    cls = getattr(_plivorant, name)
    subclass = type("Sub" + name, (cls,), {})
    for make in (lambda: base.__new__(cls), lambda: object.__new__(cls), lambda: subclass(),
                 lambda: base.__new__(subclass)):
        try:
            made = make()
        except TypeError:
            continue
        for key in PROPERTIES[name]:
            getattr(made, key)
        print("made", name)
print("refused every one")
"""


def test_no_allocation_bypasses_the_refusal(native):
    completed = subprocess.run(
        [sys.executable, "-c", ALLOCATION_CHILD], capture_output=True, timeout=60, cwd=pathlib.Path(__file__).parent
    )
    assert completed.returncode == 0, completed.stderr.decode(errors="replace")[-2000:]
    assert completed.stdout.decode().splitlines() == ["refused every one"]


def test_a_property_read_on_a_foreign_object_is_a_type_error(native, sample):
    with pytest.raises(TypeError):
        native.NativePoint2D.x.fget(sample)


def test_views_keep_their_owner_alive(native, step_fixture):
    result = native.unpack_step(str(step_fixture("sample_assembly").path))
    owner = weakref.ref(result)
    component = bent(result)
    expected = (component.summary.component_id, component.bends[0].start.x)
    del result
    gc.collect()
    assert owner() is not None
    assert (component.summary.component_id, component.bends[0].start.x) == expected
    del component
    gc.collect()
    assert owner() is None


def test_lists_are_rebuilt_at_every_read(sample):
    first = sample.components
    assert first is not sample.components
    first.append("intruder")
    assert len(sample.components) == len(first) - 1
    leaf = next(node for node in walk(sample.model.roots) if node.component_ids)
    leaf.component_ids.clear()
    assert leaf.component_ids != []


def test_a_live_view_is_handed_out_again(sample):
    summary = flat(sample).summary
    assert flat(sample).summary is summary


def test_nested_records_and_list_elements_read_the_same_tree(native, sample):
    model = sample.model
    assert [component.component_id for component in model.components] == [
        component.summary.component_id for component in sample.components
    ]

    nodes = list(walk(model.roots))
    assert all(isinstance(node, native.NativeAssemblyNode) for node in nodes)
    leaves = [node for node in nodes if not node.children]
    assert all(node.children == [] for node in leaves)
    owned = [component_id for node in nodes for component_id in node.component_ids]
    assert sorted(owned) == sorted(component.component_id for component in model.components)
    node_ids = {node.node_id for node in nodes}
    assert all(component.owning_node_id in node_ids for component in model.components)


def test_optional_fields_read_as_none_or_values(native, sample):
    for component in sample.components:
        assert isinstance(component.thickness, float)
        assert component.warnings == []
        if component.material is None:
            assert component.summary.material is None
        else:
            assert isinstance(component.material, native.NativeMaterialInfo)
            assert component.material.name == component.summary.material.name
            assert component.material.density is None or component.material.density > 0
    component = flat(sample)
    assert component.bends == [] and component.has_bends is False
    bend = bent(sample).bends[0]
    assert isinstance(bend.start, native.NativePoint2D)
    assert bend.radius is None or isinstance(bend.radius, float)
    assert bend.inside_radius is None or isinstance(bend.inside_radius, float)


def test_a_part_without_a_material_reads_none(native, step_fixture):
    plate = step_fixture("plate").path
    component = native.unpack_step(str(plate)).components[0]
    assert component.material is None
    assert component.summary.material is None
    assert native.parse_step(str(plate)).components[0].material is None
    assert isinstance(component.thickness, float)


def test_enumeration_fields_are_values_of_their_enumeration(native, sample):
    component = sample.model.components[0]
    assert component.shape_kind == native.ShapeKind.SOLID
    assert component.shape_kind is not native.ShapeKind.SOLID
    assert isinstance(bent(sample).bends[0].direction, native.BendDirection)
