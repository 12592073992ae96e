"""The example script as a user runs it: a child process, judged by its output, its exit status
and the files it leaves."""

import pathlib
import subprocess
import sys

import pytest

from flat_pattern_checks import read_flat_pattern

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "unpack_sample.py"
SAMPLE_LINES = [
    "sample_assembly.step: 2 component(s)",
    "  base_plate (sample bench/base plate): thickness 2, 0 bend(s), S235JR -> out/base_plate.dxf",
    "  bracket (sample bench/bracket): thickness 2, 1 bend(s), S235JR -> out/bracket.dxf",
    "    bend_1: 90 degrees UP, inside radius 3",
]


def run_example(folder, *arguments):
    return subprocess.run(
        [sys.executable, str(SCRIPT), *map(str, arguments)],
        cwd=folder, capture_output=True, text=True, timeout=120,
    )


def sample_dxf_texts(native):
    result = native.unpack_step(str(SCRIPT.with_name("sample_assembly.step")))
    return {component.generated_dxf_file_name: component.generated_dxf for component in result.components}


def write(path, text):
    path.write_text(text)
    return path


def folder_texts(folder):
    return {path.name: path.read_text(encoding="utf-8") for path in folder.iterdir()}


# Run outside the repository, so that the sample is found next to the script and out/ lies where
# the user stands.
def test_the_bundled_sample_unpacks_into_one_dxf_per_part_with_its_bends(native, tmp_path):
    run = run_example(tmp_path)
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout.splitlines() == SAMPLE_LINES
    assert folder_texts(tmp_path / "out") == sample_dxf_texts(native)
    assert len(read_flat_pattern((tmp_path / "out" / "bracket.dxf").read_text())["BEND"]) == 1


REFUSALS = {
    "missing-file": (
        lambda folder, step_fixture: folder / "missing.step",
        "STEP parse failed: the STEP file does not exist.",
    ),
    "not-a-step-file": (
        lambda folder, step_fixture: write(folder / "notes.txt", "not a STEP file\n"),
        "STEP parse failed: the STEP file could not be read.",
    ),
    "part-that-is-no-sheet-metal": (
        lambda folder, step_fixture: step_fixture("sphere").path,
        "STEP exact flattening failed: the component does not expose a consistent sheet thickness, "
        "so the native unfold kernel cannot derive a precise flat pattern.",
    ),
}


@pytest.mark.parametrize("name", REFUSALS)
def test_a_refused_file_gives_one_line_naming_it_and_status_1(native, step_fixture, tmp_path, name):
    make, sentence = REFUSALS[name]
    source = make(tmp_path, step_fixture)
    run = run_example(tmp_path, source, "--out", "out")
    assert run.returncode == 1
    assert run.stderr == f"{source}: {sentence}\n"
    assert "Traceback" not in run.stdout
    assert not (tmp_path / "out").exists()


def test_a_dxf_in_the_folder_is_kept_unless_overwriting_is_asked_for(native, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    write(out / "bracket.dxf", "kept\n")
    refused = run_example(tmp_path)
    assert (refused.returncode, refused.stdout) == (1, "")
    assert refused.stderr == "out/bracket.dxf exists already; pass --overwrite to replace it.\n"
    assert folder_texts(out) == {"bracket.dxf": "kept\n"}

    for _ in range(2):
        run = run_example(tmp_path, "--overwrite")
        assert (run.returncode, run.stderr) == (0, "")
        assert run.stdout.splitlines() == SAMPLE_LINES
        assert folder_texts(out) == sample_dxf_texts(native)


def test_an_output_folder_that_cannot_be_made_gives_one_line_and_status_1(native, tmp_path):
    write(tmp_path / "out", "a file, not a folder\n")
    run = run_example(tmp_path)
    assert (run.returncode, run.stdout) == (1, "")
    assert run.stderr == "out: the DXF files could not be written (File exists).\n"
