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

}  // namespace plivorant::unfold
