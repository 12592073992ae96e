"""Real CAD exports through the Python module: every file unpacks into sound flat patterns or
fails with one of the unfolder's own sentences, never with a crash or a foreign error."""

from __future__ import annotations

import pathlib

import pytest

import _plivorant
from flat_pattern_checks import closed_loops, read_flat_pattern

CORPUS = pathlib.Path(__file__).resolve().parents[2].parent / "shared" / "corpus"
FILES = sorted(
    (path for path in CORPUS.iterdir() if path.suffix.lower() in (".step", ".stp")) if CORPUS.is_dir() else [],
    key=lambda path: path.name.lower(),
)
UNFOLD_FAILURES = (
    "STEP exact flattening failed: the STEP file does not contain any unfoldable components.",
    "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so the native "
    "unfold kernel cannot derive a precise flat pattern.",
    "STEP exact flattening failed: the component does not contain a supported planar/cylindrical sheet-metal "
    "surface graph.",
    "STEP exact flattening failed: no supported cut geometry was detected after unfolding the component.",
    "STEP exact flattening failed: no supported cut geometry was detected after extracting the flat component.",
    "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. The "
    "native unfold kernel could not resolve a continuous bend graph for this component.",
)


@pytest.mark.skipif(not FILES, reason="no corpus beside the repository")
@pytest.mark.parametrize("path", FILES, ids=[path.name[:60] for path in FILES])
def test_corpus_file_unpacks_soundly_or_fails_with_an_unfolder_sentence(path):
    try:
        result = _plivorant.unpack_step(str(path))
    except _plivorant.PlivorantError as error:
        assert error.args[0] in UNFOLD_FAILURES
        return
    assert len(result.components) == len(result.model.components)
    for component in result.components:
        segments = read_flat_pattern(component.generated_dxf)
        assert closed_loops(segments["CUT"])
        assert component.thickness > 0
        assert len(segments["BEND"]) == len(component.bends)
