#include "plivorant/unfold/detail/flat_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <queue>
#include <ranges>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/sheet_overlap.hpp"
#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kTolerance = 1e-6;
// Large enough that a mode reversing the child's order along the seam loses to any plausible misfit.
constexpr double kSidePenalty = 1e6;

constexpr char kLayoutFailure[] =
    "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. "
    "The native unfold kernel could not resolve a continuous bend graph for this component.";

int side_of(double signed_measure) { return signed_measure >= 0.0 ? 1 : -1; }

// The map followed by the reflection about the line through d and c.
Transform2D mirrored_across(const Transform2D& x, const Point2D& d, const Point2D& c) {
  const Point2D w = unit(minus(c, d));
  const double f00 = 2.0 * w.x * w.x - 1.0;
  const double f01 = 2.0 * w.x * w.y;
  const double f11 = 2.0 * w.y * w.y - 1.0;
  const Point2D shift{x.tx - d.x, x.ty - d.y};
  return Transform2D{f00 * shift.x + f01 * shift.y + d.x, f01 * shift.x + f11 * shift.y + d.y,
                     f00 * x.a00 + f01 * x.a10,           f00 * x.a01 + f01 * x.a11,
                     f01 * x.a00 + f11 * x.a10,           f01 * x.a01 + f11 * x.a11};
}

bool lies_over(const SheetOutline& outline, const std::map<int, SheetOutline>& laid) {
  return std::ranges::any_of(laid | std::views::values,
                             [&](const SheetOutline& other) { return outlines_overlap(outline, other); });
}

SeamPlacement measure_placement(const std::vector<Patch>& patches,
                                const std::map<int, std::size_t>& positions, const Patch& parent,
                                const PolygonList& parent_sheet, const Seam& parent_seam, const Patch& child,
                                const Seam& child_seam);

}  // namespace

void layout_patches(std::vector<Patch>& patches) {
  if (patches.empty()) {
    return;
  }
  Patch& root = patches[layout_root_position(patches)];
  root.placed = true;
  root.transform.tx = 0.0;
  root.transform.ty = 0.0;

  std::map<int, std::size_t> positions;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    positions.emplace(patches[i].id, i);
  }
  // The sheet outlines of the placed patches: no patch placed later may lie over them, and the side
  // rule reads the parent's from here.
  std::map<int, SheetOutline> laid;
  laid.emplace(root.id, sheet_outline(to_sheet_polygons(root)));
  std::queue<int> queue;
  queue.push(root.id);
  while (!queue.empty()) {
    const Patch& parent = patches[positions.at(queue.front())];
    queue.pop();
    for (const Seam& seam : parent.seams) {
      Patch& child = patches[positions.at(seam.to)];
      if (child.placed) {
        continue;
      }
      const auto child_seam = std::ranges::find(child.seams, parent.id, &Seam::to);
      if (child_seam == child.seams.end()) {
        continue;
      }
      const SeamPlacement placement = measure_placement(
          patches, positions, parent, laid.at(parent.id).polygons, seam, child, *child_seam);
      const PlacementCandidate forward = bend_placement_candidate(placement, 0);
      const PlacementCandidate backward = bend_placement_candidate(placement, 1);
      const PlacementCandidate& taken = backward.cost < forward.cost ? backward : forward;
      child.transform = taken.transform;
      SheetOutline outline = sheet_outline(to_sheet_polygons(child));
      if (lies_over(outline, laid)) {
        // The side rule reads the parent's bulk, which lies across the window from the edge that a
        // tab is bent out of; the other side of the seam is then the child's.
        child.transform = mirrored_across(taken.transform, placement.parent_start, placement.parent_end);
        outline = sheet_outline(to_sheet_polygons(child));
        if (lies_over(outline, laid)) {
          throw std::runtime_error(kLayoutFailure);
        }
      }
      child.placed = taken.valid;
      laid.emplace(child.id, std::move(outline));
      queue.push(child.id);
    }
  }
  if (!std::ranges::all_of(patches, &Patch::placed)) {
    throw std::runtime_error(kLayoutFailure);
  }
}

std::size_t layout_root_position(const std::vector<Patch>& patches) {
  std::map<int, std::size_t> seam_counts;
  for (const Patch& patch : patches) {
    seam_counts[patch.id] = patch.seams.size();
  }
  const auto count_is = [](std::size_t n) { return [n](const auto& entry) { return entry.second == n; }; };
  // A strip of bends is rooted at one of its two ends.
  const bool strip =
      std::ranges::all_of(seam_counts,
                          [](const auto& entry) { return entry.second == 1 || entry.second == 2; }) &&
      std::ranges::count_if(seam_counts, count_is(1)) == 2 &&
      std::ranges::any_of(patches, [](const Patch& patch) { return patch.kind == PatchKind::CYLINDER; });
  // Lexicographic and strict, so ties keep the earlier patch.
  const auto rank = [&](const Patch& patch) {
    return std::tuple(strip && seam_counts.at(patch.id) == 1, patch.kind == PatchKind::PLANE, patch.area);
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < patches.size(); ++i) {
    if (rank(patches[i]) > rank(patches[best])) {
      best = i;
    }
  }
  return best;
}

std::pair<Point2D, Point2D> seam_ends_2d(const Patch& patch, const Seam& seam) {
  if (patch.kind == PatchKind::CYLINDER) {
    return {seam.start_2d, seam.end_2d};
  }
  return {patch_local_2d(patch, seam.start), patch_local_2d(patch, seam.end)};
}

PlacementCandidate bend_placement_candidate(const SeamPlacement& placement, int mode) {
  const Point2D& d = placement.parent_start;
  const Point2D& c = placement.parent_end;
  const Point2D& t = placement.parent_direction;
  const Point2D& s = placement.child_start;
  const Point2D& e = placement.child_end;
  const Point2D seam = minus(c, d);

  const Point2D along = mode == 0 ? unit(minus(e, s)) : unit(minus(s, e));
  const double cosine = dot(along, t);
  const double sine = cross(along, t);
  Transform2D x{0.0, 0.0, cosine, -sine, sine, cosine};
  const Point2D child_mid = midpoint(s, e);
  const Point2D parent_mid = midpoint(d, c);
  x.tx = parent_mid.x - (x.a00 * child_mid.x + x.a01 * child_mid.y);
  x.ty = parent_mid.y - (x.a10 * child_mid.x + x.a11 * child_mid.y);

  const double j =
      cross(seam, minus(apply_transform(x, placement.probe.value_or(placement.child_centroid)), d));
  bool mirror = false;
  if (placement.expected_side) {
    mirror = std::abs(j) > kTolerance && side_of(j) != *placement.expected_side;
  } else {
    const double k = cross(seam, minus(placement.parent_centroid, d));
    mirror = std::abs(k) > kTolerance && std::abs(j) > kTolerance && j * k > 0.0;
  }
  if (mirror) {
    x = mirrored_across(x, d, c);
  }

  const Point2D mapped_start = apply_transform(x, s);
  const Point2D mapped_end = apply_transform(x, e);
  double cost = mode == 0 ? distance(mapped_end, c) + distance(mapped_start, d)
                          : distance(mapped_start, c) + distance(mapped_end, d);
  if (placement.reference_vertex) {
    const double off = dot(minus(apply_transform(x, placement.reference_vertex->point), parent_mid), t);
    if (std::abs(off) > kTolerance && side_of(off) != placement.reference_vertex->sign) {
      cost += kSidePenalty;
    }
  }
  return PlacementCandidate{true, x, cost};
}

namespace {

struct AlongSeamPoint {
  Point2D point;
  double offset = 0.0;
  double distance = 0.0;
};

// The point farthest along the seam from its midpoint; near ties go to the point farther off the seam line.
std::optional<AlongSeamPoint> farthest_along_seam(const std::vector<Point2D>& points, const Point2D& a0,
                                                  const Point2D& a1) {
  const Point2D d = minus(a1, a0);
  const Point2D u = unit(d);
  const Point2D m = midpoint(a0, a1);
  std::optional<AlongSeamPoint> best;
  for (const Point2D& point : points) {
    const double offset = dot(minus(point, m), u);
    if (std::abs(offset) <= kTolerance) {
      continue;
    }
    const double distance = std::abs(cross(d, minus(point, a0)));
    if (!best || std::abs(offset) > std::abs(best->offset) + kTolerance ||
        (std::abs(std::abs(offset) - std::abs(best->offset)) <= kTolerance &&
         distance > best->distance + kTolerance)) {
      best = AlongSeamPoint{point, offset, distance};
    }
  }
  return best;
}

std::vector<Point2D> sampled_face_edges(const Patch& patch) {
  std::vector<Point2D> points;
  for (TopExp_Explorer explorer(patch.reference_face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    for (const gp_Pnt& sample : sample_edge_points(TopoDS::Edge(explorer.Current()))) {
      points.push_back(patch_local_2d(patch, sample));
    }
  }
  return points;
}

std::optional<ReferenceVertex> reference_vertex(const Patch& child, const Seam& child_seam) {
  const Point2D a0 = patch_local_2d(child, child_seam.start);
  const Point2D a1 = patch_local_2d(child, child_seam.end);
  if (distance(a1, a0) <= kTolerance) {
    return std::nullopt;
  }
  std::optional<AlongSeamPoint> best = farthest_along_seam(collect_patch_vertices(child), a0, a1);
  if (!best) {
    best = farthest_along_seam(sampled_face_edges(child), a0, a1);
  }
  if (!best) {
    return std::nullopt;
  }
  return ReferenceVertex{best->point, best->offset > 0.0 ? 1 : -1};
}

// Side of the parent seam line on which the parent's outline point farthest from it lies.
std::optional<int> farthest_outline_side(const PolygonList& parent_sheet, const Point2D& d,
                                         const Point2D& c) {
  const Point2D seam = minus(c, d);
  if (length(seam) <= kTolerance) {
    return std::nullopt;
  }
  double best_magnitude = 0.0;
  std::optional<int> side;
  const auto consider = [&](const FlatRing& ring) {
    for (const FlatPoint& point : ring) {
      const double measure = cross(seam, minus(Point2D{point.x(), point.y()}, d));
      if (std::abs(measure) > best_magnitude + kTolerance) {
        best_magnitude = std::abs(measure);
        side = side_of(measure);
      }
    }
  };
  for (const FlatPolygon& polygon : parent_sheet) {
    consider(polygon.outer());
    for (const FlatRing& inner : polygon.inners()) {
      consider(inner);
    }
  }
  return side;
}

SeamPlacement measure_placement(const std::vector<Patch>& patches,
                                const std::map<int, std::size_t>& positions, const Patch& parent,
                                const PolygonList& parent_sheet, const Seam& parent_seam, const Patch& child,
                                const Seam& child_seam) {
  SeamPlacement placement;
  const auto [parent_start, parent_end] = seam_ends_2d(parent, parent_seam);
  placement.parent_start = apply_transform(parent.transform, parent_start);
  placement.parent_end = apply_transform(parent.transform, parent_end);
  placement.parent_direction = unit(minus(placement.parent_end, placement.parent_start));
  std::tie(placement.child_start, placement.child_end) = seam_ends_2d(child, child_seam);
  placement.parent_centroid = apply_transform(parent.transform, parent.centroid);
  placement.child_centroid = child.centroid;
  placement.reference_vertex = reference_vertex(child, child_seam);

  const Point2D& d = placement.parent_start;
  const Point2D& c = placement.parent_end;
  if (const std::optional<int> far_side = farthest_outline_side(parent_sheet, d, c)) {
    // The child goes to the other side of the seam than the bulk of its parent.
    placement.expected_side = -*far_side;
    placement.probe = farthest_point_from_line(child, placement.child_start, placement.child_end);
  } else if (parent.kind == PatchKind::CYLINDER && child.kind == PatchKind::PLANE) {
    // Without a usable parent outline a bend keeps the child off the side of its other flat.
    const auto other =
        std::ranges::find_if(parent.seams, [&](const Seam& seam) { return seam.to != child.id; });
    if (other != parent.seams.end()) {
      const Patch& across = patches[positions.at(other->to)];
      if (across.kind == PatchKind::PLANE && across.placed) {
        const double g = cross(minus(c, d), minus(apply_transform(across.transform, across.centroid), d));
        if (std::abs(g) > kTolerance) {
          placement.expected_side = -side_of(g);
        }
      }
    }
    placement.probe = farthest_point_from_line(child, placement.child_start, placement.child_end);
  }
  return placement;
}

}  // namespace
}  // namespace plivorant::unfold
