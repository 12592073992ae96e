#include "plivorant/unfold/detail/seam_welding.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <boost/geometry/algorithms/disjoint.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace plivorant::unfold {
namespace {

using FlatBox = boost::geometry::model::box<FlatPoint>;
// A corner and the polygon it belongs to.
using Corner = std::pair<FlatPoint, std::size_t>;
using Cell = std::pair<std::int64_t, std::int64_t>;
using CornerIndex = boost::geometry::index::rtree<Corner, boost::geometry::index::rstar<16>>;

double gap(const FlatPoint& a, const FlatPoint& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

template <typename Visit>
void for_each_ring(FlatPolygon& polygon, Visit visit) {
  visit(polygon.outer());
  for (FlatRing& inner : polygon.inners()) {
    visit(inner);
  }
}

Cell cell_of(const FlatPoint& point) {
  return Cell{static_cast<std::int64_t>(std::floor(point.x() / kWeldDistance)),
              static_cast<std::int64_t>(std::floor(point.y() / kWeldDistance))};
}

// A corner of an earlier polygon within the weld distance, looked for in the point's cell and the
// eight around it.
const FlatPoint* earlier_corner(const std::map<Cell, std::vector<FlatPoint>>& corners,
                                const FlatPoint& point) {
  const Cell cell = cell_of(point);
  for (std::int64_t dx = -1; dx <= 1; ++dx) {
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      const auto found = corners.find(Cell{cell.first + dx, cell.second + dy});
      if (found == corners.end()) {
        continue;
      }
      for (const FlatPoint& corner : found->second) {
        if (gap(corner, point) <= kWeldDistance) {
          return &corner;
        }
      }
    }
  }
  return nullptr;
}

void weld_corners(PolygonList& polygons) {
  std::map<Cell, std::vector<FlatPoint>> corners;
  for (FlatPolygon& polygon : polygons) {
    std::vector<FlatPoint> own;
    for_each_ring(polygon, [&](FlatRing& ring) {
      for (FlatPoint& point : ring) {
        if (const FlatPoint* corner = earlier_corner(corners, point)) {
          point = *corner;
        }
        own.push_back(point);
      }
    });
    for (const FlatPoint& point : own) {
      corners[cell_of(point)].push_back(point);
    }
  }
}

// The other polygons' corners that lie on the edge a-b but for rounding, away from its ends, in
// order along the edge.
std::vector<FlatPoint> corners_on_edge(const CornerIndex& index, std::size_t polygon, const FlatPoint& a,
                                       const FlatPoint& b) {
  const double length = gap(a, b);
  if (length <= 2.0 * kWeldDistance) {
    return {};
  }
  const double ux = (b.x() - a.x()) / length;
  const double uy = (b.y() - a.y()) / length;
  const FlatBox box{
      FlatPoint(std::min(a.x(), b.x()) - kWeldDistance, std::min(a.y(), b.y()) - kWeldDistance),
      FlatPoint(std::max(a.x(), b.x()) + kWeldDistance, std::max(a.y(), b.y()) + kWeldDistance)};
  std::vector<Corner> near;
  index.query(boost::geometry::index::intersects(box), std::back_inserter(near));
  std::vector<std::pair<double, FlatPoint>> along;
  for (const auto& [point, owner] : near) {
    if (owner == polygon) {
      continue;
    }
    const double t = (point.x() - a.x()) * ux + (point.y() - a.y()) * uy;
    const double off = (point.y() - a.y()) * ux - (point.x() - a.x()) * uy;
    if (std::abs(off) <= kWeldDistance && t > kWeldDistance && t < length - kWeldDistance) {
      along.emplace_back(t, point);
    }
  }
  std::sort(along.begin(), along.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<FlatPoint> points;
  for (const auto& [t, point] : along) {
    if (points.empty() || gap(points.back(), point) > 0.0) {
      points.push_back(point);
    }
  }
  return points;
}

void split_edges_at_corners(PolygonList& polygons) {
  std::vector<Corner> corners;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    for_each_ring(polygons[k], [&](FlatRing& ring) {
      for (const FlatPoint& point : ring) {
        corners.emplace_back(point, k);
      }
    });
  }
  const CornerIndex index(corners);
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    for_each_ring(polygons[k], [&](FlatRing& ring) {
      if (ring.empty()) {
        return;
      }
      FlatRing split{ring.front()};
      for (std::size_t i = 1; i < ring.size(); ++i) {
        const std::vector<FlatPoint> between = corners_on_edge(index, k, ring[i - 1], ring[i]);
        split.insert(split.end(), between.begin(), between.end());
        split.push_back(ring[i]);
      }
      ring = std::move(split);
    });
  }
}

}  // namespace

PolygonList welded_polygons(PolygonList polygons) {
  weld_corners(polygons);
  split_edges_at_corners(polygons);
  return polygons;
}

}  // namespace plivorant::unfold
