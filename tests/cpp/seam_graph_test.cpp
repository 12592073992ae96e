#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Wire.hxx>
#include <gp.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/seam_graph.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"
#include "plivorant/unfold/detail/vector_2d.hpp"

namespace plivorant::unfold {
namespace {

TopoDS_Edge line_edge(const gp_Pnt& a, const gp_Pnt& b) { return BRepBuilderAPI_MakeEdge(a, b); }

// A straight edge of any length, even below the modelling tolerance that BRepBuilderAPI enforces.
TopoDS_Edge ranged_line_edge(const gp_Pnt& origin, const gp_Dir& direction, double length) {
  BRep_Builder builder;
  TopoDS_Edge edge;
  builder.MakeEdge(edge, new Geom_Line(origin, direction), 1e-7);
  builder.Range(edge, 0.0, length);
  return edge;
}

TopoDS_Edge arc_edge(const gp_Pnt& a, const gp_Pnt& through, const gp_Pnt& b) {
  return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(a, through, b).Value());
}

// A face that merely carries edges: enough topology for the edge-to-face map, no valid outline.
TopoDS_Face face_carrying(const std::vector<TopoDS_Edge>& edges) {
  BRep_Builder builder;
  TopoDS_Face face;
  builder.MakeFace(face, new Geom_Plane(gp::XOY()), 1e-7);
  TopoDS_Wire wire;
  builder.MakeWire(wire);
  for (const TopoDS_Edge& edge : edges) {
    builder.Add(wire, edge);
  }
  builder.Add(face, wire);
  return face;
}

Patch plane_patch(int id, int face_a, int face_b, const gp_Ax3& frame) {
  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::PLANE;
  patch.face_a = face_a;
  patch.face_b = face_b;
  patch.mid_plane = gp_Pln(frame);
  patch.frame_origin = frame.Location();
  patch.frame_x = frame.XDirection();
  patch.frame_y = frame.YDirection();
  return patch;
}

// A bend whose mid surface is the cylinder of radius 5 about the y axis.
Patch cylinder_patch(int id, int face_a, int face_b) {
  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::CYLINDER;
  patch.face_a = face_a;
  patch.face_b = face_b;
  const gp_Ax3 position(gp::Origin(), gp::DY(), gp::DX());
  patch.mid_cylinder = gp_Cylinder(position, 5.0);
  patch.axis_location = position.Location();
  patch.axis_direction = position.Direction();
  patch.reference_direction = position.XDirection();
  patch.unroll_radius = 5.0;
  return patch;
}

const gp_Ax3 xy_frame(gp::Origin(), gp::DZ(), gp::DX());
const gp_Ax3 yz_frame(gp::Origin(), gp::DX(), gp::DY());

void expect_point(const gp_Pnt& actual, const gp_Pnt& expected) {
  EXPECT_NEAR(actual.X(), expected.X(), 1e-9);
  EXPECT_NEAR(actual.Y(), expected.Y(), 1e-9);
  EXPECT_NEAR(actual.Z(), expected.Z(), 1e-9);
}

void expect_point(const Point2D& actual, const Point2D& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

struct EdgeSpec {
  gp_Pnt start;
  gp_Pnt end;
};

struct GroupCase {
  std::string name;
  std::vector<EdgeSpec> edges;
  bool second_is_bend = false;
  std::vector<int> expected_edge_ids;  // empty: no seam
};

class SeamEdgeGroupTest : public ::testing::TestWithParam<GroupCase> {};

// Every edge lies on face 1 of patch 1 and face 3 of patch 2, so all of them form one group.
TEST_P(SeamEdgeGroupTest, ChoosesTheExpectedEdges) {
  const GroupCase& group_case = GetParam();
  std::vector<TopoDS_Edge> edges;
  for (const EdgeSpec& spec : group_case.edges) {
    edges.push_back(line_edge(spec.start, spec.end));
  }
  const TopoDS_Shape shape = fixtures::compound_of(
      {face_carrying(edges), face_carrying({}), face_carrying(edges), face_carrying({})});
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame), group_case.second_is_bend
                                                                 ? cylinder_patch(2, 3, 4)
                                                                 : plane_patch(2, 3, 4, yz_frame)};

  build_seams(shape, patches, 2.0);

  if (group_case.expected_edge_ids.empty()) {
    EXPECT_TRUE(patches[0].seams.empty());
    EXPECT_TRUE(patches[1].seams.empty());
    EXPECT_TRUE(patches[0].edge_ids.empty());
    return;
  }
  ASSERT_EQ(patches[0].seams.size(), 1u);
  ASSERT_EQ(patches[1].seams.size(), 1u);
  EXPECT_EQ(patches[0].seams[0].to, 2);
  EXPECT_EQ(patches[1].seams[0].to, 1);
  EXPECT_EQ(patches[0].seams[0].edge_ids, group_case.expected_edge_ids);
  EXPECT_EQ(patches[1].seams[0].edge_ids, group_case.expected_edge_ids);
  const std::set<int> expected_set(group_case.expected_edge_ids.begin(), group_case.expected_edge_ids.end());
  EXPECT_EQ(patches[0].edge_ids, expected_set);
  EXPECT_EQ(patches[1].edge_ids, expected_set);
}

gp_Pnt at(double x, double y, double z = 0.0) { return gp_Pnt(x, y, z); }

INSTANTIATE_TEST_SUITE_P(
    Groups, SeamEdgeGroupTest,
    ::testing::Values(
        GroupCase{"SingleStraightEdge", {{at(0, 0), at(0, 10)}}, false, {1}},
        GroupCase{"SingleEdgeAcrossTheBendAxis", {{at(0, 0), at(2, 10)}}, true, {}},
        GroupCase{"SingleEdgeAlongTheBendAxis", {{at(5, 0), at(5, 10)}}, true, {1}},
        GroupCase{"TwoPlanesHaveNoAxisTest", {{at(0, 0), at(2, 10)}}, false, {1}},
        // Ratios 0.7, 0.9 and 0.6 for the pairs (1, 2), (1, 3) and (2, 3).
        GroupCase{"HighestOverlapRatioWins",
                  {{at(0, 0), at(10, 0)}, {at(3, 1), at(13, 1)}, {at(-1, 1), at(9, 1)}},
                  false,
                  {1, 3}},
        // Ratios 0.8000005 (shorter edge 5) and 0.8 (shorter edge 10) count as equal.
        GroupCase{"NearEqualRatiosPreferTheLongerShorterEdge",
                  {{at(0, 0), at(10, 0)}, {at(-0.9999975, 1), at(4.0000025, 1)}, {at(2, 1), at(12, 1)}},
                  false,
                  {1, 3}},
        GroupCase{"EqualRatiosAndLengthsPreferTheThicknessDistance",
                  {{at(0, 0), at(10, 0)}, {at(2, 0, 1), at(12, 0, 1)}, {at(-2, 0, 0.5), at(8, 0, 0.5)}},
                  false,
                  {1, 3}},
        GroupCase{"FullTieKeepsTheEarlierPair",
                  {{at(0, 0), at(10, 0)}, {at(2, 0, 1), at(12, 0, 1)}, {at(-2, 0, 1), at(8, 0, 1)}},
                  false,
                  {1, 2}},
        GroupCase{"OverlapRatioOfExactlyPointSixPasses",
                  {{at(0, 0), at(10, 0)}, {at(4, 0, 2), at(14, 0, 2)}},
                  false,
                  {1, 2}},
        GroupCase{
            "AntiparallelEdgesPair", {{at(0, 0), at(10, 0)}, {at(10, 0, 2), at(0, 0, 2)}}, false, {1, 2}},
        GroupCase{"EdgesTouchingEndToEndDoNotPair",
                  {{at(0, 0), at(10, 0)}, {at(10, 0, 2), at(20, 0, 2)}},
                  false,
                  {}},
        GroupCase{
            "NonParallelEdgesDoNotPair", {{at(0, 0), at(10, 0)}, {at(0, 0, 2), at(10, 1, 2)}}, false, {}},
        GroupCase{"PairAcrossTheBendAxisIsRejected",
                  {{at(0, 0), at(10, 0)}, {at(0, 0, 2), at(10, 0, 2)}},
                  true,
                  {}},
        GroupCase{"PairAlongTheBendAxis", {{at(5, 0), at(5, 10)}, {at(7, 0), at(7, 10)}}, true, {1, 2}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

TEST(SeamGraphTest, GroupWithoutAnAcceptablePairYieldsNoSeamEvenIfOneEdgeWouldDo) {
  const TopoDS_Edge straight = line_edge(at(0, 0), at(0, 10));
  const TopoDS_Edge arc = arc_edge(at(0, 10), at(1, 11), at(2, 10));
  const TopoDS_Shape shape = fixtures::compound_of(
      {face_carrying({straight, arc}), face_carrying({}), face_carrying({straight, arc}), face_carrying({})});
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame), plane_patch(2, 3, 4, yz_frame)};
  build_seams(shape, patches, 2.0);
  EXPECT_TRUE(patches[0].seams.empty());
  EXPECT_TRUE(patches[1].seams.empty());
}

TEST(SeamGraphTest, SingleArcEdgeYieldsNoSeam) {
  const TopoDS_Edge arc = arc_edge(at(0, 0), at(1, 1), at(2, 0));
  const TopoDS_Shape shape = fixtures::compound_of(
      {face_carrying({arc}), face_carrying({}), face_carrying({arc}), face_carrying({})});
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame), plane_patch(2, 3, 4, yz_frame)};
  build_seams(shape, patches, 2.0);
  EXPECT_TRUE(patches[0].seams.empty());
}

TEST(SeamGraphTest, SingleEdgeSeamMeetsBothMidSurfacesAndKeepsTheEdgeEndsIn2d) {
  // Patch 1 lies in z = 0 with x, y as its frame; patch 2 lies in x = 0 with y, z as its frame.
  const TopoDS_Edge edge = line_edge(at(1, 0, 1), at(1, 10, 1));
  const TopoDS_Shape shape = fixtures::compound_of(
      {face_carrying({edge}), face_carrying({}), face_carrying({edge}), face_carrying({})});
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame), plane_patch(2, 3, 4, yz_frame)};
  build_seams(shape, patches, 2.0);

  ASSERT_EQ(patches[0].seams.size(), 1u);
  ASSERT_EQ(patches[1].seams.size(), 1u);
  for (const Patch& patch : patches) {
    expect_point(patch.seams[0].start, at(0.5, 0, 0.5));
    expect_point(patch.seams[0].end, at(0.5, 10, 0.5));
  }
  expect_point(patches[0].seams[0].start_2d, Point2D{1, 0});
  expect_point(patches[0].seams[0].end_2d, Point2D{1, 10});
  expect_point(patches[1].seams[0].start_2d, Point2D{0, 1});
  expect_point(patches[1].seams[0].end_2d, Point2D{10, 1});
}

TEST(SeamGraphTest, PairSeamRunsOnTheMidLineFromTheFirstEdgesStart) {
  const TopoDS_Edge first = line_edge(at(10, 0, 1), at(0, 0, 1));
  const TopoDS_Edge second = line_edge(at(0, 0, 3), at(10, 0, 3));
  const TopoDS_Shape shape = fixtures::compound_of(
      {face_carrying({first}), face_carrying({second}), face_carrying({first, second}), face_carrying({})});
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame),
                             plane_patch(2, 3, 4, gp_Ax3(gp::Origin(), gp::DY(), gp::DX()))};
  build_seams(shape, patches, 2.0);

  ASSERT_EQ(patches[0].seams.size(), 1u);
  const Seam& seam = patches[0].seams[0];
  EXPECT_EQ(seam.edge_ids, (std::vector<int>{1, 2}));
  expect_point(seam.start, at(10, 0, 2));
  expect_point(seam.end, at(0, 0, 2));
  expect_point(seam.start_2d, Point2D{10, 0});
  expect_point(seam.end_2d, Point2D{0, 0});
  // The second patch lies in y = 0 with x and -z as its frame.
  const Seam& other = patches[1].seams[0];
  expect_point(other.start, seam.start);
  expect_point(other.end, seam.end);
  expect_point(other.start_2d, Point2D{10, -2});
  expect_point(other.end_2d, Point2D{0, -2});
}

TEST(SeamGraphTest, OnlyEdgesOfExactlyTwoPatchesCount) {
  const TopoDS_Edge three_patches = line_edge(at(0, 0), at(0, 10));
  const TopoDS_Edge one_patch = line_edge(at(1, 0), at(1, 10));
  const TopoDS_Edge two_patches_and_a_stray_face = line_edge(at(2, 0), at(2, 10));
  const TopoDS_Shape shape = fixtures::compound_of({
      face_carrying({three_patches, one_patch, two_patches_and_a_stray_face}),  // patch 1
      face_carrying({one_patch}),                                               // patch 1
      face_carrying({three_patches}),                                           // patch 2
      face_carrying({two_patches_and_a_stray_face}),                            // patch 2
      face_carrying({three_patches}),                                           // patch 3
      face_carrying({}),                                                        // patch 3
      face_carrying({two_patches_and_a_stray_face}),                            // no patch
  });
  std::vector<Patch> patches{plane_patch(1, 1, 2, xy_frame), plane_patch(2, 3, 4, yz_frame),
                             plane_patch(3, 5, 6, yz_frame)};
  build_seams(shape, patches, 2.0);

  ASSERT_EQ(patches[0].seams.size(), 1u);
  EXPECT_EQ(patches[0].seams[0].to, 2);
  EXPECT_EQ(patches[0].seams[0].edge_ids, std::vector<int>{3});
  EXPECT_EQ(patches[0].edge_ids, std::set<int>{3});
  ASSERT_EQ(patches[1].seams.size(), 1u);
  EXPECT_EQ(patches[1].seams[0].to, 1);
  EXPECT_TRUE(patches[2].seams.empty());
}

TEST(SeamGraphTest, SeamsAreListedByAscendingNeighbourId) {
  const TopoDS_Edge to_5 = line_edge(at(0, 0), at(0, 10));
  const TopoDS_Edge to_1 = line_edge(at(1, 0), at(1, 10));
  const TopoDS_Edge to_4 = line_edge(at(2, 0), at(2, 10));
  const TopoDS_Shape shape = fixtures::compound_of({
      face_carrying({to_5, to_1, to_4}),  // patch 3
      face_carrying({}),                  // patch 3
      face_carrying({to_5}),              // patch 5
      face_carrying({}),                  // patch 5
      face_carrying({to_1}),              // patch 1
      face_carrying({}),                  // patch 1
      face_carrying({to_4}),              // patch 4
      face_carrying({}),                  // patch 4
  });
  std::vector<Patch> patches{plane_patch(3, 1, 2, xy_frame), plane_patch(5, 3, 4, xy_frame),
                             plane_patch(1, 5, 6, xy_frame), plane_patch(4, 7, 8, xy_frame)};
  build_seams(shape, patches, 2.0);

  std::vector<int> neighbours;
  for (const Seam& seam : patches[0].seams) {
    neighbours.push_back(seam.to);
  }
  EXPECT_EQ(neighbours, (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(patches[0].edge_ids, (std::set<int>{1, 2, 3}));
  ASSERT_EQ(patches[2].seams.size(), 1u);
  EXPECT_EQ(patches[2].seams[0].to, 3);
  EXPECT_EQ(patches[2].seams[0].edge_ids, std::vector<int>{2});
}

struct ProfileCase {
  std::string name;
  fixtures::SheetProfile profile;
};

class ProfileSeamTest : public ::testing::TestWithParam<ProfileCase> {};

// Every bend meets each of its flanges along the mid line of the bend's two straight boundary edges.
TEST_P(ProfileSeamTest, LinksEveryBendToBothFlangesOnTheMidSurface) {
  const fixtures::SheetProfile& profile = GetParam().profile;
  const TopoDS_Shape shape = fixtures::make_bent_profile(profile);
  const std::vector<FaceRecord> faces = build_face_records(shape);
  const double thickness = profile.thickness;
  std::vector<Patch> patches = build_patches(faces, thickness);
  ASSERT_EQ(patches.size(), profile.flanges.size() + profile.bends.size());

  build_seams(shape, patches, thickness);

  std::size_t seam_count = 0;
  std::size_t end_flanges = 0;
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.id);
    seam_count += patch.seams.size();
    for (std::size_t k = 0; k + 1 < patch.seams.size(); ++k) {
      EXPECT_LT(patch.seams[k].to, patch.seams[k + 1].to);
    }
    std::set<int> edge_ids;
    for (const Seam& seam : patch.seams) {
      ASSERT_EQ(seam.edge_ids.size(), 2u);
      edge_ids.insert(seam.edge_ids.begin(), seam.edge_ids.end());
      // Both ends lie on this patch's mid surface, the seam runs across the full width along z.
      EXPECT_NEAR(seam.start.Distance(project_to_patch_surface(patch, seam.start)), 0.0, 1e-6);
      EXPECT_NEAR(seam.end.Distance(project_to_patch_surface(patch, seam.end)), 0.0, 1e-6);
      EXPECT_NEAR(std::abs(seam.end.Z() - seam.start.Z()), profile.width, 1e-6);
      EXPECT_NEAR(std::hypot(seam.end.X() - seam.start.X(), seam.end.Y() - seam.start.Y()), 0.0, 1e-6);
      const Point2D start_2d = patch_local_2d(patch, seam.start);
      const Point2D end_2d = patch_local_2d(patch, seam.end);
      EXPECT_NEAR(distance(seam.start_2d, start_2d), 0.0, 1e-6);
      EXPECT_NEAR(distance(seam.end_2d, end_2d), 0.0, 1e-6);
    }
    EXPECT_EQ(patch.edge_ids, edge_ids);
    if (patch.kind == PatchKind::CYLINDER) {
      EXPECT_EQ(patch.seams.size(), 2u);
    } else {
      end_flanges += patch.seams.size() == 1 ? 1 : 0;
    }
    for (const Seam& seam : patch.seams) {
      EXPECT_NE(patch.kind == PatchKind::CYLINDER,
                patches[static_cast<std::size_t>(seam.to - 1)].kind == PatchKind::CYLINDER);
    }
  }
  EXPECT_EQ(seam_count, 4 * profile.bends.size());
  EXPECT_EQ(end_flanges, 2u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProfileSeamTest,
                         ::testing::Values(ProfileCase{"LBracket", fixtures::l_bracket_profile()},
                                           ProfileCase{"UChannel", fixtures::u_channel_profile()},
                                           ProfileCase{"ZProfile", fixtures::z_profile()},
                                           ProfileCase{"Hat", fixtures::hat_profile()}),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) { return info.param.name; });

struct MidLineCase {
  std::string name;
  TopoDS_Edge first;
  TopoDS_Edge second;
  gp_Pnt start;
  gp_Pnt end;
};

class BendMidLineTest : public ::testing::TestWithParam<MidLineCase> {};

TEST_P(BendMidLineTest, RunsMidwayInTheFirstEdgesDirection) {
  const auto [start, end] = bend_mid_line_3d(GetParam().first, GetParam().second);
  expect_point(start, GetParam().start);
  expect_point(end, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BendMidLineTest,
    ::testing::Values(MidLineCase{"Antiparallel", line_edge(at(0, 0, 0), at(10, 0, 0)),
                                  line_edge(at(10, 0, 2), at(0, 0, 2)), at(0, 0, 1), at(10, 0, 1)},
                      MidLineCase{"FirstEdgeReversedKeepsItsOrder", line_edge(at(10, 0, 0), at(0, 0, 0)),
                                  line_edge(at(0, 0, 2), at(10, 0, 2)), at(10, 0, 1), at(0, 0, 1)},
                      // Both below 1e-7: first ends with first ends, last with last, nothing reordered.
                      MidLineCase{"BothEdgesTooShort", ranged_line_edge(at(0, 0, 0), gp::DX(), 5e-8),
                                  ranged_line_edge(at(0, 3, 0), gp::DZ(), 5e-8), at(0, 1.5, 0),
                                  at(2.5e-8, 1.5, 2.5e-8)}),
    [](const ::testing::TestParamInfo<MidLineCase>& info) { return info.param.name; });

TEST(OrderAlongDirectionTest, SwapsPointsRunningAgainstTheDirection) {
  gp_Pnt p(5, 0, 0);
  gp_Pnt q(1, 0, 0);
  order_along_direction(gp::DX(), gp::Origin(), p, q);
  expect_point(p, at(1, 0, 0));
  expect_point(q, at(5, 0, 0));

  order_along_direction(gp::DX(), gp::Origin(), p, q);
  expect_point(p, at(1, 0, 0));
  expect_point(q, at(5, 0, 0));
}

TEST(OrderAlongDirectionTest, LeavesPointsCloserThanTheToleranceAlone) {
  gp_Pnt p(1e-8, 0, 0);
  gp_Pnt q(0, 0, 0);
  order_along_direction(gp::DX(), gp::Origin(), p, q);
  expect_point(p, at(1e-8, 0, 0));
  expect_point(q, at(0, 0, 0));
}

TEST(OrderAlongDirectionTest, AcceptsAnOriginThatIsOneOfThePoints) {
  gp_Pnt p(5, 0, 0);
  gp_Pnt q(1, 0, 0);
  order_along_direction(gp::DX(), p, p, q);
  expect_point(p, at(1, 0, 0));
  expect_point(q, at(5, 0, 0));
}

TEST(PatchBendLineTest, CylinderPatchLineRunsMidwayInUnrolledCoordinates) {
  // Inside and outside edges of a bend about the y axis, at angle 0 of the unrolled cylinder.
  const Patch bend = cylinder_patch(1, 1, 2);
  const TopoDS_Edge inside = line_edge(at(4, 10, 0), at(4, 0, 0));
  const TopoDS_Edge outside = line_edge(at(6, 0, 0), at(6, 10, 0));
  const auto [start, end] = patch_bend_line_2d(bend, inside, outside);
  expect_point(start, Point2D{10, 0});
  expect_point(end, Point2D{0, 0});
}

}  // namespace
}  // namespace plivorant::unfold
