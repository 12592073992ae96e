#include "plivorant/unfold/detail/sheet_overlap.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry 1.74's overlay.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/intersection.hpp>
#pragma GCC diagnostic pop

namespace plivorant::unfold {
namespace {

// Neighbours in the flat share their seam lines, and chorded arcs and the misfit of seam ends
// leave slivers; a patch laid over another covers most of one of them. A common area above this
// share of the smaller patch is an overlap, which touching and rounding never reach.
constexpr double kOverlapAreaRatio = 0.01;

}  // namespace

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
  // The common area of two polygons is at most that of their boxes, which is zero for neighbours
  // whose seam runs along a side of both boxes.
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  double bound = 0.0;
  for (std::size_t i = 0; i < a.polygons.size(); ++i) {
    for (std::size_t j = 0; j < b.polygons.size(); ++j) {
      FlatBox common_box;
      if (boost::geometry::intersection(a.boxes[i], b.boxes[j], common_box) &&
          boost::geometry::area(common_box) > 0.0) {
        bound += boost::geometry::area(common_box);
        candidates.emplace_back(i, j);
      }
    }
  }
  if (bound <= allowed) {
    return false;
  }
  double common_area = 0.0;
  for (const auto& [i, j] : candidates) {
    FlatMultiPolygon common;
    boost::geometry::intersection(a.polygons[i], b.polygons[j], common);
    common_area += std::abs(boost::geometry::area(common));
    if (common_area > allowed) {
      return true;
    }
  }
  return false;
}

}  // namespace plivorant::unfold
