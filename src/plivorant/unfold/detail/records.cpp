#include "plivorant/unfold/detail/records.hpp"

#include <cmath>
#include <utility>

namespace plivorant::unfold {
namespace {

// Keys live on a 1e-5 grid; llround rounds halfway cases away from zero.
std::int64_t quantise(double value) { return std::llround(value * 100000.0); }

}  // namespace

SegmentKey make_segment_key(const Segment2D& segment) {
  std::pair a{quantise(segment.x0), quantise(segment.y0)};
  std::pair b{quantise(segment.x1), quantise(segment.y1)};
  if (b < a) {
    std::swap(a, b);
  }
  return SegmentKey{a.first, a.second, b.first, b.second};
}

gp_Pnt plane_point(const gp_Pnt& origin, const gp_Dir& x, const gp_Dir& y, double u, double v) {
  return gp_Pnt(origin.XYZ() + u * x.XYZ() + v * y.XYZ());
}

Point2D normalize_2d(double x, double y) {
  const double length = std::hypot(x, y);
  if (length <= 1e-9) {
    return Point2D{1.0, 0.0};
  }
  return Point2D{x / length, y / length};
}

Point2D point_on_line_at_offset(const Point2D& point, const Point2D& direction, const Segment2D& line,
                                double offset) {
  const Point2D along = normalize_2d(line.x1 - line.x0, line.y1 - line.y0);
  const double start_offset = (line.x0 - point.x) * direction.x + (line.y0 - point.y) * direction.y;
  const double step = offset - start_offset;
  return Point2D{line.x0 + step * along.x, line.y0 + step * along.y};
}

std::vector<Segment2D> polyline_segments(const std::vector<Point2D>& points) {
  std::vector<Segment2D> segments;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point2D& from = points[i - 1];
    const Point2D& to = points[i];
    const Segment2D segment{from.x, from.y, to.x, to.y};
    if (segment_length(segment) > 1e-6) {
      segments.push_back(segment);
    }
  }
  return segments;
}

double segment_length(const Segment2D& segment) {
  return std::hypot(segment.x1 - segment.x0, segment.y1 - segment.y0);
}

std::vector<Segment2D> key_ordered(const std::map<SegmentKey, Segment2D>& by_key) {
  std::vector<Segment2D> segments;
  segments.reserve(by_key.size());
  for (const auto& [key, segment] : by_key) {
    segments.push_back(segment);
  }
  return segments;
}

Point2D apply_transform(const Transform2D& transform, const Point2D& point) {
  return Point2D{transform.a00 * point.x + transform.a01 * point.y + transform.tx,
                 transform.a10 * point.x + transform.a11 * point.y + transform.ty};
}

}  // namespace plivorant::unfold
