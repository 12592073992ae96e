#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/flat_layout.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::plane_patch;
using fixtures::rectangle;

constexpr const char* kLayoutFailure =
    "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. "
    "The native unfold kernel could not resolve a continuous bend graph for this component.";

void expect_transform(const Transform2D& actual, const Transform2D& expected) {
  EXPECT_NEAR(actual.tx, expected.tx, 1e-12);
  EXPECT_NEAR(actual.ty, expected.ty, 1e-12);
  EXPECT_NEAR(actual.a00, expected.a00, 1e-12);
  EXPECT_NEAR(actual.a01, expected.a01, 1e-12);
  EXPECT_NEAR(actual.a10, expected.a10, 1e-12);
  EXPECT_NEAR(actual.a11, expected.a11, 1e-12);
}

// A patch for the root rules: only kind, area and the number of seams count.
Patch ranked(int id, PatchKind kind, double area, int seams) {
  Patch patch;
  patch.id = id;
  patch.kind = kind;
  patch.area = area;
  patch.seams.resize(seams);
  return patch;
}

struct RootCase {
  std::string name;
  std::vector<Patch> patches;
  std::size_t root;
  friend void PrintTo(const RootCase& c, std::ostream* out) { *out << c.name; }
};

class LayoutRootTest : public testing::TestWithParam<RootCase> {};

TEST_P(LayoutRootTest, PicksTheRootPosition) {
  EXPECT_EQ(layout_root_position(GetParam().patches), GetParam().root);
}

constexpr PatchKind P = PatchKind::PLANE;
constexpr PatchKind C = PatchKind::CYLINDER;

INSTANTIATE_TEST_SUITE_P(
    Rules, LayoutRootTest,
    testing::Values(
        RootCase{"StripTakesTheLargerEndPlane",
                 {ranked(1, P, 10, 1), ranked(2, C, 5, 2), ranked(3, P, 100, 2), ranked(4, C, 5, 2),
                  ranked(5, P, 30, 1)},
                 4},
        RootCase{"StripWithEqualEndsTakesTheFirst",
                 {ranked(1, P, 10, 1), ranked(2, C, 5, 2), ranked(3, P, 100, 2), ranked(4, C, 5, 2),
                  ranked(5, P, 10, 1)},
                 0},
        RootCase{"StripPrefersAPlanarEndToALargerCylinderEnd",
                 {ranked(1, C, 50, 1), ranked(2, P, 100, 2), ranked(3, P, 5, 1)},
                 2},
        RootCase{"LoopTakesTheLargestPlane",
                 {ranked(1, P, 10, 2), ranked(2, C, 90, 2), ranked(3, P, 30, 2), ranked(4, C, 5, 2)},
                 2},
        RootCase{"ThreeEndsTakeTheLargestPlane",
                 {ranked(1, P, 10, 1), ranked(2, C, 5, 2), ranked(3, P, 20, 1), ranked(4, P, 90, 2),
                  ranked(5, P, 15, 1)},
                 3},
        RootCase{"NoCylinderTakesTheLargestPlane",
                 {ranked(1, P, 5, 1), ranked(2, P, 100, 2), ranked(3, P, 10, 1)},
                 1},
        RootCase{"APatchWithoutSeamsTakesTheLargestPlane",
                 {ranked(1, P, 5, 1), ranked(2, C, 100, 2), ranked(3, P, 10, 1), ranked(4, P, 7, 0)},
                 2},
        RootCase{"EqualLargestPlanesTakeTheFirst",
                 {ranked(1, C, 50, 2), ranked(2, P, 10, 2), ranked(3, P, 10, 2)},
                 1},
        RootCase{
            "CylindersOnlyTakeTheLargest", {ranked(1, C, 5, 2), ranked(2, C, 9, 2), ranked(3, C, 9, 2)}, 1}),
    [](const testing::TestParamInfo<RootCase>& info) { return info.param.name; });

TEST(LayoutPatchesTest, ASinglePatchGoesToTheOriginKeepingItsLinearPart) {
  std::vector<Patch> patches{ranked(7, P, 1, 0)};
  patches[0].transform = Transform2D{3.0, 4.0, 0.0, -1.0, 1.0, 0.0};
  layout_patches(patches);
  EXPECT_TRUE(patches[0].placed);
  expect_transform(patches[0].transform, Transform2D{0.0, 0.0, 0.0, -1.0, 1.0, 0.0});
}

TEST(LayoutPatchesTest, AnEmptyListIsLaidOut) {
  std::vector<Patch> patches;
  EXPECT_NO_THROW(layout_patches(patches));
}

TEST(LayoutPatchesTest, UnreachedPatchesFailWithTheLayoutSentence) {
  struct Case {
    std::string name;
    std::vector<Patch> patches;
  };
  std::vector<Case> cases{{"NoSeamBetweenThem", {ranked(1, P, 10, 0), ranked(2, P, 5, 0)}},
                          {"SeamWithoutASeamBack", {ranked(1, P, 10, 1), ranked(2, P, 5, 0)}}};
  cases[1].patches[0].seams[0].to = 2;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      layout_patches(c.patches);
      ADD_FAILURE() << "layout_patches returned";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), kLayoutFailure);
    }
    EXPECT_TRUE(c.patches[0].placed);
    EXPECT_FALSE(c.patches[1].placed);
  }
}

TEST(LayoutPatchesTest, ASeamToAnUnknownIdIsAnOutOfRangeError) {
  std::vector<Patch> patches{ranked(1, P, 10, 1)};
  patches[0].seams[0].to = 99;
  EXPECT_THROW(layout_patches(patches), std::out_of_range);
}

// A child with no outline (no vertices, no face) offers no reference vertex and no probe, so both
// modes fit the seam exactly and only the mirror tells them apart.
TEST(LayoutPatchesTest, EqualCostsKeepModeZeroAndTheChildIsMirroredAwayFromItsParent) {
  Patch parent = plane_patch(1, gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  parent.area = 100;
  parent.cached_polygons = PolygonList{rectangle(0, 0, 10, 10)};
  parent.centroid = {5, 5};
  Patch child = plane_patch(2, gp_Pnt(10, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  child.area = 50;
  child.cached_polygons = PolygonList{};
  child.centroid = {-5, 5};
  Seam seam;
  seam.start = gp_Pnt(10, 0, 0);
  seam.end = gp_Pnt(10, 10, 0);
  seam.to = 2;
  parent.seams.push_back(seam);
  seam.to = 1;
  child.seams.push_back(seam);
  std::vector<Patch> patches{parent, child};

  layout_patches(patches);

  ASSERT_TRUE(patches[1].placed);
  // Mode 1 would give {10, 10, -1, 0, 0, -1}, at the same zero cost.
  expect_transform(patches[1].transform, Transform2D{10.0, 0.0, -1.0, 0.0, 0.0, 1.0});
}

// A 40 x 30 plate with a 20 x 15 window, and a 16 x 10 tab standing up from the window's edge
// y = 5. The plate reaches farther beyond the window than below it, so the side rule puts the tab
// below the edge, over the plate; the layout must turn it over into the window.
struct WindowTabPatches {
  Patch plate;
  Patch tab;
};

WindowTabPatches window_tab_patches(bool plate_has_window, double tab_length = 10.0) {
  Patch plate = plane_patch(1, gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  FlatPolygon outline = rectangle(0, 0, 40, 30);
  if (plate_has_window) {
    outline.inners().push_back(fixtures::ring_of({{10, 5}, {30, 5}, {30, 20}, {10, 20}, {10, 5}}));
  }
  plate.cached_polygons = PolygonList{outline};
  plate.area = plate_has_window ? 900 : 1200;
  plate.centroid = {20, 15};
  Patch tab = plane_patch(2, gp_Pnt(12, 5, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
  tab.cached_polygons = PolygonList{rectangle(0, 0, 16, tab_length)};
  tab.area = 16 * tab_length;
  tab.centroid = {8, tab_length / 2};
  Seam seam;
  seam.start = gp_Pnt(12, 5, 0);
  seam.end = gp_Pnt(28, 5, 0);
  seam.to = 2;
  plate.seams.push_back(seam);
  seam.to = 1;
  tab.seams.push_back(seam);
  return {plate, tab};
}

// Regression: the tab was laid over the plate, and the outline union took window and tab for one hole.
TEST(LayoutPatchesTest, AChildThatWouldLieOverAPlacedPatchGoesToTheOtherSideOfItsSeam) {
  const WindowTabPatches parts = window_tab_patches(true);
  std::vector<Patch> patches{parts.plate, parts.tab};
  layout_patches(patches);
  ASSERT_TRUE(patches[1].placed);
  expect_transform(patches[1].transform, Transform2D{12.0, 5.0, 1.0, 0.0, 0.0, 1.0});
}

// The window is 15 deep: a tab that fills it touches the plate along the window's far edge.
TEST(LayoutPatchesTest, ATabAsLongAsItsWindowLiesInIt) {
  const WindowTabPatches parts = window_tab_patches(true, 15.0);
  std::vector<Patch> patches{parts.plate, parts.tab};
  layout_patches(patches);
  ASSERT_TRUE(patches[1].placed);
  expect_transform(patches[1].transform, Transform2D{12.0, 5.0, 1.0, 0.0, 0.0, 1.0});
}

TEST(LayoutPatchesTest, AChildLyingOverPlacedPatchesOnBothSidesOfItsSeamFailsWithTheLayoutSentence) {
  // Without a window; and a tab 0.1 longer than its window, over 1.6 units of the plate there and
  // over 80 on the other side of its seam.
  for (const auto& [plate_has_window, tab_length] : {std::pair{false, 10.0}, std::pair{true, 15.1}}) {
    SCOPED_TRACE(tab_length);
    const WindowTabPatches parts = window_tab_patches(plate_has_window, tab_length);
    std::vector<Patch> patches{parts.plate, parts.tab};
    try {
      layout_patches(patches);
      ADD_FAILURE() << "layout_patches returned";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), kLayoutFailure);
    }
  }
}

// Seam D (0, 0) to C (10, 0) along +x; the parent's centroid lies below it.
SeamPlacement along_x_axis() {
  SeamPlacement placement;
  placement.parent_start = {0, 0};
  placement.parent_end = {10, 0};
  placement.parent_direction = {1, 0};
  placement.child_start = {0, 0};
  placement.child_end = {10, 0};
  placement.parent_centroid = {5, -5};
  placement.child_centroid = {5, 5};
  return placement;
}

struct CandidateCase {
  std::string name;
  SeamPlacement placement;
  int mode;
  Transform2D transform;
  double cost;
  friend void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }
};

class PlacementCandidateTest : public testing::TestWithParam<CandidateCase> {};

TEST_P(PlacementCandidateTest, MapsTheChildSeamOntoTheParentSeam) {
  const CandidateCase& c = GetParam();
  const PlacementCandidate candidate = bend_placement_candidate(c.placement, c.mode);
  EXPECT_TRUE(candidate.valid);
  expect_transform(candidate.transform, c.transform);
  EXPECT_NEAR(candidate.cost, c.cost, 1e-9);
}

CandidateCase with(std::string name, int mode, Transform2D transform, double cost,
                   void (*adjust)(SeamPlacement&)) {
  SeamPlacement placement = along_x_axis();
  adjust(placement);
  return CandidateCase{std::move(name), placement, mode, transform, cost};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCandidateTest,
    testing::Values(
        with("ModeZeroKeepsAChildAlreadyAcrossTheSeam", 0, {0, 0, 1, 0, 0, 1}, 0, [](SeamPlacement&) {}),
        // Turned end for end the child lands on its parent's side, so it is mirrored back across.
        with("ModeOneMirrorsAChildOntoItsParentsSide", 1, {10, 0, -1, 0, 0, 1}, 0, [](SeamPlacement&) {}),
        with("ASideFlipAddsThePenaltyOnce", 1, {10, 0, -1, 0, 0, 1}, 1e6,
             [](SeamPlacement& p) {
               p.reference_vertex = ReferenceVertex{{8, 3}, 1};
             }),
        with("AKeptSideAddsNoPenalty", 0, {0, 0, 1, 0, 0, 1}, 0,
             [](SeamPlacement& p) {
               p.reference_vertex = ReferenceVertex{{8, 3}, 1};
             }),
        with("AnExpectedSideMirrorsTheProbe", 0, {0, 0, 1, 0, 0, -1}, 0,
             [](SeamPlacement& p) {
               p.expected_side = -1;
               p.probe = Point2D{2, 4};
             }),
        with("AProbeOnTheSeamLineIsNeverMirrored", 0, {0, 0, 1, 0, 0, 1}, 0,
             [](SeamPlacement& p) {
               p.expected_side = -1;
               p.probe = Point2D{2, 5e-8};
             }),
        with("AParentCentroidOnTheSeamLineIsNeverMirrored", 1, {10, 0, -1, 0, 0, -1}, 0,
             [](SeamPlacement& p) {
               p.parent_centroid = {5, 0};
             }),
        with("AShorterChildSeamCostsItsMisfitAtBothEnds", 0, {1, 0, 1, 0, 0, 1}, 2,
             [](SeamPlacement& p) {
               p.child_end = {8, 0};
             }),
        with("ACrossChildSeamIsTurnedOntoTheParentSeam", 0, {0, 0, 0, 1, -1, 0}, 0,
             [](SeamPlacement& p) {
               p.child_end = {0, 10};
               p.child_centroid = {-5, 5};
             })),
    [](const testing::TestParamInfo<CandidateCase>& info) { return info.param.name; });

// Plane (z = 0) - quarter bend of mid radius 2 about an axis along y - plane (x = 12), built from
// 3-D corners so that each variant differs only in how its patch frames are turned.
struct StripVariant {
  std::string name;
  double axis_sign;
  double far_plane_y_sign;
  // Without it the far plane takes its side from the near plane's centroid.
  bool bend_outline;
  friend void PrintTo(const StripVariant& variant, std::ostream* out) { *out << variant.name; }
};

class StripLayoutTest : public testing::TestWithParam<StripVariant> {};

PolygonList outline_of(const Patch& patch, const std::vector<gp_Pnt>& corners) {
  std::vector<Point2D> points;
  for (const gp_Pnt& corner : corners) {
    points.push_back(patch_local_2d(patch, corner));
  }
  points.push_back(points.front());
  return PolygonList{fixtures::polygon_of(points)};
}

void link(Patch& a, Patch& b, const gp_Pnt& start, const gp_Pnt& end) {
  for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    Seam seam = fixtures::seam_to(to->id, patch_local_2d(*from, start), patch_local_2d(*from, end));
    seam.start = start;
    seam.end = end;
    from->seams.push_back(seam);
  }
}

// Both ends of every seam land on the same sheet points from either of its two patches.
void expect_seam_ends_meet(const std::vector<Patch>& patches) {
  for (const Patch& patch : patches) {
    EXPECT_TRUE(patch.placed);
    for (const Seam& seam : patch.seams) {
      const Patch& other = *std::ranges::find(patches, seam.to, &Patch::id);
      const auto back_seam = std::ranges::find(other.seams, patch.id, &Seam::to);
      ASSERT_NE(back_seam, other.seams.end());
      const Seam& back = *back_seam;
      const auto [start, end] = seam_ends_2d(patch, seam);
      const auto [other_start, other_end] = seam_ends_2d(other, back);
      SCOPED_TRACE("seam " + std::to_string(patch.id) + " to " + std::to_string(seam.to));
      const Point2D a = apply_transform(patch.transform, start);
      const Point2D b = apply_transform(other.transform, other_start);
      const Point2D c = apply_transform(patch.transform, end);
      const Point2D d = apply_transform(other.transform, other_end);
      EXPECT_NEAR(a.x, b.x, 1e-9);
      EXPECT_NEAR(a.y, b.y, 1e-9);
      EXPECT_NEAR(c.x, d.x, 1e-9);
      EXPECT_NEAR(c.y, d.y, 1e-9);
    }
  }
}

TEST_P(StripLayoutTest, SeamEndsMeetAndPatchesLieSideBySide) {
  const StripVariant& variant = GetParam();
  Patch near = plane_patch(1, gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  Patch bend =
      fixtures::cylinder_patch(2, gp_Pnt(10, 0, 2), gp_Dir(0, variant.axis_sign, 0), gp_Dir(0, 0, -1), 2.0);
  Patch far = plane_patch(3, gp_Pnt(12, 0, 2), gp_Dir(0, 0, 1), gp_Dir(0, variant.far_plane_y_sign, 0));
  near.area = far.area = 200;
  bend.area = 20 * std::numbers::pi;
  near.cached_polygons = outline_of(near, {{0, 0, 0}, {0, 20, 0}, {10, 20, 0}, {10, 0, 0}});
  bend.cached_polygons = outline_of(bend, {{10, 0, 0}, {10, 20, 0}, {12, 20, 2}, {12, 0, 2}});
  far.cached_polygons = outline_of(far, {{12, 0, 2}, {12, 20, 2}, {12, 20, 12}, {12, 0, 12}});
  link(near, bend, gp_Pnt(10, 0, 0), gp_Pnt(10, 20, 0));
  link(bend, far, gp_Pnt(12, 0, 2), gp_Pnt(12, 20, 2));
  std::vector<Patch> patches{near, bend, far};
  compute_patch_centroids(patches, {});
  if (!variant.bend_outline) {
    patches[1].cached_polygons = PolygonList{};
  }

  layout_patches(patches);

  expect_seam_ends_meet(patches);
  const double arc = std::numbers::pi;
  const std::vector<std::array<double, 4>> boxes{
      {0, 0, 10, 20}, {10, 0, 10 + arc, 20}, {10 + arc, 0, 20 + arc, 20}};
  for (std::size_t i = 0; i < patches.size(); ++i) {
    SCOPED_TRACE("patch " + std::to_string(patches[i].id));
    const PolygonList sheet = to_sheet_polygons(patches[i]);
    if (!variant.bend_outline && i == 1) {
      continue;
    }
    ASSERT_EQ(sheet.size(), 1u);
    std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
    for (const FlatPoint& point : sheet[0].outer()) {
      box = {std::min(box[0], point.x()), std::min(box[1], point.y()), std::max(box[2], point.x()),
             std::max(box[3], point.y())};
    }
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(box[k], boxes[i][k], 1e-9) << "bound " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StripLayoutTest,
    testing::Values(StripVariant{"AlignedFrames", 1, 1, true}, StripVariant{"ReversedAxis", -1, 1, true},
                    StripVariant{"MirroredFarPlane", 1, -1, true},
                    StripVariant{"ReversedAxisAndMirroredFarPlane", -1, -1, true},
                    StripVariant{"BendWithoutOutline", 1, 1, false},
                    StripVariant{"BendWithoutOutlineAndMirroredFarPlane", -1, -1, false}),
    [](const testing::TestParamInfo<StripVariant>& info) { return info.param.name; });

// Real folded solids through the stages before the layout: the sheet closes at every seam and its
// flats span the hand-worked flat size.
class BentPartLayoutTest : public testing::TestWithParam<fixtures::BentPart> {};

TEST_P(BentPartLayoutTest, SeamsCloseAndTheSheetHasTheFlatSize) {
  const fixtures::BentPart& part = GetParam();
  const std::vector<Patch> patches = fixtures::laid_out_patches(part.shape);

  expect_seam_ends_meet(patches);
  std::array<double, 4> box{1e300, 1e300, -1e300, -1e300};
  // The flats span the sheet; a bend's own outline is drawn across the cut of its unrolled angle
  // when its reference direction points away from the bend.
  for (const Patch& patch : patches) {
    if (patch.kind != PatchKind::PLANE) {
      continue;
    }
    for (const FlatPolygon& polygon : to_sheet_polygons(patch)) {
      for (const FlatPoint& point : polygon.outer()) {
        box = {std::min(box[0], point.x()), std::min(box[1], point.y()), std::max(box[2], point.x()),
               std::max(box[3], point.y())};
      }
    }
  }
  const double width = box[2] - box[0];
  const double height = box[3] - box[1];
  EXPECT_NEAR(std::min(width, height), part.flat_short_side, 1e-6);
  EXPECT_NEAR(std::max(width, height), part.flat_long_side, 1e-6);
}

// A bend whose angle zero points away from the bend unrolls across the cut of its angle, which
// lengthens its seam-to-seam arc; those fixtures are left to the patch coordinates.
std::vector<fixtures::BentPart> bent_parts_unrolled_without_a_cut() {
  std::vector<fixtures::BentPart> parts = fixtures::all_bent_parts();
  std::erase_if(parts, [](const fixtures::BentPart& part) {
    return std::ranges::any_of(part.bends, [](const fixtures::ProfileBend& bend) {
      return bend.reference_from_middle_degrees.has_value();
    });
  });
  return parts;
}

INSTANTIATE_TEST_SUITE_P(AllBentParts, BentPartLayoutTest,
                         testing::ValuesIn(bent_parts_unrolled_without_a_cut()),
                         [](const testing::TestParamInfo<fixtures::BentPart>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace plivorant::unfold
