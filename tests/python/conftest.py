import dataclasses
import json
import os
import pathlib
import subprocess

import pytest


@dataclasses.dataclass(frozen=True)
class StepFixture:
    path: pathlib.Path
    # What OpenCASCADE says about each part of the fixture, in component order:
    # name, thickness, volume and number of bends.
    parts: list


@pytest.fixture(scope="session")
def native():
    import _plivorant

    return _plivorant


@pytest.fixture(scope="session")
def step_fixture(tmp_path_factory):
    """Makes a STEP file of a named kind with the fixture tool, once per session and kind."""
    tool = os.environ.get("PLIVORANT_FIXTURE_TOOL")
    if not tool:
        pytest.skip("PLIVORANT_FIXTURE_TOOL does not name the fixture tool")
    directory = tmp_path_factory.mktemp("step")
    made = {}

    def make(kind):
        if kind not in made:
            path = directory / f"{kind}.step"
            run = subprocess.run([tool, kind, str(path)], check=True, capture_output=True, text=True)
            made[kind] = StepFixture(path, json.loads(run.stdout.strip().splitlines()[-1])["parts"])
        return made[kind]

    return make
