#include "plivorant/unfold/detail/outline_volume.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include <BRepAdaptor_Surface.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <gp_Cone.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/countersinks.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

using GridPoint = std::pair<std::int64_t, std::int64_t>;

struct Loop {
  std::vector<Point2D> points;
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};

std::optional<std::vector<Loop>> join_loops(const std::vector<Segment2D>& cut);
double shoelace(const std::vector<Point2D>& points);
bool encloses(const Loop& loop, const Point2D& point);
std::optional<double> removed_beside(const FaceRecord& face, const Patch& patch, double thickness);

}  // namespace

std::optional<double> enclosed_outline_area(const std::vector<Segment2D>& cut) {
  const std::optional<std::vector<Loop>> loops = join_loops(cut);
  if (!loops) {
    return std::nullopt;
  }
  double area = 0.0;
  for (std::size_t k = 0; k < loops->size(); ++k) {
    const std::vector<Point2D>& points = (*loops)[k].points;
    // The middle of a side lies on no other loop where loops only touch at corners.
    const Point2D probe{0.5 * (points[0].x + points[1].x), 0.5 * (points[0].y + points[1].y)};
    int depth = 0;
    for (std::size_t other = 0; other < loops->size(); ++other) {
      depth += other != k && encloses((*loops)[other], probe) ? 1 : 0;
    }
    area += (depth % 2 == 0 ? 1.0 : -1.0) * std::abs(shoelace(points));
  }
  return area;
}

double machined_volume(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces,
                       double thickness) {
  double removed = 0.0;
  for (const FaceRecord& face : faces) {
    for (const Patch& patch : patches) {
      if (patch.kind != PatchKind::PLANE) {
        continue;
      }
      if (const std::optional<double> volume = removed_beside(face, patch, thickness)) {
        removed += *volume;
        break;
      }
    }
  }
  return removed;
}

bool outline_holds_volume(const std::vector<Segment2D>& cut, double thickness, double volume,
                          double machined) {
  if (!(volume > 0.0)) {
    return true;
  }
  const std::optional<double> area = enclosed_outline_area(cut);
  if (!area) {
    return false;
  }
  return std::abs(*area * thickness - machined - volume) <= kSheetVolumeTolerance * volume;
}

namespace {

GridPoint grid_point(double x, double y) {
  const SegmentKey key = make_segment_key({x, y, x, y});
  return {key.ax, key.ay};
}

// Lines joined end to end on the segment-key grid; none when a line end is met by no other line.
std::optional<std::vector<Loop>> join_loops(const std::vector<Segment2D>& cut) {
  std::map<GridPoint, std::vector<std::size_t>> at;
  for (std::size_t k = 0; k < cut.size(); ++k) {
    at[grid_point(cut[k].x0, cut[k].y0)].push_back(k);
    at[grid_point(cut[k].x1, cut[k].y1)].push_back(k);
  }
  std::vector<bool> used(cut.size(), false);
  std::vector<Loop> loops;
  for (std::size_t first = 0; first < cut.size(); ++first) {
    if (used[first]) {
      continue;
    }
    used[first] = true;
    Loop loop;
    loop.points.push_back({cut[first].x0, cut[first].y0});
    const GridPoint start = grid_point(cut[first].x0, cut[first].y0);
    Point2D tip{cut[first].x1, cut[first].y1};
    while (grid_point(tip.x, tip.y) != start) {
      loop.points.push_back(tip);
      const std::vector<std::size_t>& next = at.at(grid_point(tip.x, tip.y));
      const auto free = std::ranges::find_if(next, [&](std::size_t k) { return !used[k]; });
      if (free == next.end()) {
        return std::nullopt;
      }
      used[*free] = true;
      const Segment2D& line = cut[*free];
      const bool forward = grid_point(line.x0, line.y0) == grid_point(tip.x, tip.y);
      tip = forward ? Point2D{line.x1, line.y1} : Point2D{line.x0, line.y0};
    }
    if (loop.points.size() < 3) {
      continue;
    }
    const auto [min_x, max_x] = std::ranges::minmax(loop.points, {}, &Point2D::x);
    const auto [min_y, max_y] = std::ranges::minmax(loop.points, {}, &Point2D::y);
    loop.min_x = min_x.x;
    loop.max_x = max_x.x;
    loop.min_y = min_y.y;
    loop.max_y = max_y.y;
    loops.push_back(std::move(loop));
  }
  return loops;
}

double shoelace(const std::vector<Point2D>& points) {
  // Measured from a point on the loop, the terms stay of the loop's size.
  const Point2D& origin = points.front();
  double twice = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point2D& a = points[i];
    const Point2D& b = points[(i + 1) % points.size()];
    twice += (a.x - origin.x) * (b.y - origin.y) - (b.x - origin.x) * (a.y - origin.y);
  }
  return 0.5 * twice;
}

bool encloses(const Loop& loop, const Point2D& point) {
  if (point.x < loop.min_x || point.x > loop.max_x || point.y < loop.min_y || point.y > loop.max_y) {
    return false;
  }
  bool inside = false;
  for (std::size_t i = 0, j = loop.points.size() - 1; i < loop.points.size(); j = i++) {
    const Point2D& a = loop.points[i];
    const Point2D& b = loop.points[j];
    if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// What a machined face takes from the patch's prism, between itself and the side it opens on: by
// the divergence theorem of the height above the mid plane, the face's share of the flux, over its
// area A with constant normal component c = |N.n| toward side s and centroid height z, is
// c A (t/2 - s z). Cones about the patch normal (countersinks, chamfered holes, drill points),
// counterbore floors and edge chamfers qualify; none for other faces or other patches.
std::optional<double> removed_beside(const FaceRecord& face, const Patch& patch, double thickness) {
  const gp_Dir& normal = patch.mid_plane.Axis().Direction();
  const double height = gp_Vec(patch.mid_plane.Location(), face.centroid).Dot(gp_Vec(normal));
  if (std::abs(height) > 0.5 * thickness + 1e-6) {
    return std::nullopt;
  }
  double across = 0.0;
  double side = 0.0;
  if (face.kind == static_cast<int>(GeomAbs_Cone)) {
    const gp_Cone cone = BRepAdaptor_Surface(face.face).Cone();
    const double axial = cone.Axis().Direction().Dot(normal);
    if (std::abs(axial) < 0.999) {
      return std::nullopt;
    }
    // A cone opens on the side it widens toward.
    across = std::abs(std::sin(cone.SemiAngle()));
    side = (axial > 0.0) == (cone.SemiAngle() > 0.0) ? 1.0 : -1.0;
  } else if (face.kind == static_cast<int>(GeomAbs_Plane)) {
    const bool chamfer = std::ranges::any_of(patch.slanted_sides, [&](const SlantedSide& slanted) {
      return slanted.chamfer &&
             slanted.chamfer->Axis().Direction().IsParallel(face.plane.Axis().Direction(), 1e-6) &&
             slanted.chamfer->Distance(face.centroid) < 1e-6;
    });
    if (!chamfer && !is_counterbore_floor(face, normal)) {
      return std::nullopt;
    }
    const double outward = outward_normal(face).Dot(normal);
    across = std::abs(outward);
    side = outward > 0.0 ? 1.0 : -1.0;
  } else {
    return std::nullopt;
  }
  return across * face.area * (0.5 * thickness - side * height);
}

}  // namespace
}  // namespace plivorant::unfold
