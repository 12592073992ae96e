import pathlib
import subprocess
import sys

from flat_pattern_checks import read_flat_pattern

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def test_the_bundled_sample_unpacks_into_one_dxf_per_part(native, tmp_path):
    run = subprocess.run(
        [sys.executable, str(EXAMPLES / "unpack_sample.py"), "--out", str(tmp_path / "out")],
        capture_output=True,
        text=True,
        check=True,
    )
    lines = run.stdout.splitlines()
    assert lines[0] == "sample_assembly.step: 2 component(s)"
    assert "base_plate (sample bench/base plate): thickness 2, 0 bend(s), S235JR" in lines[1]
    assert "bracket (sample bench/bracket): thickness 2, 1 bend(s), S235JR" in lines[2]
    written = sorted(path.name for path in (tmp_path / "out").iterdir())
    assert written == ["base_plate.dxf", "bracket.dxf"]
    assert len(read_flat_pattern((tmp_path / "out" / "bracket.dxf").read_text())["BEND"]) == 1
