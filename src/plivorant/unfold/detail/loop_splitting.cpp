#include "plivorant/unfold/detail/loop_splitting.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <set>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
// GCC flags an uninitialised rescale factor inside Boost.Geometry's overlay that is set on every path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#pragma GCC diagnostic pop
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

std::vector<LoopCut> choose_loop_cuts(const std::vector<Patch>& patches);
void apply_loop_cut(std::vector<Patch>& patches, LoopCut cut, int& last_id);
void anchor_on_seam(Patch& patch, const Seam& seam);
Point2D to_point(const FlatPoint& point);

}  // namespace

bool split_closed_loops(std::vector<Patch>& patches) {
  if (patches.size() <= 3) {
    return false;
  }
  std::vector<LoopCut> cuts = choose_loop_cuts(patches);
  if (cuts.empty()) {
    return false;
  }
  int last_id = 0;
  for (const Patch& patch : patches) {
    last_id = std::max(last_id, patch.id);
  }
  for (LoopCut& cut : cuts) {
    apply_loop_cut(patches, std::move(cut), last_id);
  }
  for (Patch& patch : patches) {
    patch.edge_ids.clear();
    for (const Seam& seam : patch.seams) {
      patch.edge_ids.insert(seam.edge_ids.begin(), seam.edge_ids.end());
    }
  }
  return true;
}

void anchor_single_seam_planes(std::vector<Patch>& patches) {
  for (Patch& patch : patches) {
    if (patch.kind == PatchKind::PLANE && patch.seams.size() == 1) {
      const Seam seam = patch.seams.front();
      anchor_on_seam(patch, seam);
    }
  }
}

std::vector<Point2D> ring_line_intersections(const FlatRing& ring, const Point2D& normal, double offset) {
  std::vector<Point2D> points;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const Point2D a = to_point(ring[i - 1]);
    const Point2D b = to_point(ring[i]);
    const double da = dot(normal, a) - offset;
    const double db = dot(normal, b) - offset;
    // An edge along the line gives no clean crossing at all.
    if (std::abs(da) <= 1e-6 && std::abs(db) <= 1e-6) {
      return {};
    }
    const bool starts_on_line = std::abs(da) <= 1e-6;
    const bool crosses = starts_on_line || (da > 1e-6 && db <= 1e-6) || (da < -1e-6 && db >= -1e-6);
    if (!crosses || std::abs(da - db) <= 1e-9) {
      continue;
    }
    const double t = da / (da - db);
    if (t > 1.000001 || (starts_on_line && t < -1e-6)) {
      continue;
    }
    const Point2D point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    // A crossing through a vertex is met by both of its edges.
    const bool known = std::any_of(points.begin(), points.end(),
                                   [&point](const Point2D& other) { return distance(point, other) <= 1e-5; });
    if (!known) {
      points.push_back(point);
    }
  }
  return points;
}

FlatPolygon make_strip_rectangle(const Point2D& u, const Point2D& v, double s0, double s1, double t0,
                                 double t1) {
  const auto corner = [&](double s, double t) { return FlatPoint(s * u.x + t * v.x, s * u.y + t * v.y); };
  FlatPolygon rectangle;
  rectangle.outer() = {corner(s0, t0), corner(s1, t0), corner(s1, t1), corner(s0, t1), corner(s0, t0)};
  boost::geometry::correct(rectangle);
  return rectangle;
}

PolygonList keep_polygons_with_area(const PolygonList& polygons) {
  PolygonList kept;
  std::copy_if(polygons.begin(), polygons.end(), std::back_inserter(kept),
               [](const FlatPolygon& polygon) { return std::abs(boost::geometry::area(polygon)) > 0.001; });
  return kept;
}

void relink_seam(const std::map<int, std::size_t>& index_by_id, std::vector<Patch>& patches, int old_id,
                 int neighbour_id, int new_id) {
  const auto found = index_by_id.find(neighbour_id);
  if (found == index_by_id.end()) {
    return;
  }
  std::vector<Seam>& seams = patches[found->second].seams;
  const auto seam =
      std::find_if(seams.begin(), seams.end(), [old_id](const Seam& s) { return s.to == old_id; });
  if (seam != seams.end()) {
    seam->to = new_id;
  }
}

namespace {

Point2D to_point(const FlatPoint& point) { return {point.x(), point.y()}; }

using Adjacency = std::map<int, std::vector<int>>;

Adjacency build_adjacency(const std::vector<Patch>& patches) {
  Adjacency adjacency;
  for (const Patch& patch : patches) {
    std::vector<int>& neighbours = adjacency[patch.id];
    for (const Seam& seam : patch.seams) {
      neighbours.push_back(seam.to);
    }
  }
  return adjacency;
}

// Connected groups of ids in breadth-first visit order, starting from patches in list order.
std::vector<std::vector<int>> connected_groups(const std::vector<Patch>& patches,
                                               const Adjacency& adjacency) {
  std::vector<std::vector<int>> groups;
  std::set<int> visited;
  for (const Patch& patch : patches) {
    if (!visited.insert(patch.id).second) {
      continue;
    }
    std::vector<int> group;
    std::deque<int> queue{patch.id};
    while (!queue.empty()) {
      const int id = queue.front();
      queue.pop_front();
      group.push_back(id);
      const auto entry = adjacency.find(id);
      if (entry == adjacency.end()) {
        continue;
      }
      for (const int neighbour : entry->second) {
        if (visited.insert(neighbour).second) {
          queue.push_back(neighbour);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

const Patch* find_first_patch(const std::vector<Patch>& patches, int id) {
  const auto found =
      std::find_if(patches.begin(), patches.end(), [id](const Patch& patch) { return patch.id == id; });
  return found == patches.end() ? nullptr : &*found;
}

// The members of a closed ring of at least four patches with two seams each and at least one bend.
std::optional<std::vector<const Patch*>> loop_members(const std::vector<Patch>& patches,
                                                      const std::vector<int>& group) {
  if (group.size() < 4) {
    return std::nullopt;
  }
  std::vector<const Patch*> members;
  bool has_cylinder = false;
  for (const int id : group) {
    const Patch* patch = find_first_patch(patches, id);
    if (patch == nullptr || patch->seams.size() != 2) {
      return std::nullopt;
    }
    has_cylinder = has_cylinder || patch->kind == PatchKind::CYLINDER;
    members.push_back(patch);
  }
  if (!has_cylinder) {
    return std::nullopt;
  }
  return members;
}

// Length of the outline edges that are neither parallel nor perpendicular to the cut frame.
double oblique_length(const FlatRing& ring, const Point2D& u, const Point2D& v) {
  double oblique = 0.0;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const Point2D edge{ring[i].x() - ring[i - 1].x(), ring[i].y() - ring[i - 1].y()};
    const double length = std::hypot(edge.x, edge.y);
    if (length <= 1e-6) {
      continue;
    }
    const Point2D unit{edge.x / length, edge.y / length};
    if (std::max(std::abs(dot(unit, v)), std::abs(dot(unit, u))) < 0.995) {
      oblique += length;
    }
  }
  return oblique;
}

PolygonList clip(const FlatPolygon& polygon, const FlatPolygon& strip) {
  PolygonList pieces;
  boost::geometry::intersection(polygon, strip, pieces);
  return keep_polygons_with_area(pieces);
}

// Cut of a planar ring member midway between its two seams, if the member allows a clean one.
std::optional<LoopCut> candidate_cut(const Patch& patch) {
  const PolygonList polygons = build_patch_polygons(patch);
  if (polygons.size() != 1 || !polygons.front().inners().empty()) {
    return std::nullopt;
  }
  const FlatPolygon& polygon = polygons.front();
  const FlatRing& outer = polygon.outer();

  const Seam& seam0 = patch.seams[0];
  const Seam& seam1 = patch.seams[1];
  const Point2D a0 = patch_local_2d(patch, seam0.start);
  const Point2D b0 = patch_local_2d(patch, seam0.end);
  const Point2D a1 = patch_local_2d(patch, seam1.start);
  const Point2D b1 = patch_local_2d(patch, seam1.end);
  if (distance(a0, b0) <= 1e-6 || distance(a1, b1) <= 1e-6) {
    return std::nullopt;
  }
  const Point2D d0 = normalize_2d(b0.x - a0.x, b0.y - a0.y);
  Point2D d1 = normalize_2d(b1.x - a1.x, b1.y - a1.y);
  if (dot(d0, d1) < 0.0) {
    d1 = {-d1.x, -d1.y};
  }
  Point2D sum{d0.x + d1.x, d0.y + d1.y};
  if (std::hypot(sum.x, sum.y) <= 1e-6) {
    sum = d0;
  }
  const Point2D u = normalize_2d(sum.x, sum.y);
  const Point2D v = normalize_2d(-u.y, u.x);

  const double c0 = dot(midpoint(a0, b0), v);
  const double c1 = dot(midpoint(a1, b1), v);
  if (std::abs(c0 - c1) <= 0.001) {
    return std::nullopt;
  }
  const double c = (c0 + c1) / 2.0;

  std::vector<Point2D> crossings = ring_line_intersections(outer, v, c);
  if (crossings.size() != 2) {
    return std::nullopt;
  }
  if (dot(crossings[1], u) < dot(crossings[0], u)) {
    std::swap(crossings[0], crossings[1]);
  }
  if (distance(crossings[0], crossings[1]) <= 0.001) {
    return std::nullopt;
  }

  double umin = std::numeric_limits<double>::max();
  double umax = std::numeric_limits<double>::lowest();
  double vmin = umin;
  double vmax = umax;
  for (const FlatPoint& point : outer) {
    const double pu = dot(to_point(point), u);
    const double pv = dot(to_point(point), v);
    umin = std::min(umin, pu);
    umax = std::max(umax, pu);
    vmin = std::min(vmin, pv);
    vmax = std::max(vmax, pv);
  }
  // The strips reach well past the outline so that only the cut line bounds a piece.
  const double margin = std::max({0.25 * (vmax - vmin), 0.25 * (umax - umin), 10.0});
  PolygonList part_a =
      clip(polygon, make_strip_rectangle(u, v, umin - margin, umax + margin, vmin - margin, c));
  PolygonList part_b =
      clip(polygon, make_strip_rectangle(u, v, umin - margin, umax + margin, c, vmax + margin));
  if (part_a.empty() || part_b.empty()) {
    return std::nullopt;
  }

  const bool seam0_below = c1 > c0;
  return LoopCut{patch.id,
                 seam0_below ? 0 : 1,
                 seam0_below ? 1 : 0,
                 crossings[0],
                 crossings[1],
                 std::move(part_a),
                 std::move(part_b),
                 oblique_length(outer, u, v),
                 std::abs(boost::geometry::area(polygon))};
}

// Fewer oblique edges first, then the larger outline; ties keep the earlier cut.
bool better_cut(const LoopCut& candidate, const LoopCut& kept) {
  if (candidate.oblique < kept.oblique - 1e-6) {
    return true;
  }
  return std::abs(candidate.oblique - kept.oblique) <= 1e-6 && candidate.area > kept.area + 1e-6;
}

std::optional<LoopCut> best_cut(const std::vector<const Patch*>& members) {
  std::optional<LoopCut> best;
  for (const Patch* member : members) {
    if (member->kind != PatchKind::PLANE) {
      continue;
    }
    auto candidate = candidate_cut(*member);
    if (candidate && (!best || better_cut(*candidate, *best))) {
      best = std::move(candidate);
    }
  }
  return best;
}

double total_area(const PolygonList& polygons) {
  double area = 0.0;
  for (const FlatPolygon& polygon : polygons) {
    area += std::abs(boost::geometry::area(polygon));
  }
  return area;
}

void make_half(Patch& half, const Seam& seam, PolygonList polygons, const Segment2D& cut) {
  half.seams = {seam};
  half.area = total_area(polygons);
  half.cached_polygons = std::move(polygons);
  half.segments = {cut};
  half.transform = Transform2D{};
  half.placed = false;
}

std::map<int, std::size_t> index_patches_by_id(const std::vector<Patch>& patches) {
  std::map<int, std::size_t> index_by_id;
  for (std::size_t index = 0; index < patches.size(); ++index) {
    index_by_id.emplace(patches[index].id, index);
  }
  return index_by_id;
}

// Frame-to-frame map of one patch point, through its 3-D position on the mid plane.
struct FrameChange {
  gp_Pnt old_origin;
  gp_Dir old_x;
  gp_Dir old_y;
  gp_Pnt new_origin;
  gp_Dir new_x;
  gp_Dir new_y;

  Point2D operator()(double x, double y) const {
    const gp_Vec offset(new_origin, plane_point(old_origin, old_x, old_y, x, y));
    return {offset.Dot(gp_Vec(new_x)), offset.Dot(gp_Vec(new_y))};
  }
};

void re_express_ring(FlatRing& ring, const FrameChange& change) {
  for (FlatPoint& point : ring) {
    const Point2D moved = change(point.x(), point.y());
    point = FlatPoint(moved.x, moved.y);
  }
}

void re_express(Patch& patch, const FrameChange& change) {
  if (patch.cached_polygons) {
    for (FlatPolygon& polygon : *patch.cached_polygons) {
      re_express_ring(polygon.outer(), change);
      for (FlatRing& inner : polygon.inners()) {
        re_express_ring(inner, change);
      }
      // A mirrored frame reverses the turning sense of every ring.
      boost::geometry::correct(polygon);
    }
  }
  for (Segment2D& segment : patch.segments) {
    const Point2D start = change(segment.x0, segment.y0);
    const Point2D end = change(segment.x1, segment.y1);
    segment = Segment2D{start.x, start.y, end.x, end.y};
  }
}

void anchor_on_seam(Patch& patch, const Seam& seam) {
  const gp_Vec along(seam.start, seam.end);
  if (along.Magnitude() <= 1e-7) {
    return;
  }
  const gp_Vec x = along.Normalized();
  gp_Vec y = gp_Vec(patch.mid_plane.Axis().Direction()).Crossed(x);
  if (y.Magnitude() <= 1e-7) {
    return;
  }
  y.Normalize();

  FrameChange change{patch.frame_origin, patch.frame_x,
                     patch.frame_y,      gp_Pnt((seam.start.XYZ() + seam.end.XYZ()) / 2.0),
                     gp_Dir(x),          gp_Dir(y)};
  patch.frame_origin = change.new_origin;
  patch.frame_x = change.new_x;
  patch.frame_y = change.new_y;

  // y points into the face: towards the centre of mass of the whole reference face.
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(patch.reference_face, properties);
  if (patch_local_2d(patch, properties.CentreOfMass()).y < 0.0) {
    change.new_y = gp_Dir(-y);
    patch.frame_y = change.new_y;
  }
  re_express(patch, change);
}

// The best cut of every closed ring of patches, in the order the rings are found.
std::vector<LoopCut> choose_loop_cuts(const std::vector<Patch>& patches) {
  std::vector<LoopCut> cuts;
  for (const std::vector<int>& group : connected_groups(patches, build_adjacency(patches))) {
    const auto members = loop_members(patches, group);
    if (!members) {
      continue;
    }
    if (auto cut = best_cut(*members)) {
      cuts.push_back(std::move(*cut));
    }
  }
  return cuts;
}

// Halves the cut patch in place and appends its second half under the next id after last_id.
void apply_loop_cut(std::vector<Patch>& patches, LoopCut cut, int& last_id) {
  const std::map<int, std::size_t> index_by_id = index_patches_by_id(patches);
  const auto found = index_by_id.find(cut.patch_id);
  if (found == index_by_id.end()) {
    return;
  }
  Patch half_a = patches[found->second];
  if (half_a.seams.size() != 2 || half_a.kind != PatchKind::PLANE) {
    return;
  }
  Patch half_b = half_a;
  half_b.id = ++last_id;
  const Segment2D cut_line{cut.cut_start.x, cut.cut_start.y, cut.cut_end.x, cut.cut_end.y};
  const std::vector<Seam> seams = half_a.seams;
  make_half(half_a, seams[cut.seam_for_a], std::move(cut.part_a), cut_line);
  make_half(half_b, seams[cut.seam_for_b], std::move(cut.part_b), cut_line);

  // The neighbour beyond the second half's seam now meets that half; the other keeps the old id.
  relink_seam(index_by_id, patches, cut.patch_id, half_b.seams.front().to, half_b.id);
  patches[found->second] = std::move(half_a);
  patches.push_back(std::move(half_b));
}

}  // namespace
}  // namespace plivorant::unfold
