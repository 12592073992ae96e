#include "plivorant/unfold/detail/seam_graph.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <BRepAdaptor_Curve.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

struct GroupEdge {
  TopoDS_Edge edge;
  int index = 0;
};

// One straight edge, or an ordered pair of edges, behind a seam.
struct SeamChoice {
  TopoDS_Edge first;
  std::optional<TopoDS_Edge> second;
  std::vector<int> edge_ids;
};

using EdgeGroups = std::map<std::pair<int, int>, std::vector<GroupEdge>>;

EdgeGroups group_shared_edges(const TopoDS_Shape& shape, const std::vector<Patch>& patches);
std::optional<SeamChoice> choose_single_edge(const GroupEdge& candidate, const std::optional<gp_Dir>& axis);
std::optional<SeamChoice> choose_edge_pair(const std::vector<GroupEdge>& group, double thickness,
                                           const std::optional<gp_Dir>& axis);
void link_patches(Patch& a, Patch& b, const SeamChoice& choice);
void order_along_direction_2d(const Point2D& direction, Point2D& p, Point2D& q);
gp_Pnt midpoint(const gp_Pnt& a, const gp_Pnt& b);

}  // namespace

void build_seams(const TopoDS_Shape& shape, std::vector<Patch>& patches, double thickness) {
  std::map<int, std::size_t> position_by_id;
  for (std::size_t position = 0; position < patches.size(); ++position) {
    position_by_id.emplace(patches[position].id, position);
  }
  for (const auto& [ids, group] : group_shared_edges(shape, patches)) {
    Patch& a = patches[position_by_id.at(ids.first)];
    Patch& b = patches[position_by_id.at(ids.second)];
    std::optional<gp_Dir> axis;
    if (a.kind == PatchKind::CYLINDER) {
      axis = a.axis_direction;
    } else if (b.kind == PatchKind::CYLINDER) {
      axis = b.axis_direction;
    }
    const auto choice = group.size() == 1 ? choose_single_edge(group.front(), axis)
                                          : choose_edge_pair(group, thickness, axis);
    if (choice) {
      link_patches(a, b, *choice);
    }
  }
}

std::pair<Point2D, Point2D> patch_bend_line_2d(const Patch& patch, const TopoDS_Edge& first,
                                               const TopoDS_Edge& second) {
  const auto [a1_3d, b1_3d] = edge_end_points(first);
  const auto [a2_3d, b2_3d] = edge_end_points(second);
  Point2D a1 = patch_local_2d(patch, a1_3d);
  Point2D b1 = patch_local_2d(patch, b1_3d);
  Point2D a2 = patch_local_2d(patch, a2_3d);
  Point2D b2 = patch_local_2d(patch, b2_3d);
  if (distance(a1, b1) > 1e-9) {
    const Point2D direction = normalize_2d(b1.x - a1.x, b1.y - a1.y);
    order_along_direction_2d(direction, a1, b1);
    if (distance(a2, b2) > 1e-9) {
      order_along_direction_2d(direction, a2, b2);
    }
  } else if (distance(a2, b2) > 1e-9) {
    order_along_direction_2d(normalize_2d(b2.x - a2.x, b2.y - a2.y), a2, b2);
  } else {
    return {midpoint(a1, a2), midpoint(b1, b2)};
  }
  if (distance(a1, a2) + distance(b1, b2) > distance(a1, b2) + distance(b1, a2) + 1e-6) {
    std::swap(a2, b2);
  }
  return {midpoint(a1, a2), midpoint(b1, b2)};
}

std::pair<gp_Pnt, gp_Pnt> bend_mid_line_3d(const TopoDS_Edge& first, const TopoDS_Edge& second) {
  auto [a1, b1] = edge_end_points(first);
  auto [a2, b2] = edge_end_points(second);
  gp_Dir direction;
  if (a1.Distance(b1) > 1e-7) {
    direction = gp_Dir(gp_Vec(a1, b1));
  } else if (a2.Distance(b2) > 1e-7) {
    direction = gp_Dir(gp_Vec(a2, b2));
  } else {
    return {midpoint(a1, a2), midpoint(b1, b2)};
  }
  order_along_direction(direction, a1, a1, b1);
  order_along_direction(direction, a1, a2, b2);
  if (a1.Distance(a2) + b1.Distance(b2) > a1.Distance(b2) + b1.Distance(a2) + 1e-6) {
    std::swap(a2, b2);
  }
  return {midpoint(a1, a2), midpoint(b1, b2)};
}

void order_along_direction(const gp_Dir& direction, const gp_Pnt& origin, gp_Pnt& p, gp_Pnt& q) {
  if (p.Distance(q) <= 1e-7) {
    return;
  }
  // The origin may alias p or q, which are about to be swapped.
  const gp_Pnt o = origin;
  if (gp_Dir(gp_Vec(p, q)).Dot(direction) < 0.0) {
    std::swap(p, q);
  }
  if (gp_Vec(o, p).Dot(direction) > gp_Vec(o, q).Dot(direction)) {
    std::swap(p, q);
  }
}

namespace {

bool is_line(const TopoDS_Edge& edge) { return BRepAdaptor_Curve(edge).GetType() == GeomAbs_Line; }

gp_Pnt midpoint(const gp_Pnt& a, const gp_Pnt& b) { return gp_Pnt((a.XYZ() + b.XYZ()) / 2.0); }

// A line shorter than 1e-7 is not tested against the axis.
bool runs_across_axis(const gp_Pnt& a, const gp_Pnt& b, const std::optional<gp_Dir>& axis) {
  if (!axis || a.Distance(b) <= 1e-7) {
    return false;
  }
  return std::abs(gp_Dir(gp_Vec(a, b)).Dot(*axis)) < 0.995;
}

std::optional<SeamChoice> choose_single_edge(const GroupEdge& candidate, const std::optional<gp_Dir>& axis) {
  if (!is_line(candidate.edge)) {
    return std::nullopt;
  }
  const auto [a, b] = edge_end_points(candidate.edge);
  if (runs_across_axis(a, b, axis)) {
    return std::nullopt;
  }
  return SeamChoice{candidate.edge, std::nullopt, {candidate.index}};
}

struct PairRank {
  double ratio = -1.0;
  double base = -1.0;
  double error = std::numeric_limits<double>::max();
};

bool outranks(const PairRank& candidate, const PairRank& best) {
  if (candidate.ratio > best.ratio + 1e-6) {
    return true;
  }
  if (std::abs(candidate.ratio - best.ratio) > 1e-6) {
    return false;
  }
  if (candidate.base > best.base + 1e-6) {
    return true;
  }
  if (std::abs(candidate.base - best.base) > 1e-6) {
    return false;
  }
  return candidate.error < best.error;
}

std::optional<PairRank> rank_pair(const TopoDS_Edge& first, const TopoDS_Edge& second, double thickness,
                                  const std::optional<gp_Dir>& axis) {
  if (!is_line(first) || !is_line(second)) {
    return std::nullopt;
  }
  const auto [a_i, b_i] = edge_end_points(first);
  const auto [a_j, b_j] = edge_end_points(second);
  const double len_i = a_i.Distance(b_i);
  const double len_j = a_j.Distance(b_j);
  if (len_i <= 1e-7 || len_j <= 1e-7) {
    return std::nullopt;
  }
  const gp_Vec u_i = gp_Vec(a_i, b_i) / len_i;
  const gp_Vec u_j = gp_Vec(a_j, b_j) / len_j;
  if (std::abs(u_i.Dot(u_j)) < 0.999) {
    return std::nullopt;
  }
  const double base = std::max(std::min(len_i, len_j), 1e-6);

  const double end_i = gp_Vec(a_i, b_i).Dot(u_i);
  const double from_j = gp_Vec(a_i, a_j).Dot(u_i);
  const double to_j = gp_Vec(a_i, b_j).Dot(u_i);
  const double overlap = std::min(end_i, std::max(from_j, to_j)) - std::max(0.0, std::min(from_j, to_j));
  if (overlap <= 0.0) {
    return std::nullopt;
  }
  const double ratio = overlap / base;
  if (ratio < 0.6) {
    return std::nullopt;
  }
  if (axis) {
    const auto [m0, m1] = bend_mid_line_3d(first, second);
    if (runs_across_axis(m0, m1, axis)) {
      return std::nullopt;
    }
  }
  const double error = std::abs(midpoint(a_i, b_i).Distance(midpoint(a_j, b_j)) - thickness);
  return PairRank{ratio, base, error};
}

std::optional<SeamChoice> choose_edge_pair(const std::vector<GroupEdge>& group, double thickness,
                                           const std::optional<gp_Dir>& axis) {
  std::optional<SeamChoice> choice;
  PairRank best;
  for (std::size_t i = 0; i < group.size(); ++i) {
    for (std::size_t j = i + 1; j < group.size(); ++j) {
      const auto rank = rank_pair(group[i].edge, group[j].edge, thickness, axis);
      if (rank && outranks(*rank, best)) {
        best = *rank;
        choice = SeamChoice{group[i].edge, group[j].edge, {group[i].index, group[j].index}};
      }
    }
  }
  return choice;
}

std::pair<gp_Pnt, gp_Pnt> seam_line_3d(const Patch& a, const Patch& b, const SeamChoice& choice) {
  if (choice.second) {
    return bend_mid_line_3d(choice.first, *choice.second);
  }
  const auto [start, end] = edge_end_points(choice.first);
  return {midpoint(project_to_patch_surface(a, start), project_to_patch_surface(b, start)),
          midpoint(project_to_patch_surface(a, end), project_to_patch_surface(b, end))};
}

// A single edge keeps its own ends in each patch, not the projected means of the 3-D line.
std::pair<Point2D, Point2D> seam_line_2d(const Patch& owner, const SeamChoice& choice) {
  if (choice.second) {
    return patch_bend_line_2d(owner, choice.first, *choice.second);
  }
  const auto [start, end] = edge_end_points(choice.first);
  return {patch_local_2d(owner, start), patch_local_2d(owner, end)};
}

void link_patches(Patch& a, Patch& b, const SeamChoice& choice) {
  const auto [start, end] = seam_line_3d(a, b, choice);
  const auto [start_a, end_a] = seam_line_2d(a, choice);
  const auto [start_b, end_b] = seam_line_2d(b, choice);
  a.seams.push_back(Seam{b.id, start, end, start_a, end_a, choice.edge_ids});
  b.seams.push_back(Seam{a.id, start, end, start_b, end_b, choice.edge_ids});
  for (const int edge_id : choice.edge_ids) {
    a.edge_ids.insert(edge_id);
    b.edge_ids.insert(edge_id);
  }
}

// Edges shared by exactly two patches, keyed by (smaller id, larger id), in edge-to-face map order.
EdgeGroups group_shared_edges(const TopoDS_Shape& shape, const std::vector<Patch>& patches) {
  std::map<int, int> owner_by_face;
  for (const Patch& patch : patches) {
    owner_by_face.emplace(patch.face_a, patch.id);
    owner_by_face.emplace(patch.face_b, patch.id);
  }
  TopTools_IndexedMapOfShape face_map;
  TopTools_IndexedMapOfShape edge_map;
  TopTools_IndexedDataMapOfShapeListOfShape faces_by_edge;
  TopExp::MapShapes(shape, TopAbs_FACE, face_map);
  TopExp::MapShapes(shape, TopAbs_EDGE, edge_map);
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_by_edge);

  EdgeGroups groups;
  for (int k = 1; k <= faces_by_edge.Extent(); ++k) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_by_edge.FindKey(k));
    std::set<int> owners;
    for (const TopoDS_Shape& face : faces_by_edge.FindFromIndex(k)) {
      const auto owner = owner_by_face.find(face_map.FindIndex(face));
      if (owner != owner_by_face.end()) {
        owners.insert(owner->second);
      }
    }
    if (owners.size() == 2) {
      groups[{*owners.begin(), *owners.rbegin()}].push_back(GroupEdge{edge, edge_map.FindIndex(edge)});
    }
  }
  return groups;
}

void order_along_direction_2d(const Point2D& direction, Point2D& p, Point2D& q) {
  const Point2D along = normalize_2d(q.x - p.x, q.y - p.y);
  if (dot(along, direction) < 0.0) {
    std::swap(p, q);
  }
  if (dot(p, direction) > dot(q, direction)) {
    std::swap(p, q);
  }
}

}  // namespace
}  // namespace plivorant::unfold
