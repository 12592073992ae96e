#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bend_checks.hpp"
#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/bend_records.hpp"

namespace plivorant::unfold {
namespace {

using step::BendDirection;
using step::BendInfo;

constexpr double kPi = std::numbers::pi;

// A placed bend of mid radius 2 whose seams cross the sheet at the given arc positions.
Patch bend(int id, Seam seam_0, Seam seam_1, double radius = 2.0) {
  Patch patch = fixtures::cylinder_patch(id, gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, -1), radius);
  patch.placed = true;
  patch.seams = {std::move(seam_0), std::move(seam_1)};
  return patch;
}

Seam seam(int to, Point2D start, Point2D end) { return fixtures::seam_to(to, start, end); }

void expect_point(const Point2D& actual, const Point2D& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

struct LineCase {
  std::string name;
  Seam seam_0;
  Seam seam_1;
  Transform2D transform;
  Point2D start;
  Point2D end;
  friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class BendLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(BendLineTest, RunsMidwayBetweenTheSeamLines) {
  const LineCase& c = GetParam();
  Patch patch = bend(1, c.seam_0, c.seam_1);
  patch.transform = c.transform;
  const std::vector<BendInfo> bends = build_bend_infos({patch});
  ASSERT_EQ(bends.size(), 1u);
  expect_point(bends[0].start, c.start);
  expect_point(bends[0].end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Cases, BendLineTest,
                         testing::Values(LineCase{"OverlapClipsToTheCommonStretch",
                                                  seam(7, {0, 0}, {10, 0}),
                                                  seam(8, {2, 5}, {12, 5}),
                                                  {},
                                                  {2, 2.5},
                                                  {10, 2.5}},
                                         LineCase{"ReversedSecondSeamGivesTheSameLine",
                                                  seam(7, {0, 0}, {10, 0}),
                                                  seam(8, {12, 5}, {2, 5}),
                                                  {},
                                                  {2, 2.5},
                                                  {10, 2.5}},
                                         LineCase{"NoOverlapJoinsTheEndMidpoints",
                                                  seam(7, {0, 0}, {1, 0}),
                                                  seam(8, {5, 1}, {6, 1}),
                                                  {},
                                                  {2.5, 0.5},
                                                  {3.5, 0.5}},
                                         LineCase{"SeamsAreMappedIntoTheSheet",
                                                  seam(7, {0, 0}, {10, 0}),
                                                  seam(8, {2, 5}, {12, 5}),
                                                  Transform2D{100, 0, 0, -1, 1, 0},
                                                  {97.5, 2},
                                                  {97.5, 10}}),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// A seam and a free edge of the outline beyond it are two sides too; a seam without an outline
// (this patch has no faces) is one side only.
TEST(BuildBendInfosTest, OnlyPlacedCylindersWithTwoSidesAreBends) {
  Patch one_seam = bend(1, seam(5, {0, 0}, {10, 0}), seam(6, {0, 2}, {10, 2}));
  one_seam.seams.pop_back();
  Patch three_arcs = bend(2, seam(5, {0, 0}, {10, 0}), seam(6, {0, 2}, {10, 2}));
  three_arcs.seams.push_back(seam(7, {0, 4}, {10, 4}));
  Patch unplaced = bend(3, seam(5, {0, 0}, {10, 0}), seam(6, {0, 2}, {10, 2}));
  unplaced.placed = false;
  Patch flat = bend(4, seam(5, {0, 0}, {10, 0}), seam(6, {0, 2}, {10, 2}));
  flat.kind = PatchKind::PLANE;
  Patch one_side = bend(5, seam(5, {0, 2}, {4, 2}), seam(6, {6, 2}, {10, 2}));
  one_side.seams.push_back(seam(7, {10, 2}, {12, 2}));
  EXPECT_TRUE(build_bend_infos({one_seam, three_arcs, unplaced, flat, one_side}).empty());
}

// A bend of mid radius 2 and thickness 1 that the sheet leaves along more than two seams: a flange
// cut in two beyond it, or one flat on each side split in pieces.
struct SplitSideCase {
  std::string name;
  std::vector<Seam> seams;
  double radius;
  Point2D start;
  Point2D end;
  double angle;
  friend void PrintTo(const SplitSideCase& c, std::ostream* out) { *out << c.name; }
};

class SplitSideTest : public testing::TestWithParam<SplitSideCase> {};

TEST_P(SplitSideTest, RunsTheBendLineBetweenTheStretchesOfItsTwoSides) {
  const SplitSideCase& c = GetParam();
  Patch patch = bend(1, c.seams[0], c.seams[1], c.radius);
  patch.thickness = 1.0;
  patch.seams = c.seams;
  const std::vector<BendInfo> bends = build_bend_infos({patch});
  ASSERT_EQ(bends.size(), 1u);
  expect_point(bends[0].start, c.start);
  expect_point(bends[0].end, c.end);
  EXPECT_NEAR(bends[0].angle_degrees, c.angle, 1e-9);
  EXPECT_EQ(bends[0].radius, c.radius);
  EXPECT_EQ(bends[0].inside_radius, c.radius - 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSideTest,
    testing::Values(
        SplitSideCase{"FarSideCutInTwo",
                      {seam(5, {0, 0}, {10, 0}), seam(6, {0, kPi}, {4, kPi}), seam(7, {6, kPi}, {10, kPi})},
                      2.0,
                      {0, kPi / 2},
                      {10, kPi / 2},
                      90},
        SplitSideCase{"NearSideCutInTwoListedFirst",
                      {seam(6, {4, kPi}, {0, kPi}), seam(5, {0, 0}, {10, 0}), seam(7, {10, kPi}, {6, kPi})},
                      2.0,
                      {10, kPi / 2},
                      {0, kPi / 2},
                      90},
        // The far side's pieces overlap the near side only from 3 on.
        SplitSideCase{"TheLineKeepsToTheStretchBothSidesSpan",
                      {seam(5, {3, 0}, {10, 0}), seam(6, {0, kPi}, {4, kPi}), seam(7, {6, kPi}, {10, kPi})},
                      2.0,
                      {3, kPi / 2},
                      {10, kPi / 2},
                      90},
        SplitSideCase{"BothSidesCutInTwo",
                      {seam(5, {0, 0}, {5, 0}), seam(6, {0, kPi}, {2, kPi}), seam(7, {5, 0}, {10, 0}),
                       seam(8, {8, kPi}, {10, kPi})},
                      2.0,
                      {0, kPi / 2},
                      {10, kPi / 2},
                      90}),
    [](const testing::TestParamInfo<SplitSideCase>& info) { return info.param.name; });

TEST(BuildBendInfosTest, IdsFollowKeyOrderAndTheLaterOfEqualLinesWins) {
  std::vector<Patch> patches;
  // Listed from the top down, so key order is the reverse of patch order.
  for (int i = 10; i >= 0; --i) {
    const double y = 3.0 * i;
    patches.push_back(bend(20 - i, seam(50, {0, y}, {10, y}), seam(51, {0, y + 2}, {10, y + 2})));
  }
  // The line of y = 1, reversed, from a bend of another radius.
  patches.push_back(bend(40, seam(50, {10, 0}, {0, 0}), seam(51, {10, 2}, {0, 2}), 3.0));

  const std::vector<BendInfo> bends = build_bend_infos(patches);

  ASSERT_EQ(bends.size(), 11u);
  for (std::size_t k = 0; k < bends.size(); ++k) {
    EXPECT_EQ(bends[k].bend_id, "bend_" + std::to_string(k + 1));
    EXPECT_NEAR(bends[k].start.y, 3.0 * k + 1.0, 1e-12);
  }
  expect_point(bends[0].start, {10, 1});
  EXPECT_EQ(bends[0].radius, 3.0);
  EXPECT_EQ(bends[1].radius, 2.0);
}

// Seam lines on either side of the bend line (0, 0)-(10, 0); which side the second one is on
// decides the side test.
enum class Side { SECOND_BELOW, SECOND_ABOVE, ON_THE_LINE };

struct InfoCase {
  std::string name;
  double radius;
  double thickness;
  double arc_1;
  Side side;
  std::optional<BendDirection> solid;
  double angle;
  double signed_angle;
  BendDirection direction;
  std::optional<double> bend_radius;
  std::optional<double> inside_radius;
  friend void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }
};

class MakeBendInfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(MakeBendInfoTest, MeasuresAngleSideAndRadii) {
  const InfoCase& c = GetParam();
  Patch patch = bend(1, seam(5, {0, 0}, {10, 0}), seam(6, {0, c.arc_1}, {10, c.arc_1}), c.radius);
  patch.thickness = c.thickness;
  const double offset = c.side == Side::ON_THE_LINE ? 0.0 : 1.0;
  const double second = c.side == Side::SECOND_BELOW ? -offset : offset;
  const BendInfo info =
      make_bend_info(patch, BendSide{0, Segment2D{0, -second, 10, -second}},
                     BendSide{c.arc_1, Segment2D{0, second, 10, second}}, Segment2D{0, 0, 10, 0}, c.solid);
  EXPECT_EQ(info.bend_id, "");
  expect_point(info.start, {0, 0});
  expect_point(info.end, {10, 0});
  EXPECT_NEAR(info.angle_degrees, c.angle, 1e-9);
  EXPECT_NEAR(info.signed_angle_degrees, c.signed_angle, 1e-9);
  EXPECT_EQ(info.direction, c.direction);
  EXPECT_EQ(info.radius, c.bend_radius);
  EXPECT_EQ(info.inside_radius, c.inside_radius);
}

constexpr BendDirection UP = BendDirection::UP;
constexpr BendDirection DOWN = BendDirection::DOWN;
constexpr BendDirection UNKNOWN = BendDirection::UNKNOWN;

INSTANTIATE_TEST_SUITE_P(Cases, MakeBendInfoTest,
                         testing::Values(InfoCase{"ThreeQuarterTurnKeepsItsAngle", 2, 1, 3 * kPi,
                                                  Side::SECOND_BELOW, std::nullopt, 270, 270, UP, 2.0, 1.5},
                                         InfoCase{"ThreeQuarterTurnBackKeepsItsAngle", 2, 1, -3 * kPi,
                                                  Side::SECOND_BELOW, std::nullopt, 270, -270, DOWN, 2.0,
                                                  1.5},
                                         InfoCase{"AHalfTurnPastRoundingWrapsToPi", 2, 1, -2 * kPi - 1e-12,
                                                  Side::SECOND_BELOW, std::nullopt, 180, 180, UP, 2.0, 1.5},
                                         InfoCase{"AHalfTurnStaysAtPi", 2, 1, 2 * kPi, Side::SECOND_BELOW,
                                                  std::nullopt, 180, 180, UP, 2.0, 1.5},
                                         InfoCase{"AHalfTurnBackWrapsToPi", 2, 1, -2 * kPi,
                                                  Side::SECOND_BELOW, std::nullopt, 180, 180, UP, 2.0, 1.5},
                                         InfoCase{"SecondSeamAboveNegates", 2, 1, kPi, Side::SECOND_ABOVE,
                                                  std::nullopt, 90, -90, DOWN, 2.0, 1.5},
                                         InfoCase{"SideTestWithinToleranceNegates", 2, 1, kPi,
                                                  Side::ON_THE_LINE, std::nullopt, 90, -90, DOWN, 2.0, 1.5},
                                         InfoCase{"TheSolidsDownOverridesTheSideTest", 2, 1, kPi,
                                                  Side::SECOND_BELOW, DOWN, 90, -90, DOWN, 2.0, 1.5},
                                         InfoCase{"TheSolidsUpOverridesTheSideTest", 2, 1, kPi,
                                                  Side::SECOND_ABOVE, UP, 90, 90, UP, 2.0, 1.5},
                                         InfoCase{"AnUpOfNoAngleIsUnknown", 1e-10, 1, 1, Side::SECOND_BELOW,
                                                  UP, 0, 0, UNKNOWN, 1e-10, 0.0},
                                         InfoCase{"AThickSheetHasNoInsideRadius", 1, 3, kPi / 2,
                                                  Side::SECOND_BELOW, std::nullopt, 90, 90, UP, 1.0, 0.0},
                                         InfoCase{"ATinyRadiusHasNoAngle", 1e-10, 1, 1, Side::SECOND_BELOW,
                                                  std::nullopt, 0, 0, UNKNOWN, 1e-10, 0.0},
                                         InfoCase{"AZeroRadiusHasNoRadii", 0, 1, 1, Side::SECOND_BELOW,
                                                  std::nullopt, 0, 0, UNKNOWN, std::nullopt, std::nullopt}),
                         [](const testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

TEST(MakeBendInfoTest, ANegatedZeroAngleIsANegativeZero) {
  const Patch patch = bend(1, seam(5, {0, 0}, {10, 0}), seam(6, {0, 1}, {10, 1}), 1e-10);
  const BendInfo info =
      make_bend_info(patch, BendSide{0, Segment2D{0, 0, 10, 0}}, BendSide{1, Segment2D{0, 0, 10, 0}},
                     Segment2D{0, 0, 10, 0}, std::nullopt);
  EXPECT_EQ(info.signed_angle_degrees, 0.0);
  EXPECT_TRUE(std::signbit(info.signed_angle_degrees));
  EXPECT_EQ(info.direction, UNKNOWN);
}

// Without faces to carry the sheet's side the solid tells nothing: the second seam line lies above
// the first, so the side test bends it down.
TEST(BuildBendInfosTest, ABendWithoutFacesTakesTheSideTest) {
  const std::vector<BendInfo> bends =
      build_bend_infos({bend(2, seam(3, {0, 0}, {10, 0}), seam(4, {0, kPi}, {10, kPi}))});
  ASSERT_EQ(bends.size(), 1u);
  EXPECT_NEAR(bends[0].signed_angle_degrees, -90, 1e-9);
}

// The stages before the bend records on real folded solids: every bend gives one record of its
// angle and its line length, and goes up or down bend by bend as the profile turns, UP where the
// sheet rises towards the outward side of the root's first face.
class BentPartBendsTest : public testing::TestWithParam<fixtures::BentPart> {};

TEST_P(BentPartBendsTest, GivesOneRecordPerBendGoingTheWayTheSolidBends) {
  const fixtures::BentPart& part = GetParam();
  const std::vector<Patch> patches = fixtures::laid_out_patches(part.shape);

  const std::vector<BendInfo> bends = build_bend_infos(patches);

  ASSERT_EQ(bends.size(), part.bends.size());
  std::vector<double> angles;
  std::vector<double> expected_angles;
  std::vector<double> lengths;
  std::vector<double> expected_lengths = part.bend_lengths;
  for (std::size_t k = 0; k < bends.size(); ++k) {
    angles.push_back(bends[k].angle_degrees);
    expected_angles.push_back(std::abs(part.bends[k].angle_degrees));
    lengths.push_back(std::hypot(bends[k].end.x - bends[k].start.x, bends[k].end.y - bends[k].start.y));
    EXPECT_NEAR(*bends[k].radius - *bends[k].inside_radius, part.thickness / 2.0, 1e-6);
  }
  for (std::vector<double>* values : {&angles, &expected_angles, &lengths, &expected_lengths}) {
    std::ranges::sort(*values);
  }
  for (std::size_t k = 0; k < bends.size(); ++k) {
    EXPECT_NEAR(angles[k], expected_angles[k], 1e-6);
    EXPECT_NEAR(lengths[k], expected_lengths[k], 1e-6);
  }
  EXPECT_EQ(fixtures::directions_against_turns(bends, part.bends), "");
  EXPECT_EQ(fixtures::root_bends_against_outward_side(patches, bends), "");
}

INSTANTIATE_TEST_SUITE_P(AllBentParts, BentPartBendsTest, testing::ValuesIn(fixtures::all_bent_parts()),
                         [](const testing::TestParamInfo<fixtures::BentPart>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace plivorant::unfold
