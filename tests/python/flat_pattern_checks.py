"""Reads the DXF text of a flat pattern with ezdxf and measures its cut outline."""

import io
import math

import ezdxf

# The DXF text has six decimals; ends of one outline that meet are this close.
JOIN_TOLERANCE = 1e-4


def read_flat_pattern(text):
    """Checks the drawing and returns its LINE segments by layer, each as ((x0, y0), (x1, y1))."""
    drawing = ezdxf.read(io.StringIO(text))
    assert drawing.dxfversion == "AC1009"
    assert drawing.header["$INSUNITS"] == 4
    audit = drawing.audit()
    assert not audit.errors and not audit.fixes
    segments = {"CUT": [], "BEND": []}
    for entity in drawing.modelspace():
        assert entity.dxftype() == "LINE"
        assert entity.dxf.layer in segments
        start, end = entity.dxf.start, entity.dxf.end
        assert start.z == end.z == 0.0
        segments[entity.dxf.layer].append(((start.x, start.y), (end.x, end.y)))
    return segments


def closed_loops(segments):
    """Chains segments end to end into loops of points; fails on an end that meets no other."""
    unused = list(segments)
    loops = []
    while unused:
        start, end = unused.pop()
        loop = [start, end]
        while math.dist(loop[-1], loop[0]) > JOIN_TOLERANCE:
            for index, (a, b) in enumerate(unused):
                if math.dist(a, loop[-1]) <= JOIN_TOLERANCE:
                    loop.append(b)
                elif math.dist(b, loop[-1]) <= JOIN_TOLERANCE:
                    loop.append(a)
                else:
                    continue
                del unused[index]
                break
            else:
                raise AssertionError(f"the outline is open at {loop[-1]}")
        loops.append(loop[:-1])
    return loops


def signed_area(loop):
    return 0.5 * sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(loop, loop[1:] + loop[:1]))


def outline_area(segments):
    """Area inside the cut outline: the largest loop less the holes inside it."""
    areas = sorted((abs(signed_area(loop)) for loop in closed_loops(segments)), reverse=True)
    return areas[0] - sum(areas[1:])
