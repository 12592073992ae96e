#pragma once

#include <vector>

#include <TopoDS_Shape.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// The signed volume that the shape's closed shells bound, zero where it has none, summed face by
// face (the divergence theorem). Planar and cylindrical faces take their share from the area and
// centroid of their records; other faces are integrated. A shape with open and closed shells
// mixed is integrated whole.
double enclosed_volume(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces);

// How far the volume that a flat holds may miss the solid's. Real sheet parts meet it to 1.4e-4; a
// part with unpaired walls (a thicker flange, a formed feature, a pocket, a block mistaken for
// sheet) misses it by more than a per cent and would lose that material silently.
inline constexpr double kSheetVolumeTolerance = 0.005;

// Whether the volume that a flat holds accounts for the solid's within kSheetVolumeTolerance.
bool sheet_holds_volume(double sheet_volume, double volume);

}  // namespace plivorant::unfold
