#include "plivorant/unfold/detail/sheet_overlap.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry 1.74's overlay.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/intersection.hpp>
#include <boost/geometry/algorithms/perimeter.hpp>
#include <boost/geometry/algorithms/point_on_surface.hpp>
#include <boost/geometry/algorithms/within.hpp>
#pragma GCC diagnostic pop

namespace plivorant::unfold {

SheetOutline sheet_outline(PolygonList sheet_polygons) {
  SheetOutline outline;
  outline.polygons = std::move(sheet_polygons);
  for (const FlatPolygon& polygon : outline.polygons) {
    outline.boxes.push_back(boost::geometry::return_envelope<FlatBox>(polygon));
  }
  return outline;
}

bool outlines_overlap(const SheetOutline& a, const SheetOutline& b) {
  for (std::size_t i = 0; i < a.polygons.size(); ++i) {
    for (std::size_t j = 0; j < b.polygons.size(); ++j) {
      // A common box no wider than the tolerance holds no wider common area; that passes neighbours
      // whose seam runs along a side of both boxes without an intersection.
      FlatBox common_box;
      if (!boost::geometry::intersection(a.boxes[i], b.boxes[j], common_box) ||
          std::min(common_box.max_corner().x() - common_box.min_corner().x(),
                   common_box.max_corner().y() - common_box.min_corner().y()) <= kOverlapWidthTolerance) {
        continue;
      }
      FlatMultiPolygon common;
      boost::geometry::intersection(a.polygons[i], b.polygons[j], common);
      for (const FlatPolygon& piece : common) {
        if (std::abs(boost::geometry::area(piece)) <=
            kOverlapWidthTolerance * boost::geometry::perimeter(piece) / 2.0) {
          continue;
        }
        // Where two outlines meet along a seam line that rounding bends off true, the overlay can
        // give a whole outline as their common piece; a piece that is common lies inside both.
        const FlatPoint inside = boost::geometry::return_point_on_surface(piece);
        if (boost::geometry::within(inside, a.polygons[i]) &&
            boost::geometry::within(inside, b.polygons[j])) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace plivorant::unfold
