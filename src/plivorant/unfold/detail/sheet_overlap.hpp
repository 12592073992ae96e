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

// Whether the two outlines cover a common area of more than a small share of the smaller one.
bool outlines_overlap(const SheetOutline& a, const SheetOutline& b);

}  // namespace plivorant::unfold
