#include "plivorant/unfold/detail/bend_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <queue>
#include <string>
#include <utility>

#include <BRepAdaptor_Surface.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry 1.74's overlay.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/intersection.hpp>
#pragma GCC diagnostic pop
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>

#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/sheet_view.hpp"
#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kTolerance = 1e-6;

// The seams on one side of a bend cross it at one arc position up to rounding, while its two sides
// lie the bend angle times the radius apart. A share of the thickness.
constexpr double kSameSideArcRatio = 0.01;

// Radians by which a turn may pass a half turn and still be taken as one.
constexpr double kHalfTurnTolerance = 1e-6;

// For every patch that the root's sheet side reaches, whether its face_a lies on that side.
using SheetSides = std::map<int, bool>;

// The seams of a bend on either side of it, each side led by its first seam in seam order.
using SideSeams = std::array<std::vector<const Seam*>, 2>;

SheetSides carry_root_side(const std::vector<Patch>& patches);
std::optional<step::BendDirection> solid_direction(const Patch& bend, const SheetSides& sides);
step::BendDirection rolled_direction(const Patch& bend);
std::optional<SideSeams> seams_by_side(const Patch& bend);
std::pair<BendSide, BendSide> sheet_sides(const Patch& bend, const SideSeams& seams);
std::optional<std::pair<BendSide, BendSide>> sides_with_free_ends(const Patch& bend);
Segment2D bend_line(const Segment2D& seam_line_0, const Segment2D& seam_line_1);
Segment2D line_between_bend_ends(const Patch& bend, const Segment2D& line);

Point2D start_of(const Segment2D& line) { return {line.x0, line.y0}; }
Point2D end_of(const Segment2D& line) { return {line.x1, line.y1}; }
Point2D vector_of(const Segment2D& line) { return {line.x1 - line.x0, line.y1 - line.y0}; }
Segment2D segment(const Point2D& start, const Point2D& end) { return {start.x, start.y, end.x, end.y}; }

}  // namespace

std::vector<step::BendInfo> build_bend_infos(const std::vector<Patch>& patches) {
  const SheetSides sides = carry_root_side(patches);
  // Bends whose lines coincide on the key grid are one bend; the later record wins.
  std::map<SegmentKey, step::BendInfo> by_line;
  for (const Patch& patch : patches) {
    if (patch.kind != PatchKind::CYLINDER || !patch.placed) {
      continue;
    }
    std::optional<std::pair<BendSide, BendSide>> bend_sides;
    if (patch.seams.size() >= 2) {
      if (const std::optional<SideSeams> seams = seams_by_side(patch)) {
        bend_sides = sheet_sides(patch, *seams);
      }
    } else {
      bend_sides = sides_with_free_ends(patch);
    }
    if (!bend_sides) {
      continue;
    }
    const auto& [side_0, side_1] = *bend_sides;
    const Segment2D line = line_between_bend_ends(patch, bend_line(side_0.line, side_1.line));
    by_line.insert_or_assign(
        make_segment_key(line),
        make_bend_info(patch, side_0, side_1, line,
                       patch.seams.empty() ? rolled_direction(patch) : solid_direction(patch, sides)));
  }
  std::vector<step::BendInfo> bends;
  bends.reserve(by_line.size());
  for (auto& [key, bend] : by_line) {
    bend.bend_id = "bend_" + std::to_string(bends.size() + 1);
    bends.push_back(std::move(bend));
  }
  return bends;
}

step::BendInfo make_bend_info(const Patch& patch, const BendSide& side_0, const BendSide& side_1,
                              const Segment2D& line, std::optional<step::BendDirection> direction) {
  const double radius = patch.unroll_radius;
  double angle = 0.0;
  if (radius > 1e-9) {
    double turn = side_1.arc / radius - side_0.arc / radius;
    // A bend's arc never crosses the cut of its unrolled coordinate, so the arcs' difference is the
    // angle it turns, beyond a half turn too; only a half turn to rounding is wrapped, to read
    // positive.
    if (std::abs(turn) <= std::numbers::pi + kHalfTurnTolerance) {
      while (turn <= -std::numbers::pi) {
        turn += 2.0 * std::numbers::pi;
      }
      while (turn > std::numbers::pi) {
        turn -= 2.0 * std::numbers::pi;
      }
    }
    angle = turn * 180.0 / std::numbers::pi;
  }

  step::BendInfo bend;
  bend.angle_degrees = std::abs(angle);
  if (direction) {
    bend.signed_angle_degrees = *direction == step::BendDirection::UP ? std::abs(angle) : -std::abs(angle);
  } else {
    // Without a verdict of the solid: which side of the bend line the second side lies on.
    const Point2D l0 = start_of(line);
    const Point2D along = vector_of(line);
    const Point2D mid_0 = midpoint(start_of(side_0.line), end_of(side_0.line));
    const Point2D mid_1 = midpoint(start_of(side_1.line), end_of(side_1.line));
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

struct FaceEdges {
  TopTools_IndexedMapOfShape a;
  TopTools_IndexedMapOfShape b;
};

FaceEdges face_edges(const Patch& patch) {
  FaceEdges edges;
  TopExp::MapShapes(patch.face_a_shape, TopAbs_EDGE, edges.a);
  TopExp::MapShapes(patch.face_b_shape, TopAbs_EDGE, edges.b);
  return edges;
}

bool share_an_edge(const TopTools_IndexedMapOfShape& first, const TopTools_IndexedMapOfShape& second) {
  for (int k = 1; k <= first.Extent(); ++k) {
    if (second.Contains(first(k))) {
      return true;
    }
  }
  return false;
}

// The sheet side that the root's first face looks out of, walked from the root across the seam
// graph: where two patches meet, the faces that share edges lie on one side of the sheet. A patch
// whose faces tell no single answer from one neighbour waits for another. Stored plane axes play
// no part, so a file gives the same sides whatever axes it writes.
SheetSides carry_root_side(const std::vector<Patch>& patches) {
  const Patch* root = sheet_side_root(patches);
  if (root == nullptr) {
    return {};
  }
  std::map<int, const Patch*> by_id;
  std::map<int, FaceEdges> edges;
  for (const Patch& patch : patches) {
    if (by_id.try_emplace(patch.id, &patch).second) {
      edges.emplace(patch.id, face_edges(patch));
    }
  }
  SheetSides sides{{root->id, true}};
  std::queue<const Patch*> queue;
  queue.push(root);
  while (!queue.empty()) {
    const Patch& patch = *queue.front();
    queue.pop();
    const FaceEdges& near = edges.at(patch.id);
    const bool on_a = sides.at(patch.id);
    const TopTools_IndexedMapOfShape& near_side = on_a ? near.a : near.b;
    const TopTools_IndexedMapOfShape& near_other = on_a ? near.b : near.a;
    for (const Seam& seam : patch.seams) {
      const auto neighbour = by_id.find(seam.to);
      if (neighbour == by_id.end() || sides.contains(seam.to)) {
        continue;
      }
      const FaceEdges& far = edges.at(seam.to);
      const bool a_continues = share_an_edge(near_side, far.a) || share_an_edge(near_other, far.b);
      const bool b_continues = share_an_edge(near_side, far.b) || share_an_edge(near_other, far.a);
      if (a_continues != b_continues) {
        sides.emplace(seam.to, a_continues);
        queue.push(neighbour->second);
      }
    }
  }
  return sides;
}

// A bend folds its flanges towards the side of the sheet that its smaller cylinder lies on: UP when
// that is the root's side.
std::optional<step::BendDirection> solid_direction(const Patch& bend, const SheetSides& sides) {
  const auto found = sides.find(bend.id);
  if (found == sides.end()) {
    return std::nullopt;
  }
  const double radius_a = BRepAdaptor_Surface(bend.face_a_shape).Cylinder().Radius();
  const double radius_b = BRepAdaptor_Surface(bend.face_b_shape).Cylinder().Radius();
  if (std::abs(radius_a - radius_b) <= kTolerance) {
    return std::nullopt;
  }
  const bool side_inside = found->second ? radius_a < radius_b : radius_b < radius_a;
  return side_inside ? step::BendDirection::UP : step::BendDirection::DOWN;
}

// A strip rolled round without a flat is drawn in its own unrolled coordinates, along the axis and
// round it, which face the axis: seen from inside the roll, which folds towards the viewer, unless
// the layout mirrors it.
step::BendDirection rolled_direction(const Patch& bend) {
  const Transform2D& placement = bend.transform;
  const double handedness = placement.a00 * placement.a11 - placement.a01 * placement.a10;
  return handedness > 0.0 ? step::BendDirection::UP : step::BendDirection::DOWN;
}

double mean_arc(const Seam& seam) { return (seam.start_2d.y + seam.end_2d.y) / 2.0; }

// Two seams are the two sides of the bend. More seams (a flange cut in two beyond the bend) fall on
// the two arc positions where the sheet leaves the bend; seams at a third position make no bend.
std::optional<SideSeams> seams_by_side(const Patch& bend) {
  if (bend.seams.size() == 2) {
    return SideSeams{{{&bend.seams[0]}, {&bend.seams[1]}}};
  }
  const double tolerance = kSameSideArcRatio * bend.thickness;
  SideSeams sides;
  for (const Seam& seam : bend.seams) {
    // A bend's reference direction keeps its arc clear of the cut of its unrolled coordinate, so
    // arcs compare directly.
    if (std::abs(mean_arc(seam) - mean_arc(bend.seams.front())) <= tolerance) {
      sides[0].push_back(&seam);
    } else if (sides[1].empty() || std::abs(mean_arc(seam) - mean_arc(*sides[1].front())) <= tolerance) {
      sides[1].push_back(&seam);
    } else {
      return std::nullopt;
    }
  }
  if (sides[1].empty()) {
    return std::nullopt;
  }
  return sides;
}

// The sheet line of one side: its seam's line, or the stretch that its collinear seams span,
// running the way the first of them runs.
Segment2D sheet_side_line(const Patch& bend, const std::vector<const Seam*>& seams) {
  const Point2D start = apply_transform(bend.transform, seams.front()->start_2d);
  const Point2D end = apply_transform(bend.transform, seams.front()->end_2d);
  if (seams.size() == 1) {
    return segment(start, end);
  }
  const Point2D along = unit(minus(end, start));
  Point2D first = start;
  Point2D last = end;
  double first_offset = 0.0;
  double last_offset = dot(minus(end, start), along);
  for (const Seam* seam : seams) {
    for (const Point2D& patch_point : {seam->start_2d, seam->end_2d}) {
      const Point2D point = apply_transform(bend.transform, patch_point);
      const double offset = dot(minus(point, start), along);
      if (offset < first_offset) {
        first = point;
        first_offset = offset;
      }
      if (offset > last_offset) {
        last = point;
        last_offset = offset;
      }
    }
  }
  return segment(first, last);
}

// Both sides in the sheet, the second line turned to start beside the first one's start.
std::pair<BendSide, BendSide> sheet_sides(const Patch& bend, const SideSeams& seams) {
  const BendSide side_0{mean_arc(*seams[0].front()), sheet_side_line(bend, seams[0])};
  BendSide side_1{mean_arc(*seams[1].front()), sheet_side_line(bend, seams[1])};
  const Point2D s0 = start_of(side_0.line);
  const Point2D e0 = end_of(side_0.line);
  const Point2D s1 = start_of(side_1.line);
  const Point2D e1 = end_of(side_1.line);
  const double straight = distance(s0, s1) + distance(e0, e1);
  const double crossed = distance(s0, e1) + distance(e0, s1);
  if (straight > crossed) {
    side_1.line = segment(e1, s1);
  }
  return {side_0, side_1};
}

// A bend with a flat on one side only, or on neither, ends in free edges of the sheet: a side
// without a seam lies where its outline reaches farthest round the arc, along the axial stretch of
// the seam or of the outline.
std::optional<std::pair<BendSide, BendSide>> sides_with_free_ends(const Patch& bend) {
  double arc_low = std::numeric_limits<double>::infinity();
  double arc_high = -arc_low;
  double axial_low = arc_low;
  double axial_high = -arc_low;
  for (const FlatPolygon& polygon : patch_polygons(bend)) {
    for (const FlatPoint& point : polygon.outer()) {
      axial_low = std::min(axial_low, point.x());
      axial_high = std::max(axial_high, point.x());
      arc_low = std::min(arc_low, point.y());
      arc_high = std::max(arc_high, point.y());
    }
  }
  if (!(arc_high - arc_low > kTolerance)) {
    return std::nullopt;
  }
  const auto side_at = [&](double arc, const Point2D& start, const Point2D& end) {
    return BendSide{arc, segment(apply_transform(bend.transform, {start.x, arc}),
                                 apply_transform(bend.transform, {end.x, arc}))};
  };
  if (bend.seams.empty()) {
    const Point2D start{axial_low, 0.0};
    const Point2D end{axial_high, 0.0};
    return std::pair{side_at(arc_low, start, end), side_at(arc_high, start, end)};
  }
  const Seam& seam = bend.seams.front();
  const double arc = mean_arc(seam);
  const double free_arc = arc_high - arc > arc - arc_low ? arc_high : arc_low;
  if (std::abs(free_arc - arc) <= kTolerance) {
    return std::nullopt;
  }
  const BendSide seam_side{arc, segment(apply_transform(bend.transform, seam.start_2d),
                                        apply_transform(bend.transform, seam.end_2d))};
  return std::pair{seam_side, side_at(free_arc, seam.start_2d, seam.end_2d)};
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

// A bend end cut on a slant is outlined on the mid surface, where it bulges in or out between the
// seam lines: the bend's line keeps its course and runs from that end of the bend's outline to the
// other. Bends without such an end keep the line between their seams' ends.
Segment2D line_between_bend_ends(const Patch& bend, const Segment2D& line) {
  using FlatLine = boost::geometry::model::linestring<FlatPoint>;
  const double length = segment_length(line);
  if (bend.slanted_sides.empty() || length <= kTolerance) {
    return line;
  }
  const Point2D start = start_of(line);
  const Point2D along = unit(vector_of(line));
  const auto at = [&](double offset) {
    return Point2D{start.x + offset * along.x, start.y + offset * along.y};
  };
  // Past both ends by the line's own length: far beyond how far a slanted end reaches.
  const FlatLine course{FlatPoint(at(-length).x, at(-length).y),
                        FlatPoint(at(2.0 * length).x, at(2.0 * length).y)};
  for (const FlatPolygon& polygon : to_sheet_polygons(bend)) {
    // A hole across the bend does not shorten its line.
    FlatPolygon outline;
    outline.outer() = polygon.outer();
    boost::geometry::model::multi_linestring<FlatLine> pieces;
    boost::geometry::intersection(course, outline, pieces);
    for (const FlatLine& piece : pieces) {
      if (piece.size() < 2) {
        continue;
      }
      const auto offset_of = [&](const FlatPoint& point) {
        return dot(minus(Point2D{point.x(), point.y()}, start), along);
      };
      const double first = offset_of(piece.front());
      const double last = offset_of(piece.back());
      const double low = std::min(first, last);
      const double high = std::max(first, last);
      if (low <= length / 2.0 && length / 2.0 <= high) {
        return segment(at(low), at(high));
      }
    }
  }
  return line;
}

}  // namespace
}  // namespace plivorant::unfold
