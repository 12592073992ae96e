#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <gp.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/loop_splitting.hpp"
#include "plivorant/unfold/detail/seam_graph.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

TopoDS_Wire closed_polygon(const std::vector<gp_Pnt>& corners) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const gp_Pnt& corner : corners) {
    polygon.Add(corner);
  }
  polygon.Close();
  return polygon.Wire();
}

// A planar face in z = 0, optionally with one hole.
TopoDS_Face polygon_face(const std::vector<gp_Pnt>& outline, const std::vector<gp_Pnt>& hole = {}) {
  BRepBuilderAPI_MakeFace face(closed_polygon(outline), true);
  if (!hole.empty()) {
    face.Add(TopoDS::Wire(closed_polygon(hole).Reversed()));
  }
  return face.Face();
}

Seam seam_to(int to, const gp_Pnt& start, const gp_Pnt& end, int edge_id) {
  Seam seam;
  seam.to = to;
  seam.start = start;
  seam.end = end;
  seam.edge_ids = {edge_id};
  return seam;
}

Patch plane_patch(int id, const TopoDS_Face& face) {
  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::PLANE;
  patch.reference_face = face;
  const gp_Ax3 frame(gp::Origin(), gp::DZ(), gp::DX());
  patch.mid_plane = gp_Pln(frame);
  patch.frame_origin = frame.Location();
  patch.frame_x = frame.XDirection();
  patch.frame_y = frame.YDirection();
  return patch;
}

Patch cylinder_patch(int id) {
  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::CYLINDER;
  return patch;
}

// One planar wall of a ring: its outline in z = 0 and its two seam lines.
struct Wall {
  std::vector<gp_Pnt> outline;
  std::vector<gp_Pnt> hole;
  gp_Pnt seam0_start, seam0_end, seam1_start, seam1_end;
};

Wall rectangle_wall(double width, double height) {
  return Wall{{gp_Pnt(0, 0, 0), gp_Pnt(width, 0, 0), gp_Pnt(width, height, 0), gp_Pnt(0, height, 0)},
              {},
              gp_Pnt(0, 0, 0),
              gp_Pnt(width, 0, 0),
              gp_Pnt(0, height, 0),
              gp_Pnt(width, height, 0)};
}

int edge_between(int a, int b) { return 10 * std::min(a, b) + std::max(a, b); }

// The ring 1 - 2 - 3 - 4 - 1: patch 1 a bend (or a plane), patches 2 to 4 the walls; each seam's
// one edge id names the two patches it joins. Seams run by ascending neighbour id.
std::vector<Patch> ring_of(const std::vector<Wall>& walls, bool first_is_bend = true) {
  std::vector<Patch> patches;
  patches.push_back(first_is_bend ? cylinder_patch(1)
                                  : plane_patch(1, polygon_face(rectangle_wall(10, 10).outline)));
  patches[0].seams = {seam_to(2, gp_Pnt(), gp_Pnt(10, 0, 0), edge_between(1, 2)),
                      seam_to(4, gp_Pnt(), gp_Pnt(10, 0, 0), edge_between(1, 4))};
  const int count = static_cast<int>(walls.size());
  for (int i = 0; i < count; ++i) {
    const int id = i + 2;
    const int previous = id - 1;
    const int next = id == count + 1 ? 1 : id + 1;
    const Wall& wall = walls[i];
    Patch patch = plane_patch(id, polygon_face(wall.outline, wall.hole));
    const int low = std::min(previous, next);
    const int high = std::max(previous, next);
    patch.seams = {seam_to(low, wall.seam0_start, wall.seam0_end, edge_between(id, low)),
                   seam_to(high, wall.seam1_start, wall.seam1_end, edge_between(id, high))};
    patches.push_back(patch);
  }
  return patches;
}

const Patch& patch_with_id(const std::vector<Patch>& patches, int id) {
  const auto found =
      std::find_if(patches.begin(), patches.end(), [id](const Patch& p) { return p.id == id; });
  EXPECT_NE(found, patches.end()) << "no patch " << id;
  return *found;
}

double polygons_area(const PolygonList& polygons) {
  double area = 0.0;
  for (const FlatPolygon& polygon : polygons) {
    area += boost::geometry::area(polygon);
  }
  return area;
}

struct CutChoiceCase {
  std::string name;
  std::vector<Wall> walls;
  int cut_id;
};

class CutWallChoiceTest : public ::testing::TestWithParam<CutChoiceCase> {};

TEST_P(CutWallChoiceTest, CutsTheExpectedWall) {
  std::vector<Patch> patches = ring_of(GetParam().walls);
  ASSERT_TRUE(split_closed_loops(patches));
  ASSERT_EQ(patches.size(), 5u);
  EXPECT_EQ(patches.back().id, 5);
  EXPECT_EQ(patch_with_id(patches, GetParam().cut_id).seams.size(), 1u);
  EXPECT_TRUE(patch_with_id(patches, GetParam().cut_id).cached_polygons.has_value());
}

Wall trapezoid_wall() {
  return Wall{{gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0), gp_Pnt(25, 10, 0), gp_Pnt(5, 10, 0)},
              {},
              gp_Pnt(0, 0, 0),
              gp_Pnt(30, 0, 0),
              gp_Pnt(5, 10, 0),
              gp_Pnt(25, 10, 0)};
}

Wall holed_wall() {
  Wall wall = rectangle_wall(30, 10);
  wall.hole = {gp_Pnt(10, 3, 0), gp_Pnt(20, 3, 0), gp_Pnt(20, 7, 0), gp_Pnt(10, 7, 0)};
  return wall;
}

Wall collinear_seam_wall() {
  Wall wall = rectangle_wall(30, 10);
  wall.seam0_end = gp_Pnt(10, 0, 0);
  wall.seam1_start = gp_Pnt(20, 0, 0);
  wall.seam1_end = gp_Pnt(30, 0, 0);
  return wall;
}

// Breadth-first order from patch 1 is 1, 2, 4, 3: wall 4 is met before wall 3.
INSTANTIATE_TEST_SUITE_P(
    Walls, CutWallChoiceTest,
    ::testing::Values(CutChoiceCase{"LargestOutlineWins",
                                    {rectangle_wall(10, 10), rectangle_wall(30, 10), rectangle_wall(10, 20)},
                                    3},
                      CutChoiceCase{"EqualAreasTakeTheWallMetFirst",
                                    {rectangle_wall(10, 10), rectangle_wall(20, 10), rectangle_wall(10, 20)},
                                    4},
                      CutChoiceCase{"ObliqueOutlineLosesDespiteItsArea",
                                    {rectangle_wall(10, 10), trapezoid_wall(), rectangle_wall(10, 20)},
                                    4},
                      CutChoiceCase{"WallWithAHoleIsNeverCut",
                                    {rectangle_wall(10, 10), holed_wall(), rectangle_wall(10, 20)},
                                    4},
                      CutChoiceCase{"WallWithCollinearSeamsIsNeverCut",
                                    {rectangle_wall(10, 10), collinear_seam_wall(), rectangle_wall(10, 20)},
                                    4}),
    [](const ::testing::TestParamInfo<CutChoiceCase>& info) { return info.param.name; });

TEST(SplitClosedLoopsTest, SplitsTheWallIntoTwoHalvesAndRelinksTheFarNeighbour) {
  std::vector<Patch> patches =
      ring_of({rectangle_wall(10, 10), rectangle_wall(20, 10), rectangle_wall(10, 20)});
  ASSERT_TRUE(split_closed_loops(patches));

  ASSERT_EQ(patches.size(), 5u);
  const Patch& half_a = patches[3];
  const Patch& half_b = patches[4];
  EXPECT_EQ(half_a.id, 4);
  EXPECT_EQ(half_b.id, 5);
  for (const Patch* half : {&half_a, &half_b}) {
    EXPECT_EQ(half->kind, PatchKind::PLANE);
    ASSERT_EQ(half->seams.size(), 1u);
    ASSERT_TRUE(half->cached_polygons.has_value());
    EXPECT_NEAR(polygons_area(*half->cached_polygons), 100.0, 1e-9);
    EXPECT_NEAR(half->area, 100.0, 1e-9);
    ASSERT_EQ(half->segments.size(), 1u);
    EXPECT_NEAR(half->segments[0].x0, 0.0, 1e-9);
    EXPECT_NEAR(half->segments[0].y0, 10.0, 1e-9);
    EXPECT_NEAR(half->segments[0].x1, 10.0, 1e-9);
    EXPECT_NEAR(half->segments[0].y1, 10.0, 1e-9);
    EXPECT_FALSE(half->placed);
  }
  // The half below the cut keeps the seam of smaller offset, along y = 0 towards patch 1.
  EXPECT_EQ(half_a.seams[0].to, 1);
  EXPECT_EQ(half_b.seams[0].to, 3);
  for (const FlatPoint& point : half_a.cached_polygons->front().outer()) {
    EXPECT_LE(point.y(), 10.0 + 1e-9);
  }
  for (const FlatPoint& point : half_b.cached_polygons->front().outer()) {
    EXPECT_GE(point.y(), 10.0 - 1e-9);
  }
  EXPECT_EQ(half_a.edge_ids, std::set<int>{edge_between(1, 4)});
  EXPECT_EQ(half_b.edge_ids, std::set<int>{edge_between(3, 4)});

  EXPECT_EQ(patches[0].seams[1].to, 4);
  EXPECT_EQ(patches[2].seams[1].to, 5);
  EXPECT_EQ(patches[2].edge_ids, (std::set<int>{edge_between(2, 3), edge_between(3, 4)}));
  EXPECT_FALSE(patches[1].cached_polygons.has_value());
}

TEST(SplitClosedLoopsTest, NewIdsFollowTheLargestIdNotTheListLength) {
  std::vector<Patch> patches =
      ring_of({rectangle_wall(10, 10), rectangle_wall(20, 10), rectangle_wall(10, 20)});
  Patch stray = plane_patch(17, polygon_face(rectangle_wall(5, 5).outline));
  patches.insert(patches.begin(), stray);
  ASSERT_TRUE(split_closed_loops(patches));
  ASSERT_EQ(patches.size(), 6u);
  EXPECT_EQ(patches.back().id, 18);
  EXPECT_EQ(patch_with_id(patches, 3).seams[1].to, 18);
}

std::vector<Patch> square_tube_patches() {
  const fixtures::SheetProfile profile = fixtures::square_tube_profile();
  const TopoDS_Shape shape = fixtures::make_bent_profile(profile);
  std::vector<Patch> patches = build_patches(build_face_records(shape), profile.thickness);
  build_seams(shape, patches, profile.thickness);
  return patches;
}

// Walls 40 and 30 long alternate around the tube, all 40 wide; bends have inner radius 3.
TEST(SquareTubeTest, CutsOneLongWallAndOpensTheRing) {
  std::vector<Patch> patches = square_tube_patches();
  ASSERT_EQ(patches.size(), 8u);
  for (const Patch& patch : patches) {
    ASSERT_EQ(patch.seams.size(), 2u) << patch.id;
  }

  ASSERT_TRUE(split_closed_loops(patches));

  ASSERT_EQ(patches.size(), 9u);
  const Patch& half_b = patches.back();
  ASSERT_EQ(half_b.id, 9);
  const auto cut =
      std::find_if(patches.begin(), patches.end() - 1, [](const Patch& p) { return p.seams.size() == 1; });
  ASSERT_NE(cut, patches.end() - 1);
  const Patch& half_a = *cut;
  EXPECT_EQ(std::count_if(patches.begin(), patches.end(), [](const Patch& p) { return p.seams.size() == 1; }),
            2);
  EXPECT_EQ(half_a.kind, PatchKind::PLANE);
  EXPECT_TRUE(half_a.reference_face.IsSame(half_b.reference_face));
  EXPECT_NEAR(half_a.area + half_b.area, 1600.0, 1e-6);
  EXPECT_NEAR(half_a.area, 800.0, 1e-6);

  // The bend beyond the new half now points at 9; the bend beyond the old half still at its id.
  const Patch& beyond_b = patch_with_id(patches, half_b.seams[0].to);
  const Patch& beyond_a = patch_with_id(patches, half_a.seams[0].to);
  EXPECT_NE(beyond_a.id, beyond_b.id);
  const auto points_at = [](const Patch& patch, int id) {
    return std::count_if(patch.seams.begin(), patch.seams.end(), [id](const Seam& s) { return s.to == id; });
  };
  EXPECT_EQ(points_at(beyond_b, 9), 1);
  EXPECT_EQ(points_at(beyond_b, half_a.id), 0);
  EXPECT_EQ(points_at(beyond_a, half_a.id), 1);
  for (const Patch& patch : patches) {
    std::set<int> expected;
    for (const Seam& seam : patch.seams) {
      expected.insert(seam.edge_ids.begin(), seam.edge_ids.end());
    }
    EXPECT_EQ(patch.edge_ids, expected) << patch.id;
  }

  anchor_single_seam_planes(patches);

  // Each half now runs from its seam (y = 0) into the face up to the cut line, 20 away.
  for (const Patch* half : std::vector<const Patch*>{&half_a, &half_b}) {
    const Seam& seam = half->seams[0];
    EXPECT_NEAR(half->frame_origin.Distance(gp_Pnt((seam.start.XYZ() + seam.end.XYZ()) / 2.0)), 0.0, 1e-9);
    double low = 1e9;
    double high = -1e9;
    for (const FlatPoint& point : half->cached_polygons->front().outer()) {
      low = std::min(low, point.y());
      high = std::max(high, point.y());
    }
    EXPECT_NEAR(low, 0.0, 1e-6);
    EXPECT_NEAR(high, 20.0, 1e-6);
    EXPECT_GT(boost::geometry::area(half->cached_polygons->front()), 0.0);
    ASSERT_EQ(half->segments.size(), 1u);
    EXPECT_NEAR(half->segments[0].y0, 20.0, 1e-6);
    EXPECT_NEAR(half->segments[0].y1, 20.0, 1e-6);
    EXPECT_NEAR(std::abs(half->segments[0].x1 - half->segments[0].x0), 40.0, 1e-6);
  }
}

struct UncutCase {
  std::string name;
  std::vector<Patch> patches;
};

class UncutGraphTest : public ::testing::TestWithParam<UncutCase> {};

TEST_P(UncutGraphTest, LeavesThePatchesAlone) {
  std::vector<Patch> patches = GetParam().patches;
  EXPECT_FALSE(split_closed_loops(patches));
  ASSERT_EQ(patches.size(), GetParam().patches.size());
  for (std::size_t i = 0; i < patches.size(); ++i) {
    EXPECT_EQ(patches[i].id, GetParam().patches[i].id);
    EXPECT_EQ(patches[i].seams.size(), GetParam().patches[i].seams.size());
    EXPECT_FALSE(patches[i].cached_polygons.has_value());
    EXPECT_TRUE(patches[i].edge_ids.empty());
  }
}

std::vector<Patch> three_patch_ring() {
  std::vector<Patch> patches = ring_of({rectangle_wall(10, 10), rectangle_wall(20, 10)});
  patches[0].seams[1].to = 3;
  return patches;
}

std::vector<Patch> chain() {
  std::vector<Patch> patches =
      ring_of({rectangle_wall(10, 10), rectangle_wall(20, 10), rectangle_wall(10, 20)});
  patches[0].seams.pop_back();
  patches[3].seams.erase(patches[3].seams.begin());
  return patches;
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, UncutGraphTest,
    ::testing::Values(
        UncutCase{"ThreePatchRing", three_patch_ring()},
        UncutCase{"RingWithoutABend",
                  ring_of({rectangle_wall(10, 10), rectangle_wall(20, 10), rectangle_wall(10, 20)}, false)},
        UncutCase{"Chain", chain()},
        UncutCase{"RingWithoutACuttableWall", ring_of({holed_wall(), collinear_seam_wall(), holed_wall()})}),
    [](const ::testing::TestParamInfo<UncutCase>& info) { return info.param.name; });

struct CrossingCase {
  std::string name;
  std::vector<Point2D> ring;
  Point2D normal;
  double offset;
  std::vector<Point2D> expected;
};

class RingLineIntersectionsTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(RingLineIntersectionsTest, FindsTheCrossings) {
  const std::vector<Point2D> crossings =
      ring_line_intersections(fixtures::ring_of(GetParam().ring), GetParam().normal, GetParam().offset);
  ASSERT_EQ(crossings.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    EXPECT_NEAR(crossings[i].x, GetParam().expected[i].x, 1e-9);
    EXPECT_NEAR(crossings[i].y, GetParam().expected[i].y, 1e-9);
  }
}

const std::vector<Point2D> unit_square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<Point2D> diamond{{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};

INSTANTIATE_TEST_SUITE_P(
    Rings, RingLineIntersectionsTest,
    ::testing::Values(CrossingCase{"MidLine", unit_square, {0, 1}, 5.0, {{10, 5}, {0, 5}}},
                      CrossingCase{"LineAlongTheBottomEdge", unit_square, {0, 1}, 0.0, {}},
                      CrossingCase{"LineAlongTheTopEdge", unit_square, {0, 1}, 10.0, {}},
                      CrossingCase{"LineThroughTwoVertices", diamond, {0, 1}, 5.0, {{10, 5}, {0, 5}}},
                      CrossingCase{"LineMissingTheRing", unit_square, {0, 1}, 12.0, {}},
                      CrossingCase{"SinglePoint", {{1, 1}}, {0, 1}, 1.0, {}}),
    [](const ::testing::TestParamInfo<CrossingCase>& info) { return info.param.name; });

TEST(StripRectangleTest, IsAClockwiseClosedRing) {
  const FlatPolygon strip = make_strip_rectangle({1, 0}, {0, 1}, 0, 2, 0, 1);
  const std::vector<Point2D> expected{{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}};
  ASSERT_EQ(strip.outer().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(strip.outer()[i].x(), expected[i].x);
    EXPECT_DOUBLE_EQ(strip.outer()[i].y(), expected[i].y);
  }
  EXPECT_TRUE(strip.inners().empty());
}

TEST(StripRectangleTest, SpansTheRotatedFrame) {
  const FlatPolygon strip = make_strip_rectangle({0, 1}, {-1, 0}, -1, 3, 0, 2);
  EXPECT_NEAR(boost::geometry::area(strip), 8.0, 1e-12);
}

TEST(KeepPolygonsWithAreaTest, KeepsOnlyAreasAboveOneThousandth) {
  FlatPolygon holed = fixtures::rectangle(0, 0, 1, 1);
  FlatRing hole{
      {0.00025, 0.00025}, {0.99975, 0.00025}, {0.99975, 0.99975}, {0.00025, 0.99975}, {0.00025, 0.00025}};
  holed.inners().push_back(hole);
  boost::geometry::correct(holed);
  const FlatPolygon exact = fixtures::rectangle(0, 0, 0.001, 1);
  const FlatPolygon above = fixtures::rectangle(5, 0, 5.0011, 1);
  const FlatPolygon large = fixtures::rectangle(0, 0, 3, 3);

  const PolygonList kept = keep_polygons_with_area({exact, above, holed, large});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NEAR(boost::geometry::area(kept[0]), 0.0011, 1e-12);
  EXPECT_NEAR(boost::geometry::area(kept[1]), 9.0, 1e-12);
}

TEST(RelinkSeamTest, RepointsOnlyTheFirstMatchingSeamOfAKnownNeighbour) {
  std::vector<Patch> patches{cylinder_patch(1), cylinder_patch(2)};
  patches[1].seams = {seam_to(7, gp_Pnt(), gp_Pnt(), 1), seam_to(1, gp_Pnt(), gp_Pnt(), 2),
                      seam_to(1, gp_Pnt(), gp_Pnt(), 3)};
  const std::map<int, std::size_t> index_by_id{{1, 0}, {2, 1}};

  relink_seam(index_by_id, patches, 1, 2, 9);
  EXPECT_EQ(patches[1].seams[0].to, 7);
  EXPECT_EQ(patches[1].seams[1].to, 9);
  EXPECT_EQ(patches[1].seams[2].to, 1);

  relink_seam(index_by_id, patches, 1, 5, 9);
  relink_seam(index_by_id, patches, 4, 2, 9);
  EXPECT_EQ(patches[1].seams[2].to, 1);
}

struct AnchorCase {
  std::string name;
  double face_y_sign;
  double expected_y_sign;
};

class AnchorSingleSeamTest : public ::testing::TestWithParam<AnchorCase> {};

// A patch in z = 0 with one seam from (0,0,0) to (10,0,0); its face lies on one side of the seam.
TEST_P(AnchorSingleSeamTest, PutsTheFrameOnTheSeamWithYIntoTheFace) {
  const double s = GetParam().face_y_sign;
  Patch patch = plane_patch(
      1, polygon_face({gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 8 * s, 0), gp_Pnt(0, 8 * s, 0)}));
  patch.frame_origin = gp_Pnt(-2, 1, 0);
  patch.seams = {seam_to(2, gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), 1)};
  // Old frame coordinates of the 3-D points (1,1), (7,1), (7,3): offsets (3,0), (9,0), (9,2).
  FlatPolygon triangle;
  triangle.outer() = {{3, 0}, {9, 2}, {9, 0}, {3, 0}};
  boost::geometry::correct(triangle);
  patch.cached_polygons = PolygonList{triangle};
  patch.segments = {Segment2D{3, 0, 9, 2}};
  std::vector<Patch> patches{patch};

  anchor_single_seam_planes(patches);

  const Patch& anchored = patches[0];
  const double y = GetParam().expected_y_sign;
  EXPECT_NEAR(anchored.frame_origin.Distance(gp_Pnt(5, 0, 0)), 0.0, 1e-12);
  EXPECT_TRUE(anchored.frame_x.IsEqual(gp::DX(), 1e-12));
  EXPECT_TRUE(anchored.frame_y.IsEqual(gp_Dir(0, y, 0), 1e-12));

  ASSERT_EQ(anchored.cached_polygons->size(), 1u);
  const FlatPolygon& moved = anchored.cached_polygons->front();
  EXPECT_GT(boost::geometry::area(moved), 0.0);
  EXPECT_NEAR(boost::geometry::area(moved), 6.0, 1e-9);
  std::vector<Point2D> points;
  for (const FlatPoint& point : moved.outer()) {
    points.push_back({point.x(), point.y()});
  }
  const auto has = [&points](double px, double py) {
    return std::any_of(points.begin(), points.end(), [&](const Point2D& p) {
      return std::abs(p.x - px) < 1e-9 && std::abs(p.y - py) < 1e-9;
    });
  };
  EXPECT_TRUE(has(-4, y * 1));
  EXPECT_TRUE(has(2, y * 1));
  EXPECT_TRUE(has(2, y * 3));

  ASSERT_EQ(anchored.segments.size(), 1u);
  EXPECT_NEAR(anchored.segments[0].x0, -4, 1e-9);
  EXPECT_NEAR(anchored.segments[0].y0, y * 1, 1e-9);
  EXPECT_NEAR(anchored.segments[0].x1, 2, 1e-9);
  EXPECT_NEAR(anchored.segments[0].y1, y * 3, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sides, AnchorSingleSeamTest,
                         ::testing::Values(AnchorCase{"FaceOnThePositiveSide", 1.0, 1.0},
                                           AnchorCase{"FaceOnTheNegativeSide", -1.0, -1.0}),
                         [](const ::testing::TestParamInfo<AnchorCase>& info) { return info.param.name; });

TEST(AnchorSingleSeamTest, KeepsTheFrameWhereNoSingleUsableSeamExists) {
  const TopoDS_Face face = polygon_face(rectangle_wall(10, 8).outline);
  Patch two_seams = plane_patch(1, face);
  two_seams.seams = {seam_to(2, gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), 1),
                     seam_to(3, gp_Pnt(0, 8, 0), gp_Pnt(10, 8, 0), 2)};
  Patch bend = cylinder_patch(2);
  bend.seams = {seam_to(1, gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), 1)};
  Patch short_seam = plane_patch(3, face);
  short_seam.seams = {seam_to(1, gp_Pnt(0, 0, 0), gp_Pnt(5e-8, 0, 0), 2)};
  Patch seam_along_normal = plane_patch(4, face);
  seam_along_normal.seams = {seam_to(1, gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 3), 3)};
  std::vector<Patch> patches{two_seams, bend, short_seam, seam_along_normal};
  for (Patch& patch : patches) {
    patch.frame_origin = gp_Pnt(1, 2, 0);
    patch.segments = {Segment2D{1, 2, 3, 4}};
  }

  anchor_single_seam_planes(patches);

  for (const Patch& patch : patches) {
    EXPECT_NEAR(patch.frame_origin.Distance(gp_Pnt(1, 2, 0)), 0.0, 1e-12) << patch.id;
    EXPECT_TRUE(patch.frame_x.IsEqual(gp_Dir(1, 0, 0), 1e-12)) << patch.id;
    EXPECT_DOUBLE_EQ(patch.segments[0].x0, 1.0) << patch.id;
  }
  EXPECT_TRUE(patches[0].frame_y.IsEqual(gp::DY(), 1e-12));
}

}  // namespace
}  // namespace plivorant::unfold
