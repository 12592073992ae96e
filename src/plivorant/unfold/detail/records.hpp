#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <gp_Cylinder.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>

#include "plivorant/step/flat_pattern.hpp"

namespace plivorant::unfold {

using step::Point2D;

// Flat-pattern geometry: clockwise, closed rings of double points.
using FlatPoint = boost::geometry::model::d2::point_xy<double>;
using FlatPolygon = boost::geometry::model::polygon<FlatPoint, true, true>;
using FlatRing = FlatPolygon::ring_type;
using FlatMultiPolygon = boost::geometry::model::multi_polygon<FlatPolygon>;
using PolygonList = std::vector<FlatPolygon>;

struct FaceRecord {
  TopoDS_Face face;
  int index = 0;
  int kind = 10;
  double area = 0.0;
  gp_Pnt centroid;
  gp_Pln plane;
  gp_Cylinder cylinder{gp_Ax3(), std::numeric_limits<double>::max()};
};

enum class PatchKind : int {
  PLANE = 0,
  CYLINDER = 1,
};

// Two face records, by position in the list, that may be the two sides of one sheet; the smaller
// the score, the better they match.
struct FacePair {
  int i = 0;
  int j = 0;
  double score = 0.0;
};

struct Transform2D {
  double tx = 0.0;
  double ty = 0.0;
  double a00 = 1.0;
  double a01 = 0.0;
  double a10 = 0.0;
  double a11 = 1.0;
};

struct Segment2D {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
};

// Direction-free identity of a segment on a 1e-5 grid.
struct SegmentKey {
  std::int64_t ax = 0;
  std::int64_t ay = 0;
  std::int64_t bx = 0;
  std::int64_t by = 0;

  auto operator<=>(const SegmentKey&) const = default;
};

struct Seam {
  int to = 0;
  gp_Pnt start;
  gp_Pnt end;
  Point2D start_2d;
  Point2D end_2d;
  std::vector<int> edge_ids;
};

// An edge of a patch's reference face whose face across is a plane cutting through the sheet on a
// slant: the patch is outlined there where that plane crosses its mid surface. Where the face across
// is a chamfer that stops short of the mid surface, the plane is the wall beyond it.
struct SlantedSide {
  TopoDS_Edge edge;
  gp_Pln plane;
  std::optional<gp_Pln> chamfer;
};

struct Patch {
  int id = 0;
  PatchKind kind = PatchKind::PLANE;
  int face_a = 0;
  int face_b = 0;
  TopoDS_Face face_a_shape;
  TopoDS_Face face_b_shape;
  TopoDS_Face reference_face;
  double area = 0.0;
  double thickness = 0.0;
  gp_Pln mid_plane;
  gp_Cylinder mid_cylinder{gp_Ax3(), std::numeric_limits<double>::max()};
  gp_Pnt frame_origin;
  gp_Dir frame_x;
  gp_Dir frame_y;
  gp_Pnt axis_location;
  gp_Dir axis_direction;
  gp_Dir reference_direction;
  double unroll_radius = 0.0;
  Point2D centroid;
  bool placed = false;
  Transform2D transform;
  std::vector<Seam> seams;
  std::set<int> edge_ids;
  std::vector<SlantedSide> slanted_sides;
  std::optional<PolygonList> cached_polygons;
  std::vector<Segment2D> segments;
};

SegmentKey make_segment_key(const Segment2D& segment);

gp_Pnt plane_point(const gp_Pnt& origin, const gp_Dir& x, const gp_Dir& y, double u, double v);

// Unit vector of (x, y); (1, 0) when the vector is no longer than 1e-9.
Point2D normalize_2d(double x, double y);

Point2D point_on_line_at_offset(const Point2D& point, const Point2D& direction, const Segment2D& line,
                                double offset);

// Consecutive point pairs further apart than 1e-6; no closing segment is added.
std::vector<Segment2D> polyline_segments(const std::vector<Point2D>& points);

double segment_length(const Segment2D& segment);

// The segments of a key-indexed map, in ascending key order.
std::vector<Segment2D> key_ordered(const std::map<SegmentKey, Segment2D>& by_key);

// Sheet image of a patch point through a transform.
Point2D apply_transform(const Transform2D& transform, const Point2D& point);

}  // namespace plivorant::unfold
