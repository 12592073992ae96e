#include "plivorant/unfold/detail/sheet_overlap.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry 1.74's overlay.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/intersection.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#pragma GCC diagnostic pop

namespace plivorant::unfold {

SheetOutline sheet_outline(PolygonList sheet_polygons) {
  SheetOutline outline;
  outline.polygons = std::move(sheet_polygons);
  for (const FlatPolygon& polygon : outline.polygons) {
    outline.boxes.push_back(boost::geometry::return_envelope<FlatBox>(polygon));
    outline.area += std::abs(boost::geometry::area(polygon));
  }
  return outline;
}

bool outlines_overlap(const SheetOutline& a, const SheetOutline& b) {
  const double allowed = kOverlapAreaRatio * std::min(a.area, b.area);
  double common_area = 0.0;
  for (std::size_t i = 0; i < a.polygons.size(); ++i) {
    for (std::size_t j = 0; j < b.polygons.size(); ++j) {
      if (!boost::geometry::intersects(a.boxes[i], b.boxes[j])) {
        continue;
      }
      FlatMultiPolygon common;
      boost::geometry::intersection(a.polygons[i], b.polygons[j], common);
      common_area += std::abs(boost::geometry::area(common));
      if (common_area > allowed) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace plivorant::unfold
