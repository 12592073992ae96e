#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Plane.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <boost/geometry.hpp>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Parab.hxx>

#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kPi = std::numbers::pi;

TopoDS_Wire polygon_wire(const std::vector<gp_Pnt>& corners) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const gp_Pnt& corner : corners) {
    polygon.Add(corner);
  }
  polygon.Close();
  return polygon.Wire();
}

// A planar face whose wires keep the given order, whatever their roles.
TopoDS_Face planar_face(const gp_Pln& plane, const std::vector<TopoDS_Wire>& wires) {
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(plane), 1e-7);
  for (const TopoDS_Wire& wire : wires) {
    builder.Add(face, wire);
  }
  return face;
}

using fixtures::rectangle;
using fixtures::ring_of;

Patch plane_patch(const gp_Ax3& frame) {
  return fixtures::plane_patch(1, frame.Location(), frame.XDirection(), frame.YDirection());
}

Patch cylinder_patch(const gp_Ax3& axis, double radius) {
  return fixtures::cylinder_patch(1, axis.Location(), axis.Direction(), axis.XDirection(), radius);
}

double signed_shoelace(const FlatRing& ring) {
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    twice += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
  }
  return 0.5 * twice;
}

// Ring points compared up to the starting point, which the wire explorer chooses.
void expect_ring_cycle(const FlatRing& ring, const std::vector<Point2D>& expected_open, double tolerance) {
  ASSERT_EQ(ring.size(), expected_open.size() + 1);
  EXPECT_NEAR(ring.front().x(), ring.back().x(), 0.0);
  EXPECT_NEAR(ring.front().y(), ring.back().y(), 0.0);
  std::size_t start = expected_open.size();
  for (std::size_t i = 0; i < expected_open.size(); ++i) {
    if (std::hypot(ring[0].x() - expected_open[i].x, ring[0].y() - expected_open[i].y) <= tolerance) {
      start = i;
    }
  }
  ASSERT_LT(start, expected_open.size()) << "first ring point is no expected corner";
  for (std::size_t i = 0; i < expected_open.size(); ++i) {
    const Point2D& want = expected_open[(start + i) % expected_open.size()];
    EXPECT_NEAR(ring[i].x(), want.x, tolerance) << "point " << i;
    EXPECT_NEAR(ring[i].y(), want.y, tolerance) << "point " << i;
  }
}

struct SampleCase {
  const char* name;
  TopoDS_Edge (*make)();
  int count;
};

const std::vector<SampleCase>& sample_cases() {
  static const std::vector<SampleCase> cases{
      {"LongLine", [] { return BRepBuilderAPI_MakeEdge(gp_Pnt(-500, 0, 0), gp_Pnt(900, 10, 3)).Edge(); }, 2},
      {"FullCircleRadius1", [] { return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 1)).Edge(); }, 16},
      {"FullCircleRadius10", [] { return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 10)).Edge(); }, 32},
      {"QuarterCircleRadius100",
       [] { return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 100), 0, kPi / 2).Edge(); }, 79},
      {"QuarterCircleRadius5",
       [] { return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 5), 0, kPi / 2).Edge(); }, 16},
      {"TinyCircleArc", [] { return BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 1000), 1, 1 + 1e-8).Edge(); },
       2},
      {"Ellipse", [] { return BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(), 10, 5), 0, 1).Edge(); }, 48},
      {"Bezier",
       [] {
         TColgp_Array1OfPnt poles(1, 3);
         poles(1) = gp_Pnt(0, 0, 0);
         poles(2) = gp_Pnt(5, 8, 0);
         poles(3) = gp_Pnt(10, 0, 0);
         return BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(new Geom_BezierCurve(poles))).Edge();
       },
       64},
      {"BSpline",
       [] {
         TColgp_Array1OfPnt points(1, 5);
         for (int i = 1; i <= 5; ++i) {
           points(i) = gp_Pnt(i, (i % 2) * 3.0, 0);
         }
         return BRepBuilderAPI_MakeEdge(Handle(Geom_Curve)(GeomAPI_PointsToBSpline(points).Curve())).Edge();
       },
       64},
      {"Parabola", [] { return BRepBuilderAPI_MakeEdge(gp_Parab(gp_Ax2(), 1), -1, 2).Edge(); }, 24},
  };
  return cases;
}

class SampleEdgePointsTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleEdgePointsTest, SampleCountFollowsTheCurveTypeAndBothEndsAreIncluded) {
  const TopoDS_Edge edge = GetParam().make();
  const std::vector<gp_Pnt> samples = sample_edge_points(edge);
  ASSERT_EQ(static_cast<int>(samples.size()), GetParam().count);
  const auto [start, end] = edge_end_points(edge);
  EXPECT_TRUE(samples.front().IsEqual(start, 1e-12));
  EXPECT_TRUE(samples.back().IsEqual(end, 1e-9));
}

INSTANTIATE_TEST_SUITE_P(Curves, SampleEdgePointsTest, ::testing::ValuesIn(sample_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleEdgePointsTest, SamplesAreEvenlySpacedInTheParameter) {
  const std::vector<gp_Pnt> samples =
      sample_edge_points(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 2)).Edge());
  ASSERT_EQ(samples.size(), 16u);
  EXPECT_NEAR(samples[5].X(), 2 * std::cos(2 * kPi * 5 / 15), 1e-12);
  EXPECT_NEAR(samples[5].Y(), 2 * std::sin(2 * kPi * 5 / 15), 1e-12);
}

// A circle 131 m round gets no more samples: radius 1e8 would take 314 million, and past 6.8e8 the
// count no longer fits an int.
TEST(SampleEdgePointsTest, LongArcsMeetTheCapAndStayEvenlySpaced) {
  struct HugeCircle {
    double radius;
    std::size_t count;
  };
  for (const HugeCircle circle : {HugeCircle{20860.0, 65534}, HugeCircle{20861.0, 65536},
                                  HugeCircle{1e8, 65536}, HugeCircle{1e10, 65536}}) {
    SCOPED_TRACE(circle.radius);
    const std::vector<gp_Pnt> samples =
        sample_edge_points(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), circle.radius)).Edge());
    ASSERT_EQ(samples.size(), circle.count);
    const double tolerance = 1e-12 * circle.radius;
    for (const std::size_t k : {std::size_t{0}, circle.count / 3, circle.count - 1}) {
      const double angle = 2 * kPi * static_cast<double>(k) / static_cast<double>(circle.count - 1);
      EXPECT_NEAR(samples[k].X(), circle.radius * std::cos(angle), tolerance) << k;
      EXPECT_NEAR(samples[k].Y(), circle.radius * std::sin(angle), tolerance) << k;
    }
  }
}

TEST(EdgeEndPointsTest, IgnoresTheEdgeOrientation) {
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(1, 2, 3), gp_Pnt(4, 5, 6)).Edge();
  const TopoDS_Edge reversed = TopoDS::Edge(edge.Reversed());
  const auto [start, end] = edge_end_points(reversed);
  EXPECT_TRUE(start.IsEqual(gp_Pnt(1, 2, 3), 0.0));
  EXPECT_TRUE(end.IsEqual(gp_Pnt(4, 5, 6), 0.0));
  const std::vector<gp_Pnt> samples = sample_edge_points(reversed);
  EXPECT_TRUE(samples.front().IsEqual(gp_Pnt(1, 2, 3), 0.0));
}

TEST(EdgeEndPointsTest, EdgeWithoutACurveGivesTheOriginTwice) {
  BRep_Builder builder;
  TopoDS_Edge edge;
  builder.MakeEdge(edge);
  const auto [start, end] = edge_end_points(edge);
  EXPECT_TRUE(start.IsEqual(gp_Pnt(0, 0, 0), 0.0));
  EXPECT_TRUE(end.IsEqual(gp_Pnt(0, 0, 0), 0.0));
}

// A frame tilted about two axes and moved off the origin.
gp_Ax3 tilted_frame() { return gp_Ax3(gp_Pnt(10, -5, 3), gp_Dir(1, 1, 1), gp_Dir(1, -1, 0)); }

TEST(PatchLocal2dTest, PlanarPatchMeasuresInItsFrameAndIgnoresTheNormalOffset) {
  const gp_Ax3 frame = tilted_frame();
  const Patch patch = plane_patch(frame);
  const Point2D origin = patch_local_2d(patch, frame.Location());
  EXPECT_NEAR(origin.x, 0, 1e-12);
  EXPECT_NEAR(origin.y, 0, 1e-12);
  const gp_Pnt inside = plane_point(frame.Location(), frame.XDirection(), frame.YDirection(), 3, 4);
  const Point2D local = patch_local_2d(patch, inside);
  EXPECT_NEAR(local.x, 3, 1e-12);
  EXPECT_NEAR(local.y, 4, 1e-12);
  const gp_Pnt off_plane = inside.Translated(gp_Vec(frame.Direction()));
  const Point2D projected = patch_local_2d(patch, off_plane);
  EXPECT_NEAR(projected.x, 3, 1e-12);
  EXPECT_NEAR(projected.y, 4, 1e-12);
  EXPECT_TRUE(project_to_patch_surface(patch, off_plane).IsEqual(inside, 1e-12));
}

TEST(PatchLocal2dTest, PlanarFrameMayDifferFromThePlaneLocation) {
  Patch patch = plane_patch(gp_Ax3(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)));
  patch.frame_origin = gp_Pnt(5, 5, 7);
  patch.frame_x = gp_Dir(0, 1, 0);
  patch.frame_y = gp_Dir(-1, 0, 0);
  const Point2D local = patch_local_2d(patch, gp_Pnt(1, 8, -3));
  EXPECT_NEAR(local.x, 3, 1e-12);
  EXPECT_NEAR(local.y, 4, 1e-12);
}

struct CylinderPointCase {
  const char* name;
  double angle_degrees;
  double axial;
  double distance_from_axis;
  double expected_v;
};

class CylinderUnrollTest : public ::testing::TestWithParam<CylinderPointCase> {};

// Axis along (0, 1, 1) through (2, 3, 4); angle zero along +X; unrolled at radius 10.
TEST_P(CylinderUnrollTest, MapsToAxialPositionAndArcLengthAtTheUnrollRadius) {
  const CylinderPointCase& c = GetParam();
  const gp_Ax3 axis(gp_Pnt(2, 3, 4), gp_Dir(0, 1, 1), gp_Dir(1, 0, 0));
  Patch patch = cylinder_patch(axis, 10);
  patch.mid_cylinder.SetRadius(9.5);
  const double angle = c.angle_degrees * kPi / 180;
  const gp_Dir radial(std::cos(angle) * gp_Vec(axis.XDirection()) +
                      std::sin(angle) * gp_Vec(axis.YDirection()));
  const gp_Pnt point = axis.Location()
                           .Translated(c.axial * gp_Vec(axis.Direction()))
                           .Translated(c.distance_from_axis * gp_Vec(radial));
  const Point2D local = patch_local_2d(patch, point);
  EXPECT_NEAR(local.x, c.axial, 1e-9);
  EXPECT_NEAR(local.y, c.expected_v, 1e-9);
  const gp_Pnt on_surface = project_to_patch_surface(patch, point);
  EXPECT_NEAR(gp_Lin(axis.Axis()).Distance(on_surface), 10, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CylinderUnrollTest,
    ::testing::Values(CylinderPointCase{"PlusQuarter", 90, 5, 10, 5 * kPi},
                      CylinderPointCase{"MinusQuarter", -90, 5, 10, -5 * kPi},
                      CylinderPointCase{"InsideTheMidSurface", 90, 5, 7, 5 * kPi},
                      CylinderPointCase{"Reference", 0, -3, 12, 0},
                      CylinderPointCase{"JustBeforeTheSeam", 179, 1, 10, 10 * kPi * 179 / 180},
                      CylinderPointCase{"JustAfterTheSeam", 181, 1, 10, -10 * kPi * 179 / 180},
                      CylinderPointCase{"OnTheAxis", 45, 8, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CylinderUnrollTest, PointOnTheAxisProjectsAlongTheReferenceDirection) {
  const gp_Ax3 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0));
  const Patch patch = cylinder_patch(axis, 4);
  EXPECT_TRUE(project_to_patch_surface(patch, gp_Pnt(0, 0, 6)).IsEqual(gp_Pnt(0, 4, 6), 1e-12));
}

TEST(BuildPatchPolygonsTest, TiltedPlanarFaceWithAHoleGivesItsOutlineInTheFrame) {
  const gp_Ax3 frame = tilted_frame();
  const auto at = [&](double u, double v) {
    return plane_point(frame.Location(), frame.XDirection(), frame.YDirection(), u, v);
  };
  Patch patch = plane_patch(frame);
  // The mid plane lies half a sheet below the face; the frame still measures from the same origin.
  patch.mid_plane = gp_Pln(frame.Translated(-0.5 * gp_Vec(frame.Direction())));
  patch.reference_face =
      planar_face(gp_Pln(frame), {polygon_wire({at(0, 0), at(20, 0), at(20, 10), at(0, 10)}),
                                  polygon_wire({at(2, 2), at(2, 4), at(5, 4), at(5, 2)})});
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  const FlatPolygon& polygon = polygons.front();
  EXPECT_NEAR(boost::geometry::area(polygon), 200 - 6, 1e-9);
  EXPECT_LT(signed_shoelace(polygon.outer()), 0);
  expect_ring_cycle(polygon.outer(), {{0, 0}, {0, 10}, {20, 10}, {20, 0}}, 1e-9);
  ASSERT_EQ(polygon.inners().size(), 1u);
  EXPECT_GT(signed_shoelace(polygon.inners()[0]), 0);
  expect_ring_cycle(polygon.inners()[0], {{2, 2}, {5, 2}, {5, 4}, {2, 4}}, 1e-9);
}

TEST(BuildPatchPolygonsTest, RectangleWithSplitSidesKeepsOnlyItsCorners) {
  const Patch patch = plane_patch(gp_Ax3());
  const TopoDS_Wire wire =
      polygon_wire({gp_Pnt(0, 0, 0), gp_Pnt(3, 0, 0), gp_Pnt(7, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 2, 0),
                    gp_Pnt(10, 5, 0), gp_Pnt(6, 5, 0), gp_Pnt(0, 5, 0), gp_Pnt(0, 1, 0)});
  Patch with_face = patch;
  with_face.reference_face = planar_face(gp_Pln(), {wire});
  const PolygonList polygons = build_patch_polygons(with_face);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_TRUE(polygons[0].inners().empty());
  expect_ring_cycle(polygons[0].outer(), {{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 0.0);
}

TEST(BuildPatchPolygonsTest, OuterRingIsChosenByAreaAndHolesKeepWireOrder) {
  const auto square = [](double x, double y, double size) {
    return polygon_wire(
        {gp_Pnt(x, y, 0), gp_Pnt(x + size, y, 0), gp_Pnt(x + size, y + size, 0), gp_Pnt(x, y + size, 0)});
  };
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = planar_face(gp_Pln(), {square(1, 1, 2), square(0, 0, 20), square(10, 10, 3)});
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_NEAR(boost::geometry::area(polygons[0].outer()), 400, 1e-9);
  ASSERT_EQ(polygons[0].inners().size(), 2u);
  EXPECT_NEAR(boost::geometry::area(polygons[0].inners()[0]), -4, 1e-9);
  EXPECT_NEAR(boost::geometry::area(polygons[0].inners()[1]), -9, 1e-9);
}

TEST(BuildPatchPolygonsTest, EqualAreasLeaveTheFirstWireOuter) {
  const auto square = [](double x) {
    return polygon_wire({gp_Pnt(x, 0, 0), gp_Pnt(x + 1, 0, 0), gp_Pnt(x + 1, 1, 0), gp_Pnt(x, 1, 0)});
  };
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = planar_face(gp_Pln(), {square(5), square(0)});
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_NEAR(polygons[0].outer()[0].x(), 5.5, 0.5);
  ASSERT_EQ(polygons[0].inners().size(), 1u);
  EXPECT_NEAR(polygons[0].inners()[0][0].x(), 0.5, 0.5);
}

TEST(BuildPatchPolygonsTest, ReversedEdgesContributeTheirSamplesBackwards) {
  // A rectangle whose top is an arc bulging upwards, stored left to right but walked right to left.
  const gp_Circ circle(gp_Ax2(gp_Pnt(5, 0, 0), gp_Dir(0, 0, -1)), std::sqrt(50.0));
  BRepBuilderAPI_MakeWire maker;
  maker.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
  maker.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(10, 0, 0), gp_Pnt(10, 5, 0)).Edge());
  maker.Add(BRepBuilderAPI_MakeEdge(circle, gp_Pnt(0, 5, 0), gp_Pnt(10, 5, 0)).Edge());
  maker.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 5, 0), gp_Pnt(0, 0, 0)).Edge());
  const TopoDS_Wire wire = maker.Wire();
  int reversed = 0;
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    reversed += explorer.Orientation() == TopAbs_REVERSED ? 1 : 0;
  }
  ASSERT_EQ(reversed, 1);
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = planar_face(gp_Pln(), {wire});
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  std::vector<Point2D> clockwise{{0, 0}};
  for (int i = 0; i < 16; ++i) {
    const double angle = kPi * (0.75 - 0.5 * i / 15);
    clockwise.push_back({5 + std::sqrt(50.0) * std::cos(angle), std::sqrt(50.0) * std::sin(angle)});
  }
  clockwise.push_back({10, 0});
  expect_ring_cycle(polygons[0].outer(), clockwise, 1e-9);
}

TEST(BuildPatchPolygonsTest, CircularHoleStaysASampledRing) {
  Patch patch = plane_patch(gp_Ax3());
  BRepBuilderAPI_MakeFace maker(gp_Pln(),
                                BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 10))));
  maker.Add(
      TopoDS::Wire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 5))).Wire().Reversed()));
  patch.reference_face = maker.Face();
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0].outer().size(), 32u);
  ASSERT_EQ(polygons[0].inners().size(), 1u);
  EXPECT_EQ(polygons[0].inners()[0].size(), 16u);
  EXPECT_GT(boost::geometry::area(polygons[0]), 0);
}

TEST(BuildPatchPolygonsTest, QuarterCylinderUnrollsToARectangle) {
  const gp_Ax3 axis(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  Patch patch = cylinder_patch(axis, 9.5);
  patch.reference_face = BRepBuilderAPI_MakeFace(gp_Cylinder(axis, 10), 0, kPi / 2, 0, 20).Face();
  const PolygonList polygons = build_patch_polygons(patch);
  ASSERT_EQ(polygons.size(), 1u);
  const double arc = 9.5 * kPi / 2;
  expect_ring_cycle(polygons[0].outer(), {{0, 0}, {0, arc}, {20, arc}, {20, 0}}, 1e-9);
}

TEST(BuildPatchPolygonsTest, FaceSeenEdgeOnGivesNoPolygon) {
  Patch patch = plane_patch(gp_Ax3(gp_Pnt(), gp_Dir(0, 1, 0), gp_Dir(1, 0, 0)));
  patch.reference_face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 10, 0, 5).Face();
  EXPECT_TRUE(build_patch_polygons(patch).empty());
}

TEST(BuildPatchPolygonsTest, NullFaceGivesNoPolygon) { EXPECT_TRUE(build_patch_polygons(Patch{}).empty()); }

struct TriangleCase {
  double base;
  bool kept;
};

class RingAreaThresholdTest : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(RingAreaThresholdTest, KeepsRingsOnlyAboveAThousandthOfASquareUnit) {
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = planar_face(
      gp_Pln(), {polygon_wire({gp_Pnt(0, 0, 0), gp_Pnt(GetParam().base, 0, 0), gp_Pnt(0, 1, 0)})});
  EXPECT_EQ(build_patch_polygons(patch).size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Triangles, RingAreaThresholdTest,
                         ::testing::Values(TriangleCase{0.002, false}, TriangleCase{0.0019, false},
                                           TriangleCase{0.0020001, true}, TriangleCase{1, true}));

TEST(PatchPolygonsTest, CachedListIsUsedEvenWhenEmpty) {
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 10, 0, 5).Face();
  EXPECT_EQ(patch_polygons(patch).size(), 1u);
  patch.cached_polygons = PolygonList{};
  EXPECT_TRUE(patch_polygons(patch).empty());
  EXPECT_TRUE(to_sheet_polygons(patch).empty());
  EXPECT_TRUE(collect_patch_vertices(patch).empty());
}

TEST(CollectPatchVerticesTest, ListsOuterThenInnerRingPointsWithClosingPoints) {
  Patch patch;
  FlatPolygon polygon = rectangle(0, 0, 10, 10);
  polygon.inners().push_back(ring_of({{2, 2}, {3, 2}, {3, 3}, {2, 2}}));
  patch.cached_polygons = PolygonList{polygon, rectangle(20, 0, 21, 1)};
  const std::vector<Point2D> vertices = collect_patch_vertices(patch);
  ASSERT_EQ(vertices.size(), 14u);
  EXPECT_EQ(vertices[4].x, 0);
  EXPECT_EQ(vertices[4].y, 0);
  EXPECT_EQ(vertices[5].x, 2);
  EXPECT_EQ(vertices[7].y, 3);
  EXPECT_EQ(vertices[9].x, 20);
}

TEST(ToSheetPolygonsTest, MirroredTransformStillGivesAClockwiseOuterRing) {
  Patch patch;
  FlatPolygon polygon = rectangle(0, 0, 4, 2);
  polygon.inners().push_back(ring_of({{1, 0.5}, {2, 0.5}, {2, 1}, {1, 0.5}}));
  patch.cached_polygons = PolygonList{polygon};
  patch.transform = Transform2D{100, 50, 1, 0, 0, -1};
  const PolygonList sheet = to_sheet_polygons(patch);
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_LT(signed_shoelace(sheet[0].outer()), 0);
  ASSERT_EQ(sheet[0].inners().size(), 1u);
  EXPECT_GT(signed_shoelace(sheet[0].inners()[0]), 0);
  EXPECT_NEAR(boost::geometry::area(sheet[0]), 8 - 0.25, 1e-12);
  for (const FlatPoint& point : sheet[0].outer()) {
    EXPECT_TRUE(point.x() == 100 || point.x() == 104);
    EXPECT_TRUE(point.y() == 50 || point.y() == 48);
  }
}

TEST(ToSheetPolygonsTest, RebuildsFromTheFaceWithoutACache) {
  Patch patch = plane_patch(gp_Ax3());
  patch.reference_face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 10, 0, 5).Face();
  patch.transform = Transform2D{-1, 2, 0, -1, 1, 0};
  const PolygonList sheet = to_sheet_polygons(patch);
  ASSERT_EQ(sheet.size(), 1u);
  expect_ring_cycle(sheet[0].outer(), {{-1, 2}, {-6, 2}, {-6, 12}, {-1, 12}}, 1e-12);
}

// An arc bulging off the chord (0, 0)-(10, 0); its samples peak at the ninth one, 0.48 pi round.
TopoDS_Face arc_over_chord() {
  const gp_Circ circle(gp_Ax2(gp_Pnt(5, 0, 0), gp_Dir(0, 0, 1)), 5);
  const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(circle, 0, 0.9 * kPi).Edge();
  const auto [arc_start, arc_end] = edge_end_points(arc);
  BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), arc_start).Edge(), arc,
                               BRepBuilderAPI_MakeEdge(arc_end, gp_Pnt(0, 0, 0)).Edge());
  return BRepBuilderAPI_MakeFace(wire.Wire()).Face();
}

struct FarthestCase {
  const char* name;
  std::optional<PolygonList> cached;
  bool with_face;
  std::optional<Point2D> expected;
};

class FarthestPointTest : public ::testing::TestWithParam<FarthestCase> {};

TEST_P(FarthestPointTest, FindsThePointFarthestFromTheLine) {
  Patch patch = plane_patch(gp_Ax3());
  patch.cached_polygons = GetParam().cached;
  if (GetParam().with_face) {
    patch.reference_face = arc_over_chord();
  }
  const std::optional<Point2D> point = farthest_point_from_line(patch, Point2D{0, 0}, Point2D{10, 0});
  ASSERT_EQ(point.has_value(), GetParam().expected.has_value());
  if (point) {
    EXPECT_NEAR(point->x, GetParam().expected->x, 1e-9);
    EXPECT_NEAR(point->y, GetParam().expected->y, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarthestPointTest,
    ::testing::Values(FarthestCase{"FirstVertexOfLargestMeasure", PolygonList{rectangle(0, 0, 1, 1)}, true,
                                   Point2D{0, 1}},
                      FarthestCase{"VerticesOnTheLineDeferToEdgeSamples", PolygonList{rectangle(2, 0, 8, 0)},
                                   true, Point2D{5 + 5 * std::cos(0.48 * kPi), 5 * std::sin(0.48 * kPi)}},
                      FarthestCase{"VerticesOnTheLineWithoutAFace", PolygonList{rectangle(2, 0, 8, 0)}, false,
                                   Point2D{2, 0}},
                      FarthestCase{"OutlineRebuiltFromTheFace", std::nullopt, true,
                                   Point2D{5 + 5 * std::cos(0.48 * kPi), 5 * std::sin(0.48 * kPi)}},
                      FarthestCase{"NothingToScan", PolygonList{}, false, std::nullopt},
                      FarthestCase{"NullFaceWithoutACache", std::nullopt, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class CentroidTest : public ::testing::Test {
 protected:
  static FaceRecord face_record(int index, const gp_Pnt& centroid) {
    FaceRecord record;
    record.index = index;
    record.centroid = centroid;
    return record;
  }
};

TEST_F(CentroidTest, CachedPolygonsAreWeightedByArea) {
  std::vector<Patch> patches(1);
  patches[0].cached_polygons = PolygonList{rectangle(-0.5, -1, 0.5, 1), rectangle(3, -1.5, 5, 1.5)};
  compute_patch_centroids(patches, {});
  EXPECT_NEAR(patches[0].centroid.x, 3, 1e-12);
  EXPECT_NEAR(patches[0].centroid.y, 0, 1e-12);
}

TEST_F(CentroidTest, HolesMoveThePolygonCentroid) {
  std::vector<Patch> patches(1);
  FlatPolygon polygon = rectangle(0, 0, 4, 4);
  polygon.inners().push_back(ring_of({{0, 0}, {2, 0}, {2, 4}, {0, 4}, {0, 0}}));
  patches[0].cached_polygons = PolygonList{polygon};
  compute_patch_centroids(patches, {});
  EXPECT_NEAR(patches[0].centroid.x, 3, 1e-12);
  EXPECT_NEAR(patches[0].centroid.y, 2, 1e-12);
}

TEST_F(CentroidTest, TinyOrMissingPolygonsFallBackToTheFirstFaceCentre) {
  std::vector<Patch> patches(3, plane_patch(gp_Ax3(gp_Pnt(1, 1, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0))));
  patches[0].face_a = 2;
  patches[0].cached_polygons = PolygonList{rectangle(0, 0, 1e-4, 1e-3)};
  patches[1].face_a = 3;
  patches[1].cached_polygons = PolygonList{};
  patches[2].face_a = 2;
  const std::vector<FaceRecord> faces{face_record(3, gp_Pnt(-1, 0, 4)), face_record(2, gp_Pnt(4, 6, 9)),
                                      face_record(2, gp_Pnt(100, 100, 100))};
  compute_patch_centroids(patches, faces);
  EXPECT_NEAR(patches[0].centroid.x, 3, 1e-12);
  EXPECT_NEAR(patches[0].centroid.y, 5, 1e-12);
  EXPECT_NEAR(patches[1].centroid.x, -2, 1e-12);
  EXPECT_NEAR(patches[1].centroid.y, -1, 1e-12);
  EXPECT_NEAR(patches[2].centroid.x, 3, 1e-12);
}

TEST_F(CentroidTest, UnknownFaceIndexEscapesAsOutOfRangeAfterEarlierPatchesAreSet) {
  std::vector<Patch> patches(3, plane_patch(gp_Ax3()));
  patches[0].face_a = 1;
  patches[1].face_a = 7;
  patches[2].face_a = 1;
  patches[2].centroid = Point2D{-9, -9};
  try {
    compute_patch_centroids(patches, {face_record(1, gp_Pnt(2, 3, 0))});
    FAIL() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "map::at");
  }
  EXPECT_NEAR(patches[0].centroid.x, 2, 1e-12);
  EXPECT_EQ(patches[2].centroid.x, -9);
}

TEST_F(CentroidTest, CachedPolygonWithoutAnOuterRingRaisesTheCentroidFailure) {
  std::vector<Patch> patches(1);
  FlatPolygon polygon;
  polygon.inners().push_back(ring_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  patches[0].cached_polygons = PolygonList{polygon};
  EXPECT_THROW(compute_patch_centroids(patches, {}), boost::geometry::centroid_exception);
}

}  // namespace
}  // namespace plivorant::unfold
