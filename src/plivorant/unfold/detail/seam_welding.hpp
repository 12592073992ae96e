#pragma once

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Corners of laid-out patches closer than this are one corner that rounding in the patches'
// transforms has set apart.
inline constexpr double kWeldDistance = 1e-6;

// The sheet polygons of laid-out patches made to meet exactly where they meet but for rounding: a
// corner near a corner of an earlier polygon takes that corner, and a corner near another polygon's
// edge is put into that edge. The union reads a hair between neighbours as a gap.
PolygonList welded_polygons(PolygonList polygons);

}  // namespace plivorant::unfold
