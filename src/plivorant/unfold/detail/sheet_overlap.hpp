#pragma once

#include <vector>

#include <boost/geometry/geometries/box.hpp>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

using FlatBox = boost::geometry::model::box<FlatPoint>;

// A laid-out patch's outline in sheet coordinates, with what the overlap test reads of it.
struct SheetOutline {
  PolygonList polygons;
  // One per polygon, so that polygons far apart are passed without an intersection.
  std::vector<FlatBox> boxes;
};

SheetOutline sheet_outline(PolygonList sheet_polygons);

// How wide, on average, a common piece of two laid-out patches may be. Neighbours meet along their
// seam lines but for the rounding of seam ends, about 1e-9; a wider piece is sheet cut out twice.
inline constexpr double kOverlapWidthTolerance = 1e-3;

// Whether the two outlines cover a common piece wider on average than kOverlapWidthTolerance: an
// area above the tolerance times half the piece's perimeter, the length of a sliver.
bool outlines_overlap(const SheetOutline& a, const SheetOutline& b);

}  // namespace plivorant::unfold
