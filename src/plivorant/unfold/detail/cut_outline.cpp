#include "plivorant/unfold/detail/cut_outline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry 1.74's union.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/union.hpp>
#pragma GCC diagnostic pop

#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/seam_welding.hpp"

namespace plivorant::unfold {
namespace {

// Rings are stored closed, so the closing edge comes out of the repeated first point.
void append_ring_edges(const FlatRing& ring, std::vector<Segment2D>& edges) {
  std::vector<Point2D> points;
  points.reserve(ring.size());
  for (const FlatPoint& point : ring) {
    points.push_back(Point2D{point.x(), point.y()});
  }
  const std::vector<Segment2D> ring_edges = polyline_segments(points);
  edges.insert(edges.end(), ring_edges.begin(), ring_edges.end());
}

std::vector<Segment2D> polygon_edges(const FlatPolygon& polygon) {
  std::vector<Segment2D> edges;
  append_ring_edges(polygon.outer(), edges);
  for (const FlatRing& inner : polygon.inners()) {
    append_ring_edges(inner, edges);
  }
  return edges;
}

// Edges that an even number of input rings share cancel out; the rest form the outline.
std::vector<Segment2D> odd_edges(const PolygonList& polygons) {
  std::map<SegmentKey, std::vector<Segment2D>> tally;
  for (const FlatPolygon& polygon : polygons) {
    for (const Segment2D& edge : polygon_edges(polygon)) {
      tally[make_segment_key(edge)].push_back(edge);
    }
  }
  std::vector<Segment2D> outline;
  for (const auto& [key, edges] : tally) {
    if (edges.size() % 2 == 1) {
      outline.push_back(edges.front());
    }
  }
  return outline;
}

// The envelope of a polygon is that of its outer ring; an empty ring leaves the bounds inverted.
FlatPolygon bounding_rectangle(const FlatPolygon& polygon) {
  double min_x = std::numeric_limits<double>::max();
  double min_y = std::numeric_limits<double>::max();
  double max_x = std::numeric_limits<double>::lowest();
  double max_y = std::numeric_limits<double>::lowest();
  for (const FlatPoint& point : polygon.outer()) {
    min_x = std::min(min_x, point.x());
    min_y = std::min(min_y, point.y());
    max_x = std::max(max_x, point.x());
    max_y = std::max(max_y, point.y());
  }
  FlatPolygon rectangle;
  rectangle.outer() = {FlatPoint(min_x, min_y), FlatPoint(max_x, min_y), FlatPoint(max_x, max_y),
                       FlatPoint(min_x, max_y), FlatPoint(min_x, min_y)};
  boost::geometry::correct(rectangle);
  return rectangle;
}

PolygonList sheet_polygons(const std::vector<Patch>& patches, bool box_bends) {
  PolygonList polygons;
  for (const Patch& patch : patches) {
    for (FlatPolygon& polygon : to_sheet_polygons(patch)) {
      if (box_bends && patch.kind == PatchKind::CYLINDER) {
        polygons.push_back(bounding_rectangle(polygon));
      } else {
        polygons.push_back(std::move(polygon));
      }
    }
  }
  return polygons;
}

// Stretches no longer than this are rounding, not outline.
constexpr double kShortStretch = 1e-5;

// A stretch of a segment, measured from its start.
struct Stretch {
  double from = 0.0;
  double to = 0.0;
};

// The stretch of the piece u-v that the cutter a-b covers where it lies on the piece's line; none
// where it is short, not parallel, off the line or covers only rounding.
std::optional<Stretch> covered_stretch(const Segment2D& piece, const Segment2D& cutter) {
  const double piece_length = segment_length(piece);
  const double cutter_length = segment_length(cutter);
  if (piece_length <= kShortStretch || cutter_length <= kShortStretch) {
    return std::nullopt;
  }
  const double dx = (piece.x1 - piece.x0) / piece_length;
  const double dy = (piece.y1 - piece.y0) / piece_length;
  const double ex = (cutter.x1 - cutter.x0) / cutter_length;
  const double ey = (cutter.y1 - cutter.y0) / cutter_length;
  if (1.0 - std::abs(dx * ex + dy * ey) > 0.001) {
    return std::nullopt;
  }
  const Point2D normal_base = normalize_2d(piece.x1 - piece.x0, piece.y1 - piece.y0);
  const auto off_line = [&](double x, double y) {
    return std::abs(normal_base.y * (x - piece.x0) - normal_base.x * (y - piece.y0)) > 0.001;
  };
  if (off_line(cutter.x0, cutter.y0) || off_line(cutter.x1, cutter.y1)) {
    return std::nullopt;
  }
  const double t_a = (cutter.x0 - piece.x0) * dx + (cutter.y0 - piece.y0) * dy;
  const double t_b = (cutter.x1 - piece.x0) * dx + (cutter.y1 - piece.y0) * dy;
  const Stretch covered{std::max(std::min(t_a, t_b), 0.0), std::min(std::max(t_a, t_b), piece_length)};
  if (covered.to - covered.from <= kShortStretch) {
    return std::nullopt;
  }
  return covered;
}

// What is left of the piece u-v once the stretch lying on the cutter a-b is taken out.
std::vector<Segment2D> remains_after_cutter(const Segment2D& piece, const Segment2D& cutter) {
  const std::optional<Stretch> covered = covered_stretch(piece, cutter);
  if (!covered) {
    return {piece};
  }
  const double piece_length = segment_length(piece);
  const double dx = (piece.x1 - piece.x0) / piece_length;
  const double dy = (piece.y1 - piece.y0) / piece_length;
  std::vector<Segment2D> remains;
  if (covered->from > kShortStretch) {
    remains.push_back(
        Segment2D{piece.x0, piece.y0, piece.x0 + covered->from * dx, piece.y0 + covered->from * dy});
  }
  if (piece_length - covered->to > kShortStretch) {
    remains.push_back(
        Segment2D{piece.x0 + covered->to * dx, piece.y0 + covered->to * dy, piece.x1, piece.y1});
  }
  return remains;
}

// The stretches of the line along which the polygons' ring edges run, sorted and joined.
std::vector<Stretch> border_along(const Segment2D& line, const PolygonList& polygons) {
  std::vector<Stretch> stretches;
  const auto add_ring = [&](const FlatRing& ring) {
    for (std::size_t k = 1; k < ring.size(); ++k) {
      const Segment2D edge{ring[k - 1].x(), ring[k - 1].y(), ring[k].x(), ring[k].y()};
      if (const std::optional<Stretch> covered = covered_stretch(line, edge)) {
        stretches.push_back(*covered);
      }
    }
  };
  for (const FlatPolygon& polygon : polygons) {
    add_ring(polygon.outer());
    for (const FlatRing& inner : polygon.inners()) {
      add_ring(inner);
    }
  }
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
  std::vector<Stretch> joined;
  for (const Stretch& stretch : stretches) {
    if (!joined.empty() && stretch.from <= joined.back().to + kShortStretch) {
      joined.back().to = std::max(joined.back().to, stretch.to);
    } else {
      joined.push_back(stretch);
    }
  }
  return joined;
}

std::vector<Stretch> intersect(const std::vector<Stretch>& a, const std::vector<Stretch>& b) {
  std::vector<Stretch> common;
  for (const Stretch& x : a) {
    for (const Stretch& y : b) {
      const Stretch both{std::max(x.from, y.from), std::min(x.to, y.to)};
      if (both.to - both.from > kShortStretch) {
        common.push_back(both);
      }
    }
  }
  return common;
}

struct SheetUnion {
  FlatMultiPolygon merged;
  // The sum of the input polygons' areas.
  double total_area = 0.0;
};

SheetUnion unite(const PolygonList& laid_out) {
  const PolygonList polygons = welded_polygons(laid_out);
  // The first polygon enters the running union unchanged, without a union of its own.
  SheetUnion united{FlatMultiPolygon{polygons.front()}, std::abs(boost::geometry::area(polygons.front()))};
  for (std::size_t i = 1; i < polygons.size(); ++i) {
    united.total_area += std::abs(boost::geometry::area(polygons[i]));
    FlatMultiPolygon next;
    boost::geometry::union_(polygons[i], united.merged, next);
    united.merged = std::move(next);
  }
  return united;
}

// More area than rounding went missing in the union: some input polygons lie over others.
bool lost_area(const SheetUnion& united) {
  double merged_area = 0.0;
  for (const FlatPolygon& polygon : united.merged) {
    merged_area += std::abs(boost::geometry::area(polygon));
  }
  return united.total_area - merged_area > std::max(1e-4 * united.total_area, 0.01);
}

std::vector<Segment2D> union_edges(const FlatMultiPolygon& merged) {
  std::vector<Segment2D> outline;
  for (const FlatPolygon& polygon : merged) {
    const std::vector<Segment2D> edges = polygon_edges(polygon);
    outline.insert(outline.end(), edges.begin(), edges.end());
  }
  return outline;
}

}  // namespace

std::vector<Segment2D> outline_segments(const PolygonList& polygons, bool overlap_fallback) {
  if (polygons.empty()) {
    return {};
  }
  const SheetUnion united = unite(polygons);
  // Heavily overlapping input defeats the union; fall back to cancelling shared edges.
  if (overlap_fallback && lost_area(united)) {
    return odd_edges(polygons);
  }
  return union_edges(united.merged);
}

std::vector<Segment2D> open_cut_segments(const std::vector<Patch>& patches) {
  return outline_segments(sheet_polygons(patches, false), true);
}

std::vector<Segment2D> closed_cut_segments(const std::vector<Patch>& patches) {
  const PolygonList unrolled = sheet_polygons(patches, false);
  if (!unrolled.empty()) {
    const SheetUnion united = unite(unrolled);
    // A ring cut open lies flat as one piece; more pieces, or lost area, mean that the bends did
    // not meet their walls or lay over them, and their boxes are taken as before.
    if (united.merged.size() == 1 && !lost_area(united)) {
      return union_edges(united.merged);
    }
  }
  return outline_segments(sheet_polygons(patches, true), false);
}

std::vector<Segment2D> subtract_collinear_overlaps(const std::vector<Segment2D>& segments,
                                                   const std::vector<Segment2D>& cutters) {
  if (cutters.empty()) {
    return segments;
  }
  std::map<SegmentKey, Segment2D> kept;
  for (const Segment2D& segment : segments) {
    std::vector<Segment2D> pieces{segment};
    for (const Segment2D& cutter : cutters) {
      if (pieces.empty()) {
        break;
      }
      std::vector<Segment2D> next;
      for (const Segment2D& piece : pieces) {
        const std::vector<Segment2D> remains = remains_after_cutter(piece, cutter);
        next.insert(next.end(), remains.begin(), remains.end());
      }
      pieces = std::move(next);
    }
    for (const Segment2D& piece : pieces) {
      if (segment_length(piece) > 1e-6) {
        kept.emplace(make_segment_key(piece), piece);
      }
    }
  }
  return key_ordered(kept);
}

std::vector<Segment2D> collect_patch_segments(const std::vector<Patch>& patches) {
  std::map<SegmentKey, Segment2D> by_key;
  for (const Patch& patch : patches) {
    for (const Segment2D& segment : patch.segments) {
      const Point2D start = apply_transform(patch.transform, Point2D{segment.x0, segment.y0});
      const Point2D end = apply_transform(patch.transform, Point2D{segment.x1, segment.y1});
      const Segment2D mapped{start.x, start.y, end.x, end.y};
      if (segment_length(mapped) > 1e-6) {
        by_key.insert_or_assign(make_segment_key(mapped), mapped);
      }
    }
  }
  return key_ordered(by_key);
}

std::vector<Segment2D> shared_border(const Segment2D& line, const PolygonList& first,
                                     const PolygonList& second) {
  const double length = segment_length(line);
  if (length <= kShortStretch) {
    return {line};
  }
  const std::vector<Stretch> shared = intersect(border_along(line, first), border_along(line, second));
  if (shared.size() == 1 && shared.front().from <= kShortStretch &&
      shared.front().to >= length - kShortStretch) {
    return {line};
  }
  const Point2D start{line.x0, line.y0};
  const Point2D direction{(line.x1 - line.x0) / length, (line.y1 - line.y0) / length};
  std::vector<Segment2D> pieces;
  for (const Stretch& stretch : shared) {
    if (stretch.to - stretch.from > kShortStretch) {
      pieces.push_back({start.x + stretch.from * direction.x, start.y + stretch.from * direction.y,
                        start.x + stretch.to * direction.x, start.y + stretch.to * direction.y});
    }
  }
  return pieces;
}

}  // namespace plivorant::unfold
