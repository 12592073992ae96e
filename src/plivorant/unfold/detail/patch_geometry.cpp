#include "plivorant/unfold/detail/patch_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <Geom_Curve.hxx>
#include <NCollection_IndexedDataMap.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/centroid.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/strategies/cartesian/centroid_bashein_detmer.hpp>

namespace plivorant::unfold {
namespace {

double distance(const Point2D& a, const Point2D& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

FlatPoint to_flat(const Point2D& point) { return FlatPoint(point.x, point.y); }

Point2D from_flat(const FlatPoint& point) { return Point2D{point.x(), point.y()}; }

// Arcs longer than 131 m get no finer samples: a circle of radius 1e8 would take 314 million.
constexpr double kMaxCircleSamples = 65536.0;

int sample_count(const BRepAdaptor_Curve& curve, double range) {
  switch (curve.GetType()) {
    case GeomAbs_Line:
      return 2;
    case GeomAbs_Circle:
      // One sample per 2 model units of arc, never fewer than 16; the bound comes before the
      // conversion, which is undefined for counts beyond an int (and gives 16 for a NaN).
      return static_cast<int>(std::max(
          16.0, std::min(std::ceil(0.5 * curve.Circle().Radius() * std::abs(range)), kMaxCircleSamples)));
    case GeomAbs_Ellipse:
      return 48;
    case GeomAbs_BezierCurve:
    case GeomAbs_BSplineCurve:
      return 64;
    default:
      return 24;
  }
}

// How far the line to the mid surface may run within a slanted side face, in thicknesses: a face
// more than 75 degrees off square is a step, not a cut through the sheet.
constexpr double kMaxSlantReach = 2.0;

// A side face whose mid-surface crossing lies closer than this to the square projection of its
// edge is square to the sheet.
constexpr double kSquareSlack = 1e-7;

// Where the side plane crosses the patch's mid surface next to a point of its reference face: on a
// flat, along the line within the side plane square to the edge's tangent; on a bend, at the
// point's own angle about the axis, so that an end meeting a seam meets it on the seam line. None
// where that line runs along the mid surface, or too far.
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
  if ((crossing - point.XYZ()).Modulus() > kMaxSlantReach * patch.thickness) {
    return std::nullopt;
  }
  return gp_Pnt(crossing);
}

// The samples of sample_edge_points moved within the side plane onto the mid surface; none where
// one of them does not get there.
std::optional<std::vector<gp_Pnt>> mid_surface_edge_points(const Patch& patch, const TopoDS_Edge& edge,
                                                           const gp_Pln& side) {
  const BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter();
  const double range = curve.LastParameter() - first;
  if (std::abs(range) <= 1e-7) {
    return std::nullopt;
  }
  const int count = sample_count(curve, range);
  std::vector<gp_Pnt> samples;
  samples.reserve(count);
  for (int i = 0; i < count; ++i) {
    gp_Pnt point;
    gp_Vec tangent;
    curve.D1(first + (static_cast<double>(i) / (count - 1)) * range, point, tangent);
    const std::optional<gp_Pnt> crossing = mid_surface_crossing(patch, side, point, tangent);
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

// One edge of a wire in patch coordinates, in wire direction; moved where it lies on a slanted side.
struct EdgeTrace {
  std::vector<Point2D> points;
  bool moved = false;
};

EdgeTrace edge_trace(const Patch& patch, const TopoDS_Edge& edge, TopAbs_Orientation orientation) {
  EdgeTrace trace;
  std::optional<std::vector<gp_Pnt>> samples;
  if (const SlantedSide* side = slanted_side_of(patch, edge)) {
    samples = mid_surface_edge_points(patch, edge, side->plane);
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

// Ends of moved edges, met at the crossings with their neighbours; every crossing is taken from
// the traces as they were.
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

struct WirePoints {
  std::vector<Point2D> points;
  // Whether an edge of the wire was moved onto the mid surface.
  bool moved = false;
};

// The wire's points in patch coordinates, each edge in wire direction, shared ends kept once.
WirePoints wire_points(const Patch& patch, const TopoDS_Wire& wire) {
  std::vector<EdgeTrace> traces;
  for (BRepTools_WireExplorer explorer(wire, patch.reference_face); explorer.More(); explorer.Next()) {
    traces.push_back(edge_trace(patch, explorer.Current(), explorer.Orientation()));
  }
  const bool moved = std::ranges::any_of(traces, &EdgeTrace::moved);
  if (moved) {
    join_moved_corners(traces);
  }
  std::vector<Point2D> points;
  for (const EdgeTrace& trace : traces) {
    for (const Point2D& point : trace.points) {
      if (points.empty() || distance(points.back(), point) > 1e-5) {
        points.push_back(point);
      }
    }
  }
  return WirePoints{std::move(points), moved};
}

// One pass decides every point against the neighbours it had when the pass began. A point goes where
// the cross product of its two sides stays below 1e-4; by angle, below 1e-4 times their lengths, so
// that the dense samples of a gently curved end moved onto the mid surface stay.
std::vector<Point2D> drop_degenerate_corners(std::vector<Point2D> ring, bool turn_by_angle) {
  while (ring.size() > 2) {
    std::vector<Point2D> kept;
    const std::size_t count = ring.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Point2D& previous = ring[(i + count - 1) % count];
      const Point2D& current = ring[i];
      const Point2D& next = ring[(i + 1) % count];
      const double turn =
          cross(current.x - previous.x, current.y - previous.y, next.x - current.x, next.y - current.y);
      const double scale = turn_by_angle ? distance(previous, current) * distance(current, next) : 1.0;
      if (distance(previous, current) > 1e-6 && distance(current, next) > 1e-6 &&
          std::abs(turn) > 1e-4 * scale) {
        kept.push_back(current);
      }
    }
    if (kept.size() == count) {
      break;
    }
    ring = std::move(kept);
  }
  return ring;
}

double closed_ring_area(const std::vector<Point2D>& ring) {
  double twice_area = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    twice_area += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  }
  return 0.5 * twice_area;
}

struct KeptRing {
  std::vector<Point2D> points;
  double area = 0.0;
};

std::optional<KeptRing> wire_ring(const Patch& patch, const TopoDS_Wire& wire) {
  auto [ring, moved] = wire_points(patch, wire);
  if (ring.empty()) {
    return std::nullopt;
  }
  if (distance(ring.back(), ring.front()) <= 1e-5) {
    ring.pop_back();
  }
  if (ring.size() < 3) {
    return std::nullopt;
  }
  ring = drop_degenerate_corners(std::move(ring), moved);
  if (ring.empty()) {
    return std::nullopt;
  }
  ring.push_back(ring.front());
  if (ring.size() <= 3) {
    return std::nullopt;
  }
  const double area = closed_ring_area(ring);
  if (std::abs(area) <= 0.001) {
    return std::nullopt;
  }
  return KeptRing{std::move(ring), area};
}

FlatRing to_flat_ring(const std::vector<Point2D>& points) {
  FlatRing ring;
  ring.reserve(points.size());
  for (const Point2D& point : points) {
    ring.push_back(to_flat(point));
  }
  return ring;
}

FlatRing transformed_ring(const FlatRing& ring, const Transform2D& transform) {
  FlatRing mapped;
  mapped.reserve(ring.size());
  for (const FlatPoint& point : ring) {
    mapped.push_back(to_flat(apply_transform(transform, from_flat(point))));
  }
  return mapped;
}

double line_measure(const Point2D& a, const Point2D& b, const Point2D& point) {
  return std::abs(cross(b.x - a.x, b.y - a.y, point.x - a.x, point.y - a.y));
}

// Whether the plane face across the edge cuts through the sheet on a slant: at the middle of the
// edge, its line to the mid surface runs off the square one and stays on the face.
bool cuts_on_a_slant(const Patch& patch, const TopoDS_Edge& edge, const FaceRecord& side) {
  const BRepAdaptor_Curve curve(edge);
  gp_Pnt point;
  gp_Vec tangent;
  curve.D1((curve.FirstParameter() + curve.LastParameter()) / 2.0, point, tangent);
  const std::optional<gp_Pnt> crossing = mid_surface_crossing(patch, side.plane, point, tangent);
  if (!crossing || crossing->Distance(project_to_patch_surface(patch, point)) <= kSquareSlack) {
    return false;
  }
  const TopAbs_State state = BRepClass_FaceClassifier(side.face, *crossing, 1e-6).State();
  return state == TopAbs_IN || state == TopAbs_ON;
}

// Twice the area that the wire, followed in its own direction, encloses about the normal: positive
// where it turns counter-clockwise.
double twice_turning_area(const TopoDS_Wire& wire, const gp_Dir& normal) {
  std::vector<gp_Pnt> points;
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    std::vector<gp_Pnt> samples = sample_edge_points(explorer.Current());
    if (explorer.Orientation() == TopAbs_REVERSED) {
      std::reverse(samples.begin(), samples.end());
    }
    points.insert(points.end(), samples.begin(), samples.end());
  }
  double twice_area = 0.0;
  for (std::size_t k = 1; k + 1 < points.size(); ++k) {
    const gp_XYZ a = points[k].XYZ() - points.front().XYZ();
    const gp_XYZ b = points[k + 1].XYZ() - points.front().XYZ();
    twice_area += a.Crossed(b).Dot(normal.XYZ());
  }
  return twice_area;
}

// The loop where the cones that widen a hole of the side end away from it, moved onto the side's
// plane and turned the way the rim turns; none unless cones hold every edge of the rim and close
// that loop at one depth, inside the rim.
std::optional<TopoDS_Wire> through_loop(const TopoDS_Wire& rim, const gp_Pln& plane,
                                        const ConesByEdge& cones_at, const std::vector<FaceRecord>& faces) {
  TopTools_MapOfShape rim_edges;
  TopTools_IndexedMapOfShape cones;
  for (TopExp_Explorer edges(rim, TopAbs_EDGE); edges.More(); edges.Next()) {
    const std::vector<int>* beside = cones_at.Seek(edges.Current());
    if (beside == nullptr) {
      return std::nullopt;
    }
    rim_edges.Add(edges.Current());
    for (const int cone : *beside) {
      cones.Add(faces[cone].face);
    }
  }
  // A seam or the line between two cones is met twice; the far end once. The order of first
  // meeting keeps the loop the same from run to run.
  NCollection_IndexedDataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> meetings;
  for (int k = 1; k <= cones.Extent(); ++k) {
    for (TopExp_Explorer edges(cones(k), TopAbs_EDGE); edges.More(); edges.Next()) {
      if (rim_edges.Contains(edges.Current())) {
        continue;
      }
      if (int* count = meetings.ChangeSeek(edges.Current())) {
        ++*count;
      } else {
        meetings.Add(edges.Current(), 1);
      }
    }
  }
  TopTools_ListOfShape far_end;
  for (int k = 1; k <= meetings.Extent(); ++k) {
    if (meetings(k) == 1) {
      far_end.Append(meetings.FindKey(k));
    }
  }
  if (far_end.IsEmpty()) {
    return std::nullopt;
  }
  BRepBuilderAPI_MakeWire joined;
  joined.Add(far_end);
  if (!joined.IsDone() || !BRep_Tool::IsClosed(joined.Wire())) {
    return std::nullopt;
  }

  const gp_Dir& normal = plane.Axis().Direction();
  std::optional<double> depth;
  for (const TopoDS_Shape& edge : far_end) {
    for (const gp_Pnt& point : sample_edge_points(TopoDS::Edge(edge))) {
      const double d = gp_Vec(plane.Location(), point).Dot(gp_Vec(normal));
      if (!depth) {
        depth = d;
      } else if (std::abs(d - *depth) > 1e-6) {
        return std::nullopt;
      }
    }
  }
  const double rim_area = twice_turning_area(rim, normal);
  const double far_area = twice_turning_area(joined.Wire(), normal);
  if (!(std::abs(far_area) < std::abs(rim_area))) {
    return std::nullopt;
  }
  gp_Trsf onto_side;
  onto_side.SetTranslation(gp_Vec(normal) * -*depth);
  TopoDS_Wire loop = TopoDS::Wire(BRepBuilderAPI_Transform(joined.Wire(), onto_side, true).Shape());
  if ((far_area > 0.0) != (rim_area > 0.0)) {
    loop.Reverse();
  }
  return loop;
}

}  // namespace

double outward_sense(const FaceRecord& face, const gp_Ax3& frame) {
  return (frame.Direct() ? 1.0 : -1.0) * (face.face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0);
}

gp_Dir outward_normal(const FaceRecord& plane_face) {
  const gp_Ax3& frame = plane_face.plane.Position();
  return outward_sense(plane_face, frame) > 0.0 ? frame.Direction() : frame.Direction().Reversed();
}

ConesByEdge cones_by_edge(const std::vector<FaceRecord>& faces) {
  ConesByEdge cones;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    if (faces[k].kind != static_cast<int>(GeomAbs_Cone)) {
      continue;
    }
    for (TopExp_Explorer edges(faces[k].face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (!cones.IsBound(edges.Current())) {
        cones.Bind(edges.Current(), {});
      }
      cones.ChangeFind(edges.Current()).push_back(static_cast<int>(k));
    }
  }
  return cones;
}

std::pair<gp_Pnt, gp_Pnt> edge_end_points(const TopoDS_Edge& edge) {
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) {
    return {gp_Pnt(), gp_Pnt()};
  }
  return {curve->Value(first), curve->Value(last)};
}

std::vector<gp_Pnt> sample_edge_points(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter();
  const double range = curve.LastParameter() - first;
  if (std::abs(range) <= 1e-7) {
    const auto [start, end] = edge_end_points(edge);
    return {start, end};
  }
  const int count = sample_count(curve, range);
  std::vector<gp_Pnt> samples;
  samples.reserve(count);
  for (int i = 0; i < count; ++i) {
    samples.push_back(curve.Value(first + (static_cast<double>(i) / (count - 1)) * range));
  }
  return samples;
}

gp_Pnt project_to_patch_surface(const Patch& patch, const gp_Pnt& point) {
  if (patch.kind == PatchKind::PLANE) {
    const gp_XYZ location = patch.mid_plane.Location().XYZ();
    const gp_XYZ normal = patch.mid_plane.Axis().Direction().XYZ();
    return gp_Pnt(point.XYZ() - ((point.XYZ() - location).Dot(normal)) * normal);
  }
  const gp_XYZ location = patch.mid_cylinder.Location().XYZ();
  const gp_XYZ axis = patch.mid_cylinder.Axis().Direction().XYZ();
  const gp_XYZ foot = location + ((point.XYZ() - location).Dot(axis)) * axis;
  gp_XYZ radial = point.XYZ() - foot;
  // A point on the axis has no radial direction of its own.
  if (radial.Modulus() <= 1e-7) {
    radial = patch.reference_direction.XYZ();
  }
  return gp_Pnt(foot + (patch.unroll_radius / radial.Modulus()) * radial);
}

Point2D patch_local_2d(const Patch& patch, const gp_Pnt& point) {
  const gp_XYZ surface_point = project_to_patch_surface(patch, point).XYZ();
  if (patch.kind == PatchKind::PLANE) {
    const gp_XYZ offset = surface_point - patch.frame_origin.XYZ();
    return Point2D{offset.Dot(patch.frame_x.XYZ()), offset.Dot(patch.frame_y.XYZ())};
  }
  const gp_XYZ location = patch.mid_cylinder.Location().XYZ();
  const gp_XYZ axis = patch.mid_cylinder.Axis().Direction().XYZ();
  const gp_XYZ reference = patch.reference_direction.XYZ();
  const double u = (surface_point - location).Dot(axis);
  gp_XYZ radial = surface_point - (location + u * axis);
  const double radial_length = radial.Modulus();
  radial = radial_length <= 1e-7 ? reference : radial / radial_length;
  // Angle zero at the reference direction, counter-clockwise about the axis; the seam is opposite.
  const double angle = std::atan2(reference.Crossed(radial).Dot(axis), reference.Dot(radial));
  return Point2D{u, patch.unroll_radius * angle};
}

PolygonList build_patch_polygons(const Patch& patch) {
  std::vector<KeptRing> rings;
  for (TopExp_Explorer explorer(patch.reference_face, TopAbs_WIRE); explorer.More(); explorer.Next()) {
    if (std::optional<KeptRing> ring = wire_ring(patch, TopoDS::Wire(explorer.Current()))) {
      rings.push_back(std::move(*ring));
    }
  }
  if (rings.empty()) {
    return {};
  }
  std::size_t outer = 0;
  for (std::size_t i = 1; i < rings.size(); ++i) {
    if (std::abs(rings[i].area) > std::abs(rings[outer].area)) {
      outer = i;
    }
  }
  FlatPolygon polygon;
  polygon.outer() = to_flat_ring(rings[outer].points);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (i != outer) {
      polygon.inners().push_back(to_flat_ring(rings[i].points));
    }
  }
  boost::geometry::correct(polygon);
  return {std::move(polygon)};
}

PolygonList patch_polygons(const Patch& patch) {
  return patch.cached_polygons ? *patch.cached_polygons : build_patch_polygons(patch);
}

std::vector<Point2D> collect_patch_vertices(const Patch& patch) {
  std::vector<Point2D> vertices;
  for (const FlatPolygon& polygon : patch_polygons(patch)) {
    for (const FlatPoint& point : polygon.outer()) {
      vertices.push_back(from_flat(point));
    }
    for (const FlatRing& inner : polygon.inners()) {
      for (const FlatPoint& point : inner) {
        vertices.push_back(from_flat(point));
      }
    }
  }
  return vertices;
}

std::optional<Point2D> farthest_point_from_line(const Patch& patch, const Point2D& a, const Point2D& b) {
  std::optional<Point2D> best;
  double best_measure = 0.0;
  const auto consider = [&](const Point2D& point) {
    const double measure = line_measure(a, b, point);
    if (!best || measure > best_measure) {
      best = point;
      best_measure = measure;
    }
  };
  for (const Point2D& vertex : collect_patch_vertices(patch)) {
    consider(vertex);
  }
  if (best && best_measure > 1e-6) {
    return best;
  }
  // The outline lies on the line; curved edges may still bulge off it between their samples.
  for (TopExp_Explorer explorer(patch.reference_face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    for (const gp_Pnt& sample : sample_edge_points(TopoDS::Edge(explorer.Current()))) {
      consider(patch_local_2d(patch, sample));
    }
  }
  return best;
}

PolygonList to_sheet_polygons(const Patch& patch) {
  PolygonList sheet_polygons;
  for (const FlatPolygon& polygon : patch_polygons(patch)) {
    FlatPolygon mapped;
    mapped.outer() = transformed_ring(polygon.outer(), patch.transform);
    for (const FlatRing& inner : polygon.inners()) {
      mapped.inners().push_back(transformed_ring(inner, patch.transform));
    }
    // A mirroring transform flips the turning sense of every ring.
    boost::geometry::correct(mapped);
    sheet_polygons.push_back(std::move(mapped));
  }
  return sheet_polygons;
}

void record_slanted_sides(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  std::set<int> sheet_faces;
  for (const Patch& patch : patches) {
    sheet_faces.insert(patch.face_a);
    sheet_faces.insert(patch.face_b);
  }
  TopTools_IndexedMapOfShape side_edges;
  std::vector<std::vector<const FaceRecord*>> sides_by_edge;
  for (const FaceRecord& face : faces) {
    if (sheet_faces.contains(face.index) || face.kind != static_cast<int>(GeomAbs_Plane)) {
      continue;
    }
    TopTools_MapOfShape seen;
    for (TopExp_Explorer explorer(face.face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      if (!seen.Add(explorer.Current())) {
        continue;
      }
      const int position = side_edges.Add(explorer.Current());
      if (position > static_cast<int>(sides_by_edge.size())) {
        sides_by_edge.resize(position);
      }
      sides_by_edge[position - 1].push_back(&face);
    }
  }
  for (Patch& patch : patches) {
    patch.slanted_sides.clear();
    TopTools_MapOfShape seen;
    for (TopExp_Explorer explorer(patch.reference_face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
      const int position = side_edges.FindIndex(edge);
      if (!seen.Add(edge) || position == 0 || sides_by_edge[position - 1].size() != 1) {
        continue;
      }
      const FaceRecord& side = *sides_by_edge[position - 1].front();
      if (cuts_on_a_slant(patch, edge, side)) {
        patch.slanted_sides.push_back(SlantedSide{edge, side.plane});
      }
    }
  }
}

void compute_patch_centroids(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  std::map<int, const FaceRecord*> faces_by_index;
  for (const FaceRecord& face : faces) {
    faces_by_index.emplace(face.index, &face);
  }
  for (Patch& patch : patches) {
    double total = 0.0;
    Point2D weighted;
    if (patch.cached_polygons) {
      for (const FlatPolygon& polygon : *patch.cached_polygons) {
        const double area = std::abs(boost::geometry::area(polygon));
        if (area <= 1e-6) {
          continue;
        }
        FlatPoint centre(0.0, 0.0);
        boost::geometry::centroid(polygon, centre);
        total += area;
        weighted.x += area * centre.x();
        weighted.y += area * centre.y();
      }
    }
    if (total > 1e-6) {
      patch.centroid = Point2D{weighted.x / total, weighted.y / total};
    } else {
      patch.centroid = patch_local_2d(patch, faces_by_index.at(patch.face_a)->centroid);
    }
  }
}

TopoDS_Face with_holes_at_through_size(const TopoDS_Face& side, const std::vector<FaceRecord>& faces) {
  const ConesByEdge cones_at = cones_by_edge(faces);
  const BRepAdaptor_Surface surface(side);
  if (cones_at.IsEmpty() || surface.GetType() != GeomAbs_Plane) {
    return side;
  }

  // The wires as the forward face holds them, with the face's placement applied, so that they fit
  // a face on the placed surface.
  std::vector<TopoDS_Wire> wires;
  bool widened = false;
  for (TopExp_Explorer explorer(side.Oriented(TopAbs_FORWARD), TopAbs_WIRE); explorer.More();
       explorer.Next()) {
    const TopoDS_Wire& wire = TopoDS::Wire(explorer.Current());
    const std::optional<TopoDS_Wire> through = through_loop(wire, surface.Plane(), cones_at, faces);
    widened = widened || through.has_value();
    wires.push_back(through.value_or(wire));
  }
  if (!widened) {
    return side;
  }
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, BRep_Tool::Surface(side), BRep_Tool::Tolerance(side));
  for (const TopoDS_Wire& wire : wires) {
    builder.Add(face, wire);
  }
  face.Orientation(side.Orientation());
  return face;
}

}  // namespace plivorant::unfold
