#include "plivorant/unfold/detail/slanted_sides.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include <BRepAdaptor_Curve.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

double distance(const Point2D& a, const Point2D& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// A side face whose mid-surface crossing lies closer than this to the square projection of its
// edge is square to the sheet.
constexpr double kSquareSlack = 1e-7;

// Where the side plane crosses the patch's mid surface next to a point of its reference face: on a
// flat, along the line within the side plane square to the edge's tangent; on a bend, at the
// point's own angle about the axis, so that an end meeting a seam meets it on the seam line. None
// where that line runs along the mid surface. However steep the slant, a face that reaches the mid
// surface is outlined there; a step's face, which does not, is told apart by cuts_on_a_slant.
std::optional<gp_Pnt> mid_surface_crossing(const Patch& patch, const gp_Pln& side, const gp_Pnt& point,
                                           const gp_Vec& tangent) {
  const gp_XYZ side_normal = side.Axis().Direction().XYZ();
  gp_XYZ crossing;
  if (patch.kind == PatchKind::PLANE) {
    const gp_Vec across = gp_Vec(side_normal).Crossed(tangent);
    if (across.Magnitude() <= 1e-12) {
      return std::nullopt;
    }
    const gp_XYZ w = across.Normalized().XYZ();
    const gp_XYZ normal = patch.mid_plane.Axis().Direction().XYZ();
    const double rise = w.Dot(normal);
    if (std::abs(rise) <= 1e-9) {
      return std::nullopt;
    }
    crossing = point.XYZ() + ((patch.mid_plane.Location().XYZ() - point.XYZ()).Dot(normal) / rise) * w;
  } else {
    const gp_XYZ axis = patch.mid_cylinder.Axis().Direction().XYZ();
    const double slope = side_normal.Dot(axis);
    if (std::abs(slope) <= 1e-6) {
      return std::nullopt;
    }
    const gp_XYZ on_mid_surface = project_to_patch_surface(patch, point).XYZ();
    crossing = on_mid_surface - ((on_mid_surface - point.XYZ()).Dot(side_normal) / slope) * axis;
  }
  return gp_Pnt(crossing);
}

// Where the line within the chamfer's plane square to the edge's tangent meets the wall beyond it.
std::optional<gp_Pnt> across_chamfer(const gp_Pln& chamfer, const gp_Pln& wall, const gp_Pnt& point,
                                     const gp_Vec& tangent) {
  const gp_Vec across = gp_Vec(chamfer.Axis().Direction()).Crossed(tangent);
  if (across.Magnitude() <= 1e-12) {
    return std::nullopt;
  }
  const gp_XYZ w = across.Normalized().XYZ();
  const gp_XYZ normal = wall.Axis().Direction().XYZ();
  const double meeting = w.Dot(normal);
  if (std::abs(meeting) <= 1e-9) {
    return std::nullopt;
  }
  return gp_Pnt(point.XYZ() + ((wall.Location().XYZ() - point.XYZ()).Dot(normal) / meeting) * w);
}

// Where the side crosses the mid surface next to a point of its edge, across its chamfer first.
std::optional<gp_Pnt> side_crossing(const Patch& patch, const SlantedSide& side, const gp_Pnt& point,
                                    const gp_Vec& tangent) {
  if (!side.chamfer) {
    return mid_surface_crossing(patch, side.plane, point, tangent);
  }
  const std::optional<gp_Pnt> on_wall = across_chamfer(*side.chamfer, side.plane, point, tangent);
  if (!on_wall) {
    return std::nullopt;
  }
  return mid_surface_crossing(patch, side.plane, *on_wall, tangent);
}

// The samples of sample_edge_points moved within the side onto the mid surface; none where one of
// them does not get there.
std::optional<std::vector<gp_Pnt>> mid_surface_edge_points(const Patch& patch, const TopoDS_Edge& edge,
                                                           const SlantedSide& side) {
  const BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter();
  const double range = curve.LastParameter() - first;
  if (std::abs(range) <= 1e-7) {
    return std::nullopt;
  }
  const int count = edge_sample_count(curve, range);
  std::vector<gp_Pnt> samples;
  samples.reserve(count);
  for (int i = 0; i < count; ++i) {
    gp_Pnt point;
    gp_Vec tangent;
    curve.D1(first + (static_cast<double>(i) / (count - 1)) * range, point, tangent);
    const std::optional<gp_Pnt> crossing = side_crossing(patch, side, point, tangent);
    if (!crossing) {
      return std::nullopt;
    }
    samples.push_back(*crossing);
  }
  return samples;
}

const SlantedSide* slanted_side_of(const Patch& patch, const TopoDS_Edge& edge) {
  for (const SlantedSide& side : patch.slanted_sides) {
    if (side.edge.IsSame(edge)) {
      return &side;
    }
  }
  return nullptr;
}

bool lies_on(const TopoDS_Face& face, const gp_Pnt& point) {
  const TopAbs_State state = BRepClass_FaceClassifier(face, point, 1e-6).State();
  return state == TopAbs_IN || state == TopAbs_ON;
}

// The middle of the edge and its tangent there.
std::pair<gp_Pnt, gp_Vec> edge_middle(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve curve(edge);
  gp_Pnt point;
  gp_Vec tangent;
  curve.D1((curve.FirstParameter() + curve.LastParameter()) / 2.0, point, tangent);
  return {point, tangent};
}

// Whether the plane face across the edge cuts through the sheet on a slant: at the middle of the
// edge, its line to the mid surface runs off the square one and stays on the face.
bool cuts_on_a_slant(const Patch& patch, const TopoDS_Edge& edge, const FaceRecord& side) {
  const auto [point, tangent] = edge_middle(edge);
  const std::optional<gp_Pnt> crossing = mid_surface_crossing(patch, side.plane, point, tangent);
  if (!crossing || crossing->Distance(project_to_patch_surface(patch, point)) <= kSquareSlack) {
    return false;
  }
  return lies_on(side.face, *crossing);
}

// The edges of planar side faces (faces of no patch), each with the side faces that hold it.
struct SideEdges {
  TopTools_IndexedMapOfShape edges;
  std::vector<std::vector<const FaceRecord*>> faces;

  const std::vector<const FaceRecord*>* of(const TopoDS_Shape& edge) const {
    const int position = edges.FindIndex(edge);
    return position == 0 ? nullptr : &faces[position - 1];
  }
};

// Where the plane face across the edge is a chamfer that stops short of the mid surface, the planar
// wall beyond it that reaches the mid surface: at the middle of the edge, the line across the
// chamfer leaves it over an edge to that wall, and the wall's line to the mid surface stays on it.
const FaceRecord* wall_beyond_chamfer(const Patch& patch, const TopoDS_Edge& edge, const FaceRecord& chamfer,
                                      const SideEdges& sides) {
  const auto [point, tangent] = edge_middle(edge);
  const std::optional<gp_Pnt> own_crossing = mid_surface_crossing(patch, chamfer.plane, point, tangent);
  if (!own_crossing || own_crossing->Distance(project_to_patch_surface(patch, point)) <= kSquareSlack) {
    return nullptr;
  }
  TopTools_MapOfShape seen;
  for (TopExp_Explorer explorer(chamfer.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const std::vector<const FaceRecord*>* faces = sides.of(explorer.Current());
    if (explorer.Current().IsSame(edge) || !seen.Add(explorer.Current()) || faces == nullptr ||
        faces->size() != 2) {
      continue;
    }
    const FaceRecord& wall = *(faces->front() == &chamfer ? faces->back() : faces->front());
    const std::optional<gp_Pnt> on_wall = across_chamfer(chamfer.plane, wall.plane, point, tangent);
    if (!on_wall || !lies_on(chamfer.face, *on_wall)) {
      continue;
    }
    const std::optional<gp_Pnt> crossing = mid_surface_crossing(patch, wall.plane, *on_wall, tangent);
    if (crossing && lies_on(wall.face, *crossing)) {
      return &wall;
    }
  }
  return nullptr;
}

// The last point of the trace and the one before it that lies apart from it.
std::optional<std::pair<Point2D, Point2D>> end_segment(const std::vector<Point2D>& points) {
  if (points.empty()) {
    return std::nullopt;
  }
  for (std::size_t k = points.size() - 1; k-- > 0;) {
    if (distance(points[k], points.back()) > 1e-9) {
      return std::pair{points[k], points.back()};
    }
  }
  return std::nullopt;
}

std::optional<std::pair<Point2D, Point2D>> start_segment(const std::vector<Point2D>& points) {
  for (std::size_t k = 1; k < points.size(); ++k) {
    if (distance(points[k], points.front()) > 1e-9) {
      return std::pair{points.front(), points[k]};
    }
  }
  return std::nullopt;
}

// Where a moved edge meets its neighbour: the crossing of the lines of their end segments. None
// where the lines run parallel, or cross more than eight times as far off as the two ends lie
// apart: the ends then stay as they are.
std::optional<Point2D> moved_corner(const EdgeTrace& before, const EdgeTrace& after) {
  const auto incoming = end_segment(before.points);
  const auto outgoing = start_segment(after.points);
  if (!incoming || !outgoing) {
    return std::nullopt;
  }
  const auto [a0, a1] = *incoming;
  const auto [b0, b1] = *outgoing;
  const double ax = a1.x - a0.x;
  const double ay = a1.y - a0.y;
  const double bx = b1.x - b0.x;
  const double by = b1.y - b0.y;
  const double denominator = cross(ax, ay, bx, by);
  if (std::abs(denominator) <= 1e-9 * std::hypot(ax, ay) * std::hypot(bx, by)) {
    return std::nullopt;
  }
  const double along = cross(b0.x - a0.x, b0.y - a0.y, bx, by) / denominator;
  const Point2D corner{a0.x + along * ax, a0.y + along * ay};
  const double reach = 8.0 * distance(a1, b0) + 1e-9;
  if (distance(corner, a1) > reach || distance(corner, b0) > reach) {
    return std::nullopt;
  }
  return corner;
}

}  // namespace

void record_slanted_sides(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  std::set<int> sheet_faces;
  for (const Patch& patch : patches) {
    sheet_faces.insert(patch.face_a);
    sheet_faces.insert(patch.face_b);
  }
  SideEdges sides;
  for (const FaceRecord& face : faces) {
    if (sheet_faces.contains(face.index) || face.kind != static_cast<int>(GeomAbs_Plane)) {
      continue;
    }
    TopTools_MapOfShape seen;
    for (TopExp_Explorer explorer(face.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      if (!seen.Add(explorer.Current())) {
        continue;
      }
      const int position = sides.edges.Add(explorer.Current());
      if (position > static_cast<int>(sides.faces.size())) {
        sides.faces.resize(position);
      }
      sides.faces[position - 1].push_back(&face);
    }
  }
  for (Patch& patch : patches) {
    patch.slanted_sides.clear();
    TopTools_MapOfShape seen;
    for (TopExp_Explorer explorer(patch.reference_face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
      const std::vector<const FaceRecord*>* across = sides.of(edge);
      if (!seen.Add(edge) || across == nullptr || across->size() != 1) {
        continue;
      }
      const FaceRecord& side = *across->front();
      if (cuts_on_a_slant(patch, edge, side)) {
        patch.slanted_sides.push_back(SlantedSide{edge, side.plane, std::nullopt});
      } else if (const FaceRecord* wall = wall_beyond_chamfer(patch, edge, side, sides)) {
        // The blank is cut before the chamfer, where the wall crosses the mid surface.
        patch.slanted_sides.push_back(SlantedSide{edge, wall->plane, side.plane});
      }
    }
  }
}

EdgeTrace edge_trace(const Patch& patch, const TopoDS_Edge& edge, TopAbs_Orientation orientation) {
  EdgeTrace trace;
  std::optional<std::vector<gp_Pnt>> samples;
  if (const SlantedSide* side = slanted_side_of(patch, edge)) {
    samples = mid_surface_edge_points(patch, edge, *side);
    trace.moved = samples.has_value();
  }
  if (!samples) {
    samples = sample_edge_points(edge);
  }
  if (orientation == TopAbs_REVERSED) {
    std::reverse(samples->begin(), samples->end());
  }
  trace.points.reserve(samples->size());
  for (const gp_Pnt& sample : *samples) {
    trace.points.push_back(patch_local_2d(patch, sample));
  }
  return trace;
}

void join_moved_corners(std::vector<EdgeTrace>& traces) {
  const std::size_t count = traces.size();
  if (count < 2) {
    return;
  }
  std::vector<std::optional<Point2D>> corners(count);
  for (std::size_t i = 0; i < count; ++i) {
    const EdgeTrace& before = traces[i];
    const EdgeTrace& after = traces[(i + 1) % count];
    if (before.moved || after.moved) {
      corners[i] = moved_corner(before, after);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (corners[i]) {
      traces[i].points.back() = *corners[i];
      traces[(i + 1) % count].points.front() = *corners[i];
    }
  }
}

}  // namespace plivorant::unfold
