"""Unpacks a STEP assembly into one DXF flat pattern per part component.

    python examples/unpack_sample.py [STEP_FILE] [--out DIRECTORY] [--overwrite]

Without a STEP file it unpacks the bundled sample: a flat plate with holes and an L bracket.
A DXF file already in the output folder is left as it is, and nothing is written, unless
--overwrite is given.
"""

import argparse
import pathlib
import sys

import _plivorant

SAMPLE = pathlib.Path(__file__).with_name("sample_assembly.step")


def main():
    parser = argparse.ArgumentParser(description="Unpack a STEP assembly into DXF flat patterns.")
    parser.add_argument("step_file", nargs="?", type=pathlib.Path, default=SAMPLE)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("out"), help="folder for the DXF files")
    parser.add_argument("--overwrite", action="store_true", help="replace DXF files that are in the folder already")
    arguments = parser.parse_args()

    try:
        result = _plivorant.unpack_step(str(arguments.step_file))
    except _plivorant.PlivorantError as error:
        sys.exit(f"{arguments.step_file}: {error}")

    targets = []
    for component in result.components:
        target = arguments.out / component.generated_dxf_file_name
        # Two parts can share a file name; the cutter must get both, so the later one is renamed.
        if target in targets:
            target = target.with_stem(f"{target.stem}_{component.summary.component_id}")
        targets.append(target)
    # Checked before anything is written, so that a refused run leaves the folder as it was.
    if not arguments.overwrite:
        for target in targets:
            if target.exists():
                sys.exit(f"{target} exists already; pass --overwrite to replace it.")

    try:
        arguments.out.mkdir(parents=True, exist_ok=True)
        for component, target in zip(result.components, targets):
            target.write_text(component.generated_dxf, encoding="utf-8", newline="\n")
    except OSError as error:
        sys.exit(f"{error.filename}: the DXF files could not be written ({error.strerror}).")

    print(f"{result.model.file_name}: {len(result.components)} component(s)")
    for component, target in zip(result.components, targets):
        summary = component.summary
        thickness = "unknown" if component.thickness is None else f"{component.thickness:g}"
        material = "no material" if component.material is None else component.material.name
        print(
            f"  {summary.component_name} ({summary.assembly_path}): thickness {thickness}, "
            f"{len(component.bends)} bend(s), {material} -> {target}"
        )
        for bend in component.bends:
            radius = "unknown" if bend.inside_radius is None else f"{bend.inside_radius:g}"
            print(f"    {bend.bend_id}: {bend.angle_degrees:g} degrees {bend.direction.name}, inside radius {radius}")


if __name__ == "__main__":
    main()
