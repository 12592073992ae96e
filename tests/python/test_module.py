import os
import pathlib
import shutil
import subprocess
import sys

import pytest
from module_surface import CLASSES

MEMBERS = {
    "ErrorCode": ["INVALID_ARGUMENT", "IO_ERROR", "STEP_READ_FAILED", "UNSUPPORTED_TOPOLOGY", "UNFOLD_FAILED"],
    "ShapeKind": ["SOLID", "SHELL", "SHAPE"],
    "BendDirection": ["UP", "DOWN", "UNKNOWN"],
}

REGISTERED = [
    "PlivorantError",
    *MEMBERS,
    *CLASSES,
    "StepReader",
    "StepUnpacker",
    "parse_step",
    "parse_step_bytes",
    "unpack_step",
    "unpack_step_bytes",
]


def run_python(code, **environment):
    site = str(pathlib.Path(__import__("_plivorant").__file__).parent)
    env = {"PATH": "/usr/bin:/bin", "PYTHONPATH": site, **environment}
    # A sanitizer run preloads its runtime, which must stay first in the child too.
    if os.environ.get("LD_PRELOAD"):
        env["LD_PRELOAD"] = " ".join(filter(None, (os.environ["LD_PRELOAD"], environment.get("LD_PRELOAD"))))
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "")
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)


def test_is_built_for_the_running_interpreter(native):
    assert sys.version_info[:2] == (3, 12)
    assert ".cpython-312-" in pathlib.Path(native.__file__).name


@pytest.fixture(scope="module")
def version_shim(tmp_path_factory):
    """A library that, preloaded, makes Py_GetVersion report $FAKE_PY_VERSION."""
    compiler = shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler to build the version shim")
    directory = tmp_path_factory.mktemp("shim")
    source = directory / "shim.c"
    source.write_text('#include <stdlib.h>\nconst char *Py_GetVersion(void) { return getenv("FAKE_PY_VERSION"); }\n')
    shim = directory / "shim.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(shim), str(source)], check=True)
    return shim


@pytest.mark.parametrize(
    ("version", "accepted"),
    [
        ("3.12.0 (main, Oct  2 2023) [GCC 12.2.0]", True),
        ("3.12", True),
        ("3.120.1 (main)", False),
        ("3.13.0 (main)", False),
        ("3.1.9", False),
    ],
)
def test_accepts_only_a_3_12_interpreter_version(version_shim, version, accepted):
    run = run_python("import _plivorant; print(_plivorant.__doc__)", LD_PRELOAD=str(version_shim), FAKE_PY_VERSION=version)
    if accepted:
        assert run.returncode == 0, run.stderr
        assert run.stdout == "plivorant native STEP parsing bindings\n"
    else:
        assert run.returncode != 0
        assert run.stderr.splitlines()[-1] == (
            "ImportError: Python version mismatch: module was compiled for Python 3.12, "
            f"but the interpreter version is incompatible: {version}."
        )


def test_refuses_isolated_subinterpreters():
    run = run_python(
        "import _xxsubinterpreters as interpreters\n"
        "isolated = interpreters.create(isolated=True)\n"
        "try:\n"
        "    interpreters.run_string(isolated, 'import _plivorant')\n"
        "except interpreters.RunFailedError as error:\n"
        "    print(error)\n"
    )
    assert run.returncode == 0, run.stderr
    assert "ImportError" in run.stdout and "does not support loading in subinterpreters" in run.stdout


def test_registers_its_names_in_order_with_the_module_doc(native):
    assert native.__doc__ == "plivorant native STEP parsing bindings"
    assert [name for name in vars(native) if not name.startswith("__")] == REGISTERED


def test_import_after_removal_from_sys_modules_gives_the_same_objects(native):
    objects = {name: getattr(native, name) for name in REGISTERED}
    del sys.modules["_plivorant"]
    try:
        import _plivorant as again
    finally:
        sys.modules["_plivorant"] = native
    assert again is native
    for name, value in objects.items():
        assert getattr(again, name) is value, name


@pytest.mark.parametrize("enum_name", MEMBERS)
def test_enumeration_members_are_scoped_and_numbered_in_order(native, enum_name):
    enum = getattr(native, enum_name)
    names = MEMBERS[enum_name]
    assert list(enum.__members__) == names
    for value, name in enumerate(names):
        member = getattr(enum, name)
        assert (member.name, member.value, int(member)) == (name, value, value)
        assert [0, 1, 2, 3, 4][member] == value
        assert enum(value) == member
        assert hash(member) == value
        assert member.__getstate__() == value
        assert name in enum.__doc__
        with pytest.raises(AttributeError):
            getattr(native, name)


def test_enumerations_compare_only_with_themselves(native):
    ShapeKind, BendDirection = native.ShapeKind, native.BendDirection
    assert ShapeKind(1) == ShapeKind.SHELL
    assert ShapeKind.SOLID != ShapeKind.SHELL
    assert not ShapeKind.SOLID == 0
    assert not ShapeKind.SOLID == BendDirection.UP
    with pytest.raises(TypeError):
        ShapeKind.SOLID < ShapeKind.SHELL
    with pytest.raises(AttributeError):
        ShapeKind.SOLID.value = 2


def test_plivorant_error_is_a_plain_exception_of_the_module(native):
    error = native.PlivorantError
    assert error.__module__ == "_plivorant" and error.__name__ == "PlivorantError"
    assert error.__bases__ == (Exception,)
    assert not issubclass(error, RuntimeError)
    assert error.__doc__ is None
