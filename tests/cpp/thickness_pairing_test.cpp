/*
 * Tests the geometry that measures sheet thickness and pairs the opposite faces of a sheet into
 * patches, using real OpenCascade faces wrapped in FaceRecord. The builders make planar records
 * (kind 0) and quarter-turn cylinder records (kind 1); kind follows GeomAbs_SurfaceType, so 2 is a
 * cone. The low-level steps are tested first: axis_distance, dominant_weighted_value and
 * axial_extent. Then come estimate_sheet_thickness and pair_cylinder_faces, and finally
 * build_patches on hand-made records and on bent fixture parts. Most tests are case tables that
 * probe the acceptance bounds from both sides, such as 0.1 and 30 for the measured gap.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <gp_Ax3.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/sheet_feature_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kPi = std::numbers::pi;

// A planar face record on a real face, its material behind the normal unless `faces_normal` is
// false, in which case the face is reversed and its material lies in front.
FaceRecord plane_record(const gp_Pnt& location, const gp_Dir& normal, double area,
                        std::optional<gp_Pnt> centroid = std::nullopt, bool faces_normal = true) {
  // The record's face lies on an unbounded plane and has no edges. centroid defaults to the
  // plane's location; the top_face and bottom_face helpers shift it along x to steer pair scores.
  FaceRecord record;
  record.kind = 0;
  record.area = area;
  record.plane = gp_Pln(location, normal);
  record.face = BRepBuilderAPI_MakeFace(record.plane).Face();
  if (!faces_normal) {
    // Reversing flips only the face orientation. record.plane keeps the normal it was given, so
    // plane and face can disagree on purpose.
    record.face.Reverse();
  }
  record.centroid = centroid.value_or(location);
  return record;
}

// The two sides of a horizontal sheet: both planes keep the +z normal, the bottom face looks down.
FaceRecord top_face(double z, double area, double lateral = 0.0) {
  // lateral moves only the centroid along x, not the plane. Pairs with different lateral values
  // therefore differ only in how far apart their centroids are.
  return plane_record(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1), area, gp_Pnt(lateral, 0, z));
}

FaceRecord bottom_face(double z, double area, double lateral = 0.0) {
  return plane_record(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1), area, gp_Pnt(lateral, 0, z), false);
}

// A quarter turn of a cylinder about `position`, from v_min to v_max along its axis.
FaceRecord cylinder_record(const gp_Ax3& position, double radius, double v_min, double v_max) {
  const gp_Cylinder cylinder(position, radius);
  FaceRecord record;
  record.kind = 1;
  // The parameters run u from 0 to pi/2 around the axis and v from v_min to v_max along it.
  record.face = BRepBuilderAPI_MakeFace(cylinder, 0.0, kPi / 2.0, v_min, v_max).Face();
  // The area is computed by hand, not measured. For example, radius 5 over v from 0 to 10 gives 5
  // * pi/2 * 10, about 78.54.
  record.area = radius * kPi / 2.0 * (v_max - v_min);
  record.cylinder = cylinder;
  return record;
}

FaceRecord z_cylinder(double radius, double v_min, double v_max) {
  return cylinder_record(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius, v_min, v_max);
}

// A cylinder record whose face has no edges, so no point can be sampled from it.
FaceRecord edgeless_cylinder(double radius) {
  FaceRecord record;
  record.kind = 1;
  // The record claims a cylinder, but its face is an unbounded plane. The cylinder data and the
  // face geometry therefore disagree.
  record.face = BRepBuilderAPI_MakeFace(gp_Pln()).Face();
  record.area = 10.0;
  record.cylinder = gp_Cylinder(gp_Ax3(), radius);
  return record;
}

std::vector<FaceRecord> indexed(std::vector<FaceRecord> faces) {
  for (std::size_t k = 0; k < faces.size(); ++k) {
    // Indices are 1-based, and build_patches reports them back as face_a and face_b.
    faces[k].index = static_cast<int>(k) + 1;
  }
  return faces;
}

struct AxisDistanceCase {
  std::string name;
  gp_Ax1 a;
  gp_Ax1 b;
  double expected;
};

TEST(AxisDistanceTest, MeasuresSkewAndParallelLines) {
  // Direction sign does not matter: the opposed parallel lines are 0.1 apart. In the skew case the
  // x-axis and a line along y through z = 3 have their common perpendicular along z, so the
  // distance is 3.
  const std::vector<AxisDistanceCase> cases = {
      {"parallel_0.1_apart_and_opposed", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)),
       gp_Ax1(gp_Pnt(0.1, 0, 5), gp_Dir(0, 0, -1)), 0.1},
      {"intersecting", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), gp_Ax1(gp_Pnt(2, 0, 0), gp_Dir(1, 1, 0)),
       0.0},
      {"skew_3_apart", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), gp_Ax1(gp_Pnt(5, 7, 3), gp_Dir(0, 1, 0)),
       3.0},
      {"same_line", gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), gp_Ax1(gp_Pnt(0, 0, 7), gp_Dir(0, 0, 1)), 0.0},
  };
  for (const AxisDistanceCase& c : cases) {
    EXPECT_NEAR(axis_distance(c.a, c.b), c.expected, 1e-12) << c.name;
  }
}

struct ClusterCase {
  std::string name;
  std::vector<ThicknessCandidate> samples;
  std::optional<ThicknessCandidate> expected;
};

TEST(DominantWeightedValueTest, PicksTheHeaviestChainedCluster) {
  // Trace of the first case: sorted values 1.0, 1.15, 1.3 chain with gaps of 0.15, and 2.0 splits
  // off with a gap of 0.7. The chain weighs 30 against 25, and its weighted mean is 1.15. The
  // second case gives (1.1*3 + 1.0*1) / 4 = 1.075. Only weights above 1e-9 count.
  const std::vector<ClusterCase> cases = {
      {"chain_outweighs_single", {{2.0, 25}, {1.3, 10}, {1.0, 10}, {1.15, 10}}, ThicknessCandidate{1.15, 30}},
      {"weighted_mean", {{1.1, 3}, {1.0, 1}}, ThicknessCandidate{1.075, 4}},
      {"gap_of_exactly_0.2_chains", {{0.2, 1}, {0.0, 1}}, ThicknessCandidate{0.1, 2}},
      {"gap_above_0.2_splits", {{0.0, 1}, {0.21, 2}}, ThicknessCandidate{0.21, 2}},
      {"equal_weights_smaller_values_win", {{3.0, 5}, {1.0, 5}}, ThicknessCandidate{1.0, 5}},
      {"empty", {}, std::nullopt},
      {"only_zero_weights", {{1.0, 0}, {2.0, 0}}, std::nullopt},
      {"weight_not_above_1e-9", {{1.0, 1e-10}}, std::nullopt},
  };
  for (const ClusterCase& c : cases) {
    const std::optional<ThicknessCandidate> result = dominant_weighted_value(c.samples);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    if (result) {
      EXPECT_NEAR(result->value, c.expected->value, 1e-12) << c.name;
      EXPECT_NEAR(result->weight, c.expected->weight, 1e-12) << c.name;
    }
  }
}

struct EstimateCase {
  std::string name;
  std::vector<FaceRecord> faces;
  std::optional<double> expected;
};

TEST(EstimateSheetThicknessTest, MeasuresPlanePairsAndPrefersBends) {
  const gp_Ax3 z_axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  const gp_Ax3 shifted_axis(gp_Pnt(0.3, 0, 0), gp_Dir(0, 0, 1));
  const gp_Ax3 x_axis(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
  // A planar record relabelled with kind 2 stands in as a cone to show that other surface kinds
  // are skipped.
  FaceRecord cone = top_face(2.0, 100.0);
  cone.kind = 2;
  // Planes must face opposite ways with material between them, be parallel, and lie 0.1 to 30
  // apart. Their areas may differ by 5 percent but not by 12. Cylinders need a radius difference
  // of 0.1 to 30 and axes closer than 0.3. Coaxial cylinders must share more than half the length
  // of the shorter one. The cases below probe each bound from both sides.
  const std::vector<EstimateCase> cases = {
      {"planes_2_apart_areas_100_and_95", {bottom_face(0, 100), top_face(2, 95)}, 2.0},
      {"areas_12_percent_apart", {bottom_face(0, 100), top_face(2, 88)}, std::nullopt},
      {"plane_distance_below_0.1", {bottom_face(0, 100), top_face(0.05, 100)}, std::nullopt},
      {"plane_distance_0.1", {bottom_face(0, 100), top_face(0.1, 100)}, 0.1},
      {"plane_distance_30", {bottom_face(0, 100), top_face(30, 100)}, 30.0},
      {"plane_distance_above_30", {bottom_face(0, 100), top_face(30.5, 100)}, std::nullopt},
      {"tilted_planes",
       {bottom_face(0, 100), plane_record(gp_Pnt(0, 0, 2), gp_Dir(0.05, 0, 1), 100)},
       std::nullopt},
      {"radius_difference_below_0.1", {z_cylinder(2, 0, 10), z_cylinder(2.05, 0, 10)}, std::nullopt},
      {"radius_difference_0.1", {z_cylinder(2, 0, 10), z_cylinder(2.1, 0, 10)}, 2.1 - 2.0},
      {"radius_difference_30", {z_cylinder(2, 0, 10), z_cylinder(32, 0, 10)}, 30.0},
      {"radius_difference_above_30", {z_cylinder(2, 0, 10), z_cylinder(32.5, 0, 10)}, std::nullopt},
      {"cylinder_axes_0.3_apart",
       {cylinder_record(z_axis, 5, 0, 10), cylinder_record(shifted_axis, 7, 0, 10)},
       std::nullopt},
      {"crossed_cylinder_axes",
       {cylinder_record(z_axis, 5, 0, 10), cylinder_record(x_axis, 7, 0, 10)},
       std::nullopt},
      {"one_bend_beats_heavy_planes",
       {bottom_face(0, 5000), top_face(1.5, 5000), bottom_face(10, 5000), top_face(11.5, 5000),
        z_cylinder(5, 0, 1), z_cylinder(7, 0, 1)},
       2.0},
      {"faces_looking_the_same_way", {top_face(0, 100), top_face(1, 100)}, std::nullopt},
      {"walls_looking_at_each_other_across_air", {top_face(0, 100), bottom_face(2, 100)}, std::nullopt},
      {"rim_across_the_sheet_is_no_bend",
       {bottom_face(0, 500), top_face(2, 500), z_cylinder(8, 0, 2), z_cylinder(10, 0, 2)},
       2.0},
      // Coaxial cylinders measure the sheet only where they face each other along their axis.
      {"coaxial_cylinders_sharing_0.6_of_the_shorter", {z_cylinder(5, 0, 10), z_cylinder(7, 4, 20)}, 2.0},
      {"coaxial_cylinders_sharing_0.5_of_the_shorter",
       {z_cylinder(5, 0, 10), z_cylinder(7, 5, 20)},
       std::nullopt},
      {"coaxial_holes_through_opposite_walls", {z_cylinder(5, 0, 2), z_cylinder(7.05, 40, 42)}, std::nullopt},
      {"bends_beside_coaxial_holes_through_opposite_walls",
       {cylinder_record(x_axis, 2, 0, 60), cylinder_record(x_axis, 4, 0, 60), z_cylinder(5, 0, 2),
        z_cylinder(7.05, 40, 42)},
       2.0},
      {"other_surface_kinds_ignored", {bottom_face(0, 100), cone}, std::nullopt},
      {"no_faces", {}, std::nullopt},
  };
  for (const EstimateCase& c : cases) {
    const std::optional<double> thickness = estimate_sheet_thickness(c.faces);
    ASSERT_EQ(thickness.has_value(), c.expected.has_value()) << c.name;
    if (thickness) {
      EXPECT_NEAR(*thickness, *c.expected, 1e-12) << c.name;
    }
  }
}

// Projecting onto the axis through (3,3,5) that points down maps z = 2 to 3 and z = 9 to -4. A
// face with no edges yields (0, 0).
TEST(AxialExtentTest, ProjectsSampledEdgePointsOntoTheAxis) {
  const FaceRecord face = z_cylinder(5, 2, 9);
  const auto [low, high] = axial_extent(face.face, face.cylinder.Axis());
  EXPECT_NEAR(low, 2.0, 1e-9);
  EXPECT_NEAR(high, 9.0, 1e-9);

  const auto [shifted_low, shifted_high] = axial_extent(face.face, gp_Ax1(gp_Pnt(3, 3, 5), gp_Dir(0, 0, -1)));
  EXPECT_NEAR(shifted_low, -4.0, 1e-9);
  EXPECT_NEAR(shifted_high, 3.0, 1e-9);

  const auto [none_low, none_high] = axial_extent(edgeless_cylinder(5).face, face.cylinder.Axis());
  EXPECT_EQ(none_low, 0.0);
  EXPECT_EQ(none_high, 0.0);
}

struct CylinderPairCase {
  std::string name;
  std::vector<FaceRecord> faces;
  double thickness;
  std::vector<std::pair<int, int>> expected;
};

TEST(PairCylinderFacesTest, KeepsCoaxialOverlappingPairsAtTheThickness) {
  const gp_Ax3 z_axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  // The pairs are 0-based positions in the input vector. The radius difference may miss the
  // thickness by 0.2 but not by 0.3, and axes may be 0.2 apart but not 0.3.
  const std::vector<CylinderPairCase> cases = {
      {"overlap_ratio_0.5", {z_cylinder(10, 0, 10), z_cylinder(12, 5, 20)}, 2.0, {}},
      {"overlap_ratio_1", {z_cylinder(10, 0, 10), z_cylinder(12, 2, 9)}, 2.0, {{0, 1}}},
      {"radius_difference_off_by_0.3", {z_cylinder(10, 0, 10), z_cylinder(12, 0, 10)}, 2.3, {}},
      {"equal_radii_at_thickness_0.2", {z_cylinder(10, 0, 10), z_cylinder(10, 0, 10)}, 0.2, {{0, 1}}},
      {"equal_radii_at_thickness_0.3", {z_cylinder(10, 0, 10), z_cylinder(10, 0, 10)}, 0.3, {}},
      {"axes_0.2_apart",
       {z_cylinder(10, 0, 10), cylinder_record(gp_Ax3(gp_Pnt(0.2, 0, 0), gp_Dir(0, 0, 1)), 12, 0, 10)},
       2.0,
       {{0, 1}}},
      {"axes_0.3_apart",
       {z_cylinder(10, 0, 10), cylinder_record(gp_Ax3(gp_Pnt(0.3, 0, 0), gp_Dir(0, 0, 1)), 12, 0, 10)},
       2.0,
       {}},
      {"crossed_axes",
       {z_cylinder(10, 0, 10), cylinder_record(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), 12, 0, 10)},
       2.0,
       {}},
      {"no_sampled_points", {edgeless_cylinder(10), edgeless_cylinder(12)}, 2.0, {}},
      {"planes_ignored", {bottom_face(0, 100), top_face(2, 100)}, 2.0, {}},
      {"rim_across_a_sheet_of_the_thickness",
       {bottom_face(0, 500), top_face(2, 500), z_cylinder(8, 0, 2), z_cylinder(10, 0, 2)},
       2.0,
       {}},
      {"rim_across_a_sheet_of_another_thickness",
       {bottom_face(0, 500), top_face(2.5, 500), z_cylinder(8, 0, 2.5), z_cylinder(10, 0, 2.5)},
       2.0,
       {{2, 3}}},
      {"sorted_by_score",
       {z_cylinder(10, 0, 10), z_cylinder(12.1, 0, 10), z_cylinder(12, 0, 10)},
       2.0,
       {{0, 2}, {0, 1}}},
  };
  for (const CylinderPairCase& c : cases) {
    std::vector<std::pair<int, int>> found;
    for (const FacePair& pair : pair_cylinder_faces(c.faces, c.thickness)) {
      found.emplace_back(pair.i, pair.j);
    }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST(PairCylinderFacesTest, ScoresPositionAxisThicknessAndSpan) {
  // Mid positions 5 and 5.5, thickness error 0.05, spans per radius (pi/2) 10 and (pi/2) 9.
  const std::vector<FacePair> pairs =
      pair_cylinder_faces({z_cylinder(10, 0, 10), z_cylinder(12, 1, 10)}, 2.05);
  ASSERT_EQ(pairs.size(), 1u);
  // The axes coincide, so only position, thickness error and span terms add up to the expected
  // sum.
  EXPECT_NEAR(pairs[0].score, 0.5 + 0.05 + kPi / 2.0, 1e-9);
}

// Trace of the greedy pairing: the lowest score, i-k at 0.1, is taken first. That leaves j for l
// at 0.2, because j-i at 0.3 has lost its partner i.
TEST(BuildPatchesTest, TakesTheBestPairsFirstAndLeavesTheLoserFree) {
  // i-j scores 0.3 and i-k 0.1, so j is left for l (0.2).
  const std::vector<FaceRecord> faces = indexed(
      {bottom_face(0, 100, 0.0), top_face(2, 100, 0.3), top_face(2, 100, 0.1), bottom_face(0, 100, 0.5)});
  const std::vector<Patch> patches = build_patches(faces, 2.0);
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0].id, 1);
  EXPECT_EQ(std::pair(patches[0].face_a, patches[0].face_b), std::pair(1, 3));
  EXPECT_EQ(patches[1].id, 2);
  EXPECT_EQ(std::pair(patches[1].face_a, patches[1].face_b), std::pair(2, 4));
}

// An area gap that stops estimate_sheet_thickness from measuring still pairs once the thickness is
// given, here for 100 against 88. The looser limit still rejects 84, and a thickness of 2.25 that
// the planes do not match yields no pairs.
TEST(BuildPatchesTest, PairsPlanesWhoseAreasAreTooFarApartToMeasure) {
  const std::vector<FaceRecord> faces = indexed({bottom_face(0, 100), top_face(2, 88)});
  EXPECT_FALSE(estimate_sheet_thickness(faces).has_value());
  EXPECT_EQ(build_patches(faces, 2.0).size(), 1u);
  EXPECT_TRUE(build_patches(indexed({bottom_face(0, 100), top_face(2, 84)}), 2.0).empty());
  EXPECT_TRUE(build_patches(faces, 2.25).empty());
  EXPECT_TRUE(build_patches({}, 2.0).empty());
}

TEST(BuildPatchesTest, PlanarPatchLiesHalfwayWithTheFirstFacesNormal) {
  // The first face's plane points down into the sheet: its face is reversed.
  const std::vector<FaceRecord> faces =
      indexed({plane_record(gp_Pnt(3, 4, 2), gp_Dir(0, 0, -1), 90, std::nullopt, false),
               plane_record(gp_Pnt(-7, 1, 0), gp_Dir(0, 0, 1), 100, std::nullopt, false)});
  const std::vector<Patch> patches = build_patches(faces, 2.1);
  ASSERT_EQ(patches.size(), 1u);
  const Patch& patch = patches[0];
  EXPECT_EQ(patch.kind, PatchKind::PLANE);
  EXPECT_EQ(patch.face_a, 1);
  EXPECT_EQ(patch.face_b, 2);
  EXPECT_TRUE(patch.reference_face.IsSame(faces[0].face));
  // 100 is the larger of the two face areas, 90 and 100.
  EXPECT_EQ(patch.area, 100.0);
  // The patch keeps the thickness it was given (2.1), even though the planes are 2 apart.
  EXPECT_EQ(patch.thickness, 2.1);
  // The mid plane lies halfway between the planes at z = 2 and z = 0, at the first face's x and y,
  // not half the thickness below it.
  EXPECT_TRUE(patch.mid_plane.Location().IsEqual(gp_Pnt(3, 4, 1), 1e-12));
  EXPECT_TRUE(patch.mid_plane.Axis().Direction().IsEqual(gp_Dir(0, 0, -1), 1e-12));
  // The frame axes must equal the default X and Y directions that gp_Pln derives for this location
  // and normal.
  const gp_Pln expected_frame(gp_Pnt(3, 4, 1), gp_Dir(0, 0, -1));
  EXPECT_TRUE(patch.frame_origin.IsEqual(gp_Pnt(3, 4, 1), 1e-12));
  EXPECT_TRUE(patch.frame_x.IsEqual(expected_frame.Position().XDirection(), 1e-12));
  EXPECT_TRUE(patch.frame_y.IsEqual(expected_frame.Position().YDirection(), 1e-12));
  EXPECT_FALSE(patch.placed);
}

// Whichever side carries the countersink, the flange is outlined by the side of the through hole.
TEST(BuildPatchesTest, ACountersunkSideLeavesTheOutlineToTheOtherSide) {
  // outside picks which side of the bracket carries the countersink, and both variants are
  // checked.
  for (const bool outside : {true, false}) {
    const std::vector<FaceRecord> faces =
        indexed(build_face_records(fixtures::l_bracket_with_countersunk_hole(outside)));
    TopTools_MapOfShape cone_edges;
    for (const FaceRecord& face : faces) {
      // Edges of cone faces mark the countersink, so any patch face sharing one of them borders
      // it.
      if (face.kind == static_cast<int>(GeomAbs_Cone)) {
        for (TopExp_Explorer edges(face.face, TopAbs_EDGE); edges.More(); edges.Next()) {
          cone_edges.Add(edges.Current());
        }
      }
    }
    ASSERT_FALSE(cone_edges.IsEmpty());
    int countersunk_patches = 0;
    for (const Patch& patch : build_patches(faces, 2.0)) {
      const auto borders_cone = [&](const TopoDS_Face& face) {
        for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
          if (cone_edges.Contains(edges.Current())) return true;
        }
        return false;
      };
      // Only the patch touching the cone may take the other face as its reference. Every other
      // patch keeps face_a.
      if (borders_cone(patch.face_a_shape) || borders_cone(patch.face_b_shape)) {
        ++countersunk_patches;
        EXPECT_FALSE(borders_cone(patch.reference_face)) << (outside ? "outside" : "inside");
      } else {
        EXPECT_TRUE(patch.reference_face.IsSame(patch.face_a_shape));
      }
    }
    // Exactly one patch borders the countersink in either variant.
    EXPECT_EQ(countersunk_patches, 1);
  }
}

TEST(BuildPatchesTest, CylinderPatchLeadsWithTheOuterFace) {
  const gp_Ax3 inner_position(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  const gp_Ax3 outer_position(gp_Pnt(0, 0, 4), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0));
  // The outer record's location is z = 4 and its v runs from -4 to 6, so it spans the same z from
  // 0 to 10 as the inner face.
  const std::vector<FaceRecord> faces =
      indexed({cylinder_record(inner_position, 10, 0, 10), cylinder_record(outer_position, 12, -4, 6)});
  const std::vector<Patch> patches = build_patches(faces, 2.0);
  ASSERT_EQ(patches.size(), 1u);
  const Patch& patch = patches[0];
  EXPECT_EQ(patch.kind, PatchKind::CYLINDER);
  // The outer face (index 2, radius 12) leads the patch even though it comes second in the list.
  EXPECT_EQ(patch.face_a, 2);
  EXPECT_EQ(patch.face_b, 1);
  EXPECT_TRUE(patch.reference_face.IsSame(faces[1].face));
  // 11 is halfway between radii 10 and 12. The axis location and reference direction come from the
  // outer face's placement.
  EXPECT_EQ(patch.unroll_radius, 11.0);
  EXPECT_EQ(patch.mid_cylinder.Radius(), 11.0);
  EXPECT_TRUE(patch.axis_location.IsEqual(gp_Pnt(0, 0, 4), 1e-12));
  EXPECT_TRUE(patch.reference_direction.IsEqual(gp_Dir(0, 1, 0), 1e-12));
  EXPECT_EQ(patch.area, faces[1].area);
}

TEST(BuildPatchesTest, NumbersPlanesBeforeBends) {
  // Flanges 30, 30 and a web of 10 between two bends: three plane pairs and two bends.
  fixtures::SheetProfile profile;
  // Three flanges joined by two 90 degree bends give three plane pairs and two cylinder pairs.
  profile.flanges = {30.0, 10.0, 30.0};
  profile.bends = {{90.0, 3.0}, {90.0, 3.0}};
  const std::vector<FaceRecord> faces = build_face_records(fixtures::make_bent_profile(profile));
  const std::optional<double> thickness = estimate_sheet_thickness(faces);
  ASSERT_TRUE(thickness.has_value());
  EXPECT_NEAR(*thickness, 2.0, 1e-9);

  // Planes get ids 1 to 3 and bends 4 and 5.
  const std::vector<Patch> patches = build_patches(faces, *thickness);
  ASSERT_EQ(patches.size(), 5u);
  for (std::size_t k = 0; k < patches.size(); ++k) {
    EXPECT_EQ(patches[k].id, static_cast<int>(k) + 1);
    EXPECT_EQ(patches[k].kind, k < 3 ? PatchKind::PLANE : PatchKind::CYLINDER) << "patch " << k + 1;
  }
  // An unroll radius of 4 with thickness 2 means the bend faces have radii 3 and 5.
  EXPECT_NEAR(patches[3].unroll_radius, 4.0, 1e-9);
  EXPECT_GT(faces[patches[3].face_a - 1].cylinder.Radius(), faces[patches[3].face_b - 1].cylinder.Radius());
}

}  // namespace
}  // namespace plivorant::unfold
