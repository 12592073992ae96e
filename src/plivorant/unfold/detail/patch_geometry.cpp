#include "plivorant/unfold/detail/patch_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/centroid.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/strategies/cartesian/centroid_bashein_detmer.hpp>

#include "plivorant/unfold/detail/slanted_sides.hpp"

namespace plivorant::unfold {
namespace {

double distance(const Point2D& a, const Point2D& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

FlatPoint to_flat(const Point2D& point) { return FlatPoint(point.x, point.y); }

Point2D from_flat(const FlatPoint& point) { return Point2D{point.x(), point.y()}; }

// Arcs longer than 131 m get no finer samples: a circle of radius 1e8 would take 314 million.
constexpr double kMaxCircleSamples = 65536.0;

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

}  // namespace

double outward_sense(const FaceRecord& face, const gp_Ax3& frame) {
  return (frame.Direct() ? 1.0 : -1.0) * (face.face.Orientation() == TopAbs_REVERSED ? -1.0 : 1.0);
}

gp_Dir outward_normal(const FaceRecord& plane_face) {
  const gp_Ax3& frame = plane_face.plane.Position();
  return outward_sense(plane_face, frame) > 0.0 ? frame.Direction() : frame.Direction().Reversed();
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

int edge_sample_count(const BRepAdaptor_Curve& curve, double range) {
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

std::vector<gp_Pnt> sample_edge_points(const TopoDS_Edge& edge) {
  const BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter();
  const double range = curve.LastParameter() - first;
  if (std::abs(range) <= 1e-7) {
    const auto [start, end] = edge_end_points(edge);
    return {start, end};
  }
  const int count = edge_sample_count(curve, range);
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

}  // namespace plivorant::unfold
