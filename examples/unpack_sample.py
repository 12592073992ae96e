"""Unpacks a STEP assembly into one DXF flat pattern per part component.

    python examples/unpack_sample.py [STEP_FILE] [--out DIRECTORY]

Without a STEP file it unpacks the bundled sample: a flat plate with holes and an L bracket.
"""

import argparse
import pathlib

import _plivorant

SAMPLE = pathlib.Path(__file__).with_name("sample_assembly.step")


def main():
    parser = argparse.ArgumentParser(description="Unpack a STEP assembly into DXF flat patterns.")
    parser.add_argument("step_file", nargs="?", type=pathlib.Path, default=SAMPLE)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("out"), help="folder for the DXF files")
    arguments = parser.parse_args()

    result = _plivorant.unpack_step(str(arguments.step_file))
    arguments.out.mkdir(parents=True, exist_ok=True)
    print(f"{result.model.file_name}: {len(result.components)} component(s)")
    written = set()
    for component in result.components:
        summary = component.summary
        target = arguments.out / component.generated_dxf_file_name
        # Two parts can share a file name; the cutter must get both, so the later one is renamed.
        if target in written:
            target = target.with_stem(f"{target.stem}_{summary.component_id}")
        written.add(target)
        target.write_text(component.generated_dxf, encoding="utf-8", newline="\n")
        thickness = "unknown" if component.thickness is None else f"{component.thickness:g}"
        material = "no material" if component.material is None else component.material.name
        print(
            f"  {summary.component_name} ({summary.assembly_path}): thickness {thickness}, "
            f"{len(component.bends)} bend(s), {material} -> {target}"
        )


if __name__ == "__main__":
    main()
