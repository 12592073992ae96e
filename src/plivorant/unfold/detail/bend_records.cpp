#include "plivorant/unfold/detail/bend_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <queue>
#include <string>
#include <utility>

#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kTolerance = 1e-6;

// The largest flat of the part, against which the up or down of every bend is judged.
struct SignRoot {
  gp_Dir normal;
  gp_Pnt centroid;
  std::map<int, int> depths;
};

std::optional<SignRoot> find_sign_root(const std::vector<Patch>& patches);
std::optional<double> bend_sign(const std::vector<Patch>& patches, const Patch& bend, const SignRoot& root);
std::pair<Segment2D, Segment2D> sheet_seam_lines(const Patch& bend);
Segment2D bend_line(const Segment2D& seam_line_0, const Segment2D& seam_line_1);

Point2D start_of(const Segment2D& line) { return {line.x0, line.y0}; }
Point2D end_of(const Segment2D& line) { return {line.x1, line.y1}; }
Point2D vector_of(const Segment2D& line) { return {line.x1 - line.x0, line.y1 - line.y0}; }
Segment2D segment(const Point2D& start, const Point2D& end) { return {start.x, start.y, end.x, end.y}; }

}  // namespace

std::vector<step::BendInfo> build_bend_infos(const std::vector<Patch>& patches) {
  const std::optional<SignRoot> root = find_sign_root(patches);
  // Bends whose lines coincide on the key grid are one bend; the later record wins.
  std::map<SegmentKey, step::BendInfo> by_line;
  for (const Patch& patch : patches) {
    if (patch.kind != PatchKind::CYLINDER || patch.seams.size() != 2 || !patch.placed) {
      continue;
    }
    const std::optional<double> sign = root ? bend_sign(patches, patch, *root) : std::nullopt;
    const auto [seam_line_0, seam_line_1] = sheet_seam_lines(patch);
    const Segment2D line = bend_line(seam_line_0, seam_line_1);
    by_line.insert_or_assign(make_segment_key(line), make_bend_info(patch, line, seam_line_0, seam_line_1,
                                                                    sign.has_value(), sign.value_or(0.0)));
  }
  std::vector<step::BendInfo> bends;
  bends.reserve(by_line.size());
  for (auto& [key, bend] : by_line) {
    bend.bend_id = "bend_" + std::to_string(bends.size() + 1);
    bends.push_back(std::move(bend));
  }
  return bends;
}

step::BendInfo make_bend_info(const Patch& patch, const Segment2D& line, const Segment2D& seam_line_0,
                              const Segment2D& seam_line_1, bool has_sign, double sign) {
  const double radius = patch.unroll_radius;
  double angle = 0.0;
  if (radius > 1e-9) {
    const auto mean_arc = [](const Seam& seam) { return (seam.start_2d.y + seam.end_2d.y) / 2.0; };
    double turn = mean_arc(patch.seams[1]) / radius - mean_arc(patch.seams[0]) / radius;
    while (turn <= -std::numbers::pi) {
      turn += 2.0 * std::numbers::pi;
    }
    while (turn > std::numbers::pi) {
      turn -= 2.0 * std::numbers::pi;
    }
    angle = turn * 180.0 / std::numbers::pi;
  }

  step::BendInfo bend;
  bend.angle_degrees = std::abs(angle);
  if (has_sign && std::abs(sign) > kTolerance) {
    bend.signed_angle_degrees = sign >= 0.0 ? -std::abs(angle) : std::abs(angle);
  } else {
    // Without a 3-D verdict: which side of the bend line the second seam lies on.
    const Point2D l0 = start_of(line);
    const Point2D along = vector_of(line);
    const Point2D mid_0 = midpoint(start_of(seam_line_0), end_of(seam_line_0));
    const Point2D mid_1 = midpoint(start_of(seam_line_1), end_of(seam_line_1));
    const double g = cross(along, minus(mid_1, l0)) - cross(along, minus(mid_0, l0));
    bend.signed_angle_degrees = g < -kTolerance ? angle : -angle;
  }
  if (std::abs(bend.signed_angle_degrees) <= kTolerance) {
    bend.direction = step::BendDirection::UNKNOWN;
  } else {
    bend.direction = bend.signed_angle_degrees > 0.0 ? step::BendDirection::UP : step::BendDirection::DOWN;
  }
  bend.start = start_of(line);
  bend.end = end_of(line);
  if (radius > 0.0) {
    bend.radius = radius;
    const double inside = radius - patch.thickness / 2.0;
    bend.inside_radius = inside > 0.0 ? inside : 0.0;
  }
  return bend;
}

namespace {

gp_Pnt centroid_3d(const Patch& patch) {
  return plane_point(patch.frame_origin, patch.frame_x, patch.frame_y, patch.centroid.x, patch.centroid.y);
}

std::optional<SignRoot> find_sign_root(const std::vector<Patch>& patches) {
  const Patch* root = nullptr;
  for (const Patch& patch : patches) {
    if (patch.kind == PatchKind::PLANE && (root == nullptr || patch.area > root->area)) {
      root = &patch;
    }
  }
  if (root == nullptr) {
    return std::nullopt;
  }
  std::map<int, std::vector<int>> neighbours;
  for (const Patch& patch : patches) {
    for (const Seam& seam : patch.seams) {
      neighbours[patch.id].push_back(seam.to);
    }
  }
  SignRoot sign_root{root->mid_plane.Axis().Direction(), centroid_3d(*root), {{root->id, 0}}};
  std::queue<int> queue;
  queue.push(root->id);
  while (!queue.empty()) {
    const int id = queue.front();
    queue.pop();
    const int depth = sign_root.depths.at(id);
    for (const int neighbour : neighbours[id]) {
      if (sign_root.depths.emplace(neighbour, depth + 1).second) {
        queue.push(neighbour);
      }
    }
  }
  return sign_root;
}

int depth_of(const SignRoot& root, int id) {
  const auto found = root.depths.find(id);
  return found == root.depths.end() ? std::numeric_limits<int>::max() : found->second;
}

// +1 when the flat farther from the root lies on the positive side of the nearer flat's plane.
std::optional<double> bend_sign(const std::vector<Patch>& patches, const Patch& bend, const SignRoot& root) {
  std::vector<const Patch*> flats;
  for (const Seam& seam : bend.seams) {
    const auto neighbour = std::ranges::find(patches, seam.to, &Patch::id);
    if (neighbour != patches.end() && neighbour->kind == PatchKind::PLANE) {
      flats.push_back(&*neighbour);
    }
  }
  if (flats.size() != 2) {
    return std::nullopt;
  }
  const Patch* first = flats[0];
  const Patch* other = flats[1];
  const int first_depth = depth_of(root, first->id);
  const int other_depth = depth_of(root, other->id);
  if (first_depth != other_depth) {
    if (other_depth < first_depth) {
      std::swap(first, other);
    }
  } else {
    const auto off_root = [&](const Patch& flat) {
      return std::abs(gp_Vec(root.centroid, centroid_3d(flat)).Dot(gp_Vec(root.normal)));
    };
    const double first_off = off_root(*first);
    const double other_off = off_root(*other);
    if (std::abs(first_off - other_off) <= kTolerance) {
      return std::nullopt;
    }
    if (other_off < first_off) {
      std::swap(first, other);
    }
  }
  const gp_Vec between(centroid_3d(*first), centroid_3d(*other));
  double s = gp_Vec(first->mid_plane.Axis().Direction()).Dot(between);
  if (std::abs(s) <= kTolerance) {
    s = gp_Vec(root.normal).Dot(between);
  }
  if (std::abs(s) <= kTolerance) {
    return std::nullopt;
  }
  return s >= 0.0 ? 1.0 : -1.0;
}

// Both seam lines in the sheet, the second turned to start beside the first one's start.
std::pair<Segment2D, Segment2D> sheet_seam_lines(const Patch& bend) {
  const Point2D s0 = apply_transform(bend.transform, bend.seams[0].start_2d);
  const Point2D e0 = apply_transform(bend.transform, bend.seams[0].end_2d);
  const Point2D s1 = apply_transform(bend.transform, bend.seams[1].start_2d);
  const Point2D e1 = apply_transform(bend.transform, bend.seams[1].end_2d);
  const double straight = distance(s0, s1) + distance(e0, e1);
  const double crossed = distance(s0, e1) + distance(e0, s1);
  return {segment(s0, e0), straight > crossed ? segment(e1, s1) : segment(s1, e1)};
}

// Midway between the seam lines, clipped to the stretch where both overlap along the longer one.
Segment2D bend_line(const Segment2D& seam_line_0, const Segment2D& seam_line_1) {
  const Point2D origin = start_of(seam_line_0);
  const Point2D n = length(vector_of(seam_line_0)) >= length(vector_of(seam_line_1))
                        ? unit(vector_of(seam_line_0))
                        : unit(vector_of(seam_line_1));
  const auto extent = [&](const Segment2D& line) {
    return std::minmax({dot(minus(start_of(line), origin), n), dot(minus(end_of(line), origin), n)});
  };
  const auto [lo_0, hi_0] = extent(seam_line_0);
  const auto [lo_1, hi_1] = extent(seam_line_1);
  const double common_lo = std::max(lo_0, lo_1);
  const double common_hi = std::min(hi_0, hi_1);
  if (common_hi - common_lo > kTolerance) {
    const auto middle_at = [&](double offset) {
      return midpoint(point_on_line_at_offset(origin, n, seam_line_0, offset),
                      point_on_line_at_offset(origin, n, seam_line_1, offset));
    };
    return segment(middle_at(common_lo), middle_at(common_hi));
  }
  return segment(midpoint(start_of(seam_line_0), start_of(seam_line_1)),
                 midpoint(end_of(seam_line_0), end_of(seam_line_1)));
}

}  // namespace
}  // namespace plivorant::unfold
