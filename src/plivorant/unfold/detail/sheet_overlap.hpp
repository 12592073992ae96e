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
  double area = 0.0;
};

SheetOutline sheet_outline(PolygonList sheet_polygons);

// Whether the two outlines cover a common area of more than kOverlapAreaRatio of the smaller one.
bool outlines_overlap(const SheetOutline& a, const SheetOutline& b);

// Neighbours in the flat share their seam lines and chorded arcs cross by slivers; a patch laid
// over another covers most of one of them, so the common area of a real overlap is a large share
// of the smaller patch while touching and rounding leave a vanishing one.
inline constexpr double kOverlapAreaRatio = 0.01;

}  // namespace plivorant::unfold
