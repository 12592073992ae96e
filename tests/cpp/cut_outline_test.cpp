#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <boost/geometry.hpp>

#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/cut_outline.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::polygon_of;
using fixtures::rectangle;
using fixtures::ring_of;

Patch patch_of(PatchKind kind, PolygonList polygons) {
  Patch patch;
  patch.kind = kind;
  patch.cached_polygons = std::move(polygons);
  return patch;
}

void expect_segments(const std::vector<Segment2D>& actual, const std::vector<Segment2D>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(actual[i].x0, expected[i].x0) << "segment " << i;
    EXPECT_DOUBLE_EQ(actual[i].y0, expected[i].y0) << "segment " << i;
    EXPECT_DOUBLE_EQ(actual[i].x1, expected[i].x1) << "segment " << i;
    EXPECT_DOUBLE_EQ(actual[i].y1, expected[i].y1) << "segment " << i;
  }
}

std::vector<SegmentKey> sorted_keys(const std::vector<Segment2D>& segments) {
  std::vector<SegmentKey> keys;
  for (const Segment2D& segment : segments) {
    keys.push_back(make_segment_key(segment));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

double total_length(const std::vector<Segment2D>& segments) {
  double length = 0.0;
  for (const Segment2D& segment : segments) {
    length += std::hypot(segment.x1 - segment.x0, segment.y1 - segment.y0);
  }
  return length;
}

bool has_vertical_segment_at(const std::vector<Segment2D>& segments, double x) {
  return std::any_of(segments.begin(), segments.end(),
                     [x](const Segment2D& s) { return s.x0 == x && s.x1 == x && s.y0 != s.y1; });
}

TEST(OutlineSegmentsTest, EmptyInputGivesNoSegments) {
  EXPECT_TRUE(outline_segments({}, true).empty());
  EXPECT_TRUE(outline_segments({}, false).empty());
}

TEST(OutlineSegmentsTest, SinglePolygonKeepsItsStoredRingsOuterFirst) {
  // Counter-clockwise and with a doubled point: proof that no union touched it.
  FlatPolygon polygon;
  polygon.outer() = ring_of({{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
  polygon.inners().push_back(ring_of({{1, 1}, {1, 2}, {2, 2}, {1, 1}}));
  expect_segments(
      outline_segments({polygon}, true),
      {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}, {1, 1, 1, 2}, {1, 2, 2, 2}, {2, 2, 1, 1}});
}

TEST(OutlineSegmentsTest, DisjointSquaresKeepAllTheirEdges) {
  const std::vector<Segment2D> outline =
      outline_segments({rectangle(0, 0, 1, 1), rectangle(3, 0, 4, 1)}, true);
  std::vector<Segment2D> expected;
  for (const FlatPolygon& square : {rectangle(0, 0, 1, 1), rectangle(3, 0, 4, 1)}) {
    for (std::size_t i = 0; i + 1 < square.outer().size(); ++i) {
      expected.push_back(Segment2D{square.outer()[i].x(), square.outer()[i].y(), square.outer()[i + 1].x(),
                                   square.outer()[i + 1].y()});
    }
  }
  EXPECT_EQ(sorted_keys(outline), sorted_keys(expected));
}

TEST(OutlineSegmentsTest, SquaresSharingAnEdgeLoseTheSharedEdge) {
  const std::vector<Segment2D> outline =
      outline_segments({rectangle(0, 0, 1, 1), rectangle(1, 0, 2, 1)}, true);
  EXPECT_DOUBLE_EQ(total_length(outline), 6);
  EXPECT_FALSE(has_vertical_segment_at(outline, 1));
}

TEST(OutlineSegmentsTest, IdenticalPolygonsCancelOnlyThroughTheFallback) {
  const PolygonList twins{rectangle(0, 0, 2, 3), rectangle(0, 0, 2, 3)};
  EXPECT_TRUE(outline_segments(twins, true).empty());
  const std::vector<Segment2D> union_outline = outline_segments(twins, false);
  EXPECT_EQ(union_outline.size(), 4u);
  EXPECT_DOUBLE_EQ(total_length(union_outline), 10);
}

TEST(OutlineSegmentsTest, FallbackKeepsEdgesMetAnOddNumberOfTimesInKeyOrder) {
  // The left square twice makes the overlap; its edges cancel except the one the right square shares.
  const PolygonList polygons{rectangle(0, 0, 1, 1), rectangle(1, 0, 2, 1), rectangle(0, 0, 1, 1)};
  expect_segments(outline_segments(polygons, true), {{1, 1, 1, 0}, {2, 0, 1, 0}, {1, 1, 2, 1}, {2, 1, 2, 0}});
}

TEST(OutlineSegmentsTest, FallbackKeepsTheFirstDirectionMet) {
  FlatPolygon counter_clockwise;
  counter_clockwise.outer() = ring_of({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}});
  const PolygonList polygons{rectangle(0, 0, 3, 3), counter_clockwise, counter_clockwise};
  expect_segments(outline_segments(polygons, true), {{0, 0, 0, 3}, {3, 0, 0, 0}, {0, 3, 3, 3}, {3, 3, 3, 0}});
}

struct TurnCase {
  const char* name;
  double degrees;
  bool mirrors;
};

class TurnedSeamTest : public ::testing::TestWithParam<TurnCase> {};

// A web with a narrower bend on the middle of one edge, as the layout lays them out on a part that
// lies slanted: each corner turned on its own, so the bend's seam corners miss the web's edge by
// rounding. The outline is still the one ring of the two, without the seam.
TEST_P(TurnedSeamTest, NeighboursMeetingInTheMiddleOfAnEdgeGiveOneOutline) {
  const TurnCase& c = GetParam();
  const double angle = c.degrees * M_PI / 180.0;
  const auto place = [&](double x, double y) {
    const double flipped = c.mirrors ? -y : y;
    return Point2D{7.3 + std::cos(angle) * x - std::sin(angle) * flipped,
                   -2.9 + std::sin(angle) * x + std::cos(angle) * flipped};
  };
  const auto placed_rectangle = [&](double x0, double y0, double x1, double y1) {
    FlatPolygon polygon = polygon_of({place(x0, y0), place(x1, y0), place(x1, y1), place(x0, y1)});
    boost::geometry::correct(polygon);
    return polygon;
  };
  const std::vector<Segment2D> outline = outline_segments(
      {placed_rectangle(0, 0, 233, 191.5), placed_rectangle(16.5, 191.5, 131.5, 195.43)}, true);
  // The web's 2 x 233 + 2 x 191.5, less the seam's 115 that the bend's far side gives back, and the bend's
  // ends 2 x 3.93.
  EXPECT_NEAR(total_length(outline), 856.86, 1e-6);
  const Point2D seam_middle = place(74.0, 191.5);
  for (const Segment2D& segment : outline) {
    const double along = std::hypot(segment.x1 - segment.x0, segment.y1 - segment.y0);
    const double off = std::abs((segment.x1 - segment.x0) * (seam_middle.y - segment.y0) -
                                (segment.y1 - segment.y0) * (seam_middle.x - segment.x0)) /
                       along;
    const double t = ((seam_middle.x - segment.x0) * (segment.x1 - segment.x0) +
                      (seam_middle.y - segment.y0) * (segment.y1 - segment.y0)) /
                     (along * along);
    EXPECT_FALSE(off < 1e-6 && t > 0.0 && t < 1.0) << "the seam stays in the outline";
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, TurnedSeamTest,
                         ::testing::Values(TurnCase{"AsGiven", 0.0, false}, TurnCase{"Turned37", 37.0, false},
                                           TurnCase{"Turned131", 131.0, false},
                                           TurnCase{"Turned16Mirrored", 16.7, true},
                                           TurnCase{"Turned253Mirrored", 253.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverlapCase {
  const char* name;
  double width;
  double height;
  double overlap_width;
  bool fallback;
};

class OverlapThresholdTest : public ::testing::TestWithParam<OverlapCase> {};

// Two equal rectangles side by side overlap in a strip; only the fallback keeps the inner sides.
TEST_P(OverlapThresholdTest, FallbackStartsStrictlyAboveTheThreshold) {
  const OverlapCase& c = GetParam();
  const double shift = c.width - c.overlap_width;
  const PolygonList polygons{rectangle(0, 0, c.width, c.height),
                             rectangle(shift, 0, shift + c.width, c.height)};
  const std::vector<Segment2D> outline = outline_segments(polygons, true);
  EXPECT_EQ(has_vertical_segment_at(outline, c.width), c.fallback);
  EXPECT_FALSE(has_vertical_segment_at(outline_segments(polygons, false), c.width));
}

// Total area 50: the threshold is 0.01; total area 1000: it is 1e-4 of the total, 0.1.
INSTANTIATE_TEST_SUITE_P(Totals, OverlapThresholdTest,
                         ::testing::Values(OverlapCase{"Area50JustBelow", 5, 5, 0.00198, false},
                                           OverlapCase{"Area50JustAbove", 5, 5, 0.00202, true},
                                           OverlapCase{"Area1000Below", 20, 25, 0.0036, false},
                                           OverlapCase{"Area1000Above", 20, 25, 0.0044, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CutSegmentsTest, OpenOutlineUsesSheetCoordinatesOfEveryPatch) {
  Patch moved = patch_of(PatchKind::PLANE, {rectangle(0, 0, 1, 1)});
  moved.transform = Transform2D{10, 0, 1, 0, 0, 1};
  const std::vector<Segment2D> outline =
      open_cut_segments({patch_of(PatchKind::PLANE, {rectangle(0, 0, 1, 1)}), moved});
  EXPECT_EQ(outline.size(), 8u);
  EXPECT_TRUE(has_vertical_segment_at(outline, 11));
}

FlatPolygon l_shape() {
  FlatPolygon polygon;
  polygon.outer() = ring_of({{0, 0}, {0, 4}, {1, 4}, {1, 1}, {3, 1}, {3, 0}, {0, 0}});
  return polygon;
}

// The closed outline used to box every bend, which is right only for a bend unrolled to an
// axis-aligned rectangle; it now unites the bends as unrolled.
TEST(CutSegmentsTest, ClosedOutlineKeepsTheUnrolledShapeAndHolesOfBendPatches) {
  Patch bend = patch_of(PatchKind::CYLINDER, {l_shape()});
  bend.transform = Transform2D{5, 5, 1, 0, 0, 1};
  expect_segments(closed_cut_segments({bend}),
                  {{5, 5, 5, 9}, {5, 9, 6, 9}, {6, 9, 6, 6}, {6, 6, 8, 6}, {8, 6, 8, 5}, {8, 5, 5, 5}});
  FlatPolygon holed = rectangle(0, 0, 4, 4);
  holed.inners().push_back(ring_of({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}));
  EXPECT_EQ(closed_cut_segments({patch_of(PatchKind::CYLINDER, {holed})}).size(), 8u);
}

// Where the unrolled bends give more than one piece, or lie over their walls, the bends enter as
// their boxes; walls never do.
TEST(CutSegmentsTest, ClosedOutlineBoxesTheBendsWhereTheirUnionFails) {
  const Patch bend = patch_of(PatchKind::CYLINDER, {l_shape()});
  const Patch apart = patch_of(PatchKind::PLANE, {l_shape()});
  Patch moved_apart = apart;
  moved_apart.transform = Transform2D{10, 0, 1, 0, 0, 1};
  const std::vector<Segment2D> two_pieces = closed_cut_segments({bend, moved_apart});
  // The bend's 3 x 4 box and the wall's own L, each of perimeter 14.
  EXPECT_EQ(two_pieces.size(), 4u + 6u);
  EXPECT_DOUBLE_EQ(total_length(two_pieces), 14.0 + 14.0);
  EXPECT_TRUE(has_vertical_segment_at(two_pieces, 3.0));

  // The wall's corner square lies over the bend's foot: area is lost, and the box covers it.
  const std::vector<Segment2D> overlapping =
      closed_cut_segments({bend, patch_of(PatchKind::PLANE, {rectangle(2, 0, 5, 2)})});
  EXPECT_DOUBLE_EQ(total_length(overlapping), 2 * (5.0 + 4.0));
}

TEST(CutSegmentsTest, ClosedOutlineNeverTakesTheFallback) {
  const Patch bend = patch_of(PatchKind::CYLINDER, {rectangle(0, 0, 2, 2)});
  EXPECT_EQ(closed_cut_segments({bend, bend}).size(), 4u);
  EXPECT_TRUE(open_cut_segments({bend, bend}).empty());
}

struct SubtractCase {
  const char* name;
  Segment2D cutter;
  std::vector<Segment2D> expected;
};

class SubtractCollinearTest : public ::testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractCollinearTest, CutsTheCoveredStretchOutOfTheSegment) {
  expect_segments(subtract_collinear_overlaps({{0, 0, 10, 0}}, {GetParam().cutter}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cutters, SubtractCollinearTest,
    ::testing::Values(SubtractCase{"Middle", {3, 0, 5, 0}, {{0, 0, 3, 0}, {5, 0, 10, 0}}},
                      SubtractCase{"ReversedMiddle", {5, 0, 3, 0}, {{0, 0, 3, 0}, {5, 0, 10, 0}}},
                      SubtractCase{"Covering", {-1, 0, 11, 0}, {}},
                      SubtractCase{"BeyondTheEnd", {10.000001, 0, 12, 0}, {{0, 0, 10, 0}}},
                      SubtractCase{"Offset", {3, 0.002, 5, 0.002}, {{0, 0, 10, 0}}},
                      SubtractCase{"AlmostAll", {0, 0, 9.999995, 0}, {}},
                      SubtractCase{"Crossing", {5, -1, 5, 1}, {{0, 0, 10, 0}}},
                      SubtractCase{"TooShort", {3, 0, 3.000005, 0}, {{0, 0, 10, 0}}},
                      SubtractCase{
                          "ShortAndSlightlyTilted", {3, 0, 3.02, 0.0006}, {{0, 0, 3, 0}, {3.02, 0, 10, 0}}},
                      SubtractCase{"ShortAndTooTilted", {3, 0, 3.01, 0.0005}, {{0, 0, 10, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubtractCollinearTest, NoCuttersReturnsTheInputUnchanged) {
  const std::vector<Segment2D> input{{5, 5, 6, 6}, {0, 0, 0, 0}, {6, 6, 5, 5}, {5, 5, 6, 6}};
  expect_segments(subtract_collinear_overlaps(input, {}), input);
}

TEST(SubtractCollinearTest, RemainsKeepTheirDirectionAndComeInKeyOrder) {
  expect_segments(subtract_collinear_overlaps({{10, 0, 0, 0}}, {{3, 0, 5, 0}}),
                  {{3, 0, 0, 0}, {10, 0, 5, 0}});
}

TEST(SubtractCollinearTest, CuttersApplyOneAfterAnotherToEveryPiece) {
  expect_segments(subtract_collinear_overlaps({{0, 0, 10, 0}}, {{2, 0, 3, 0}, {6, 0, 5, 0}}),
                  {{0, 0, 2, 0}, {3, 0, 5, 0}, {6, 0, 10, 0}});
}

TEST(SubtractCollinearTest, DuplicatesCollapseToTheFirstAndShortSegmentsVanish) {
  const std::vector<Segment2D> result = subtract_collinear_overlaps(
      {{0, 5, 4, 5}, {4, 5, 0, 5}, {7, 7, 7, 7.0000005}, {1, 1, 1, 1}}, {{100, 100, 101, 100}});
  expect_segments(result, {{0, 5, 4, 5}});
}

struct SharedBorderCase {
  const char* name;
  PolygonList first;
  PolygonList second;
  std::vector<Segment2D> expected;
};

class SharedBorderTest : public ::testing::TestWithParam<SharedBorderCase> {};

// A seam line from (0, 0) to (10, 0) between a bend above it and a flat below it.
TEST_P(SharedBorderTest, KeepsTheStretchesWhereBothPolygonsRunAlongTheLine) {
  const SharedBorderCase& c = GetParam();
  expect_segments(shared_border({0, 0, 10, 0}, c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Borders, SharedBorderTest,
    ::testing::Values(
        SharedBorderCase{
            "MeetAlongAllOfIt", {rectangle(0, 0, 10, 4)}, {rectangle(0, -20, 10, 0)}, {{0, 0, 10, 0}}},
        SharedBorderCase{
            "MeetBeyondBothEnds", {rectangle(-2, 0, 12, 4)}, {rectangle(-1, -20, 11, 0)}, {{0, 0, 10, 0}}},
        // A bend end cut on a slant stops short of the seam's end; the flat's edge beyond faces air.
        SharedBorderCase{
            "OneStopsShort", {rectangle(0, 0, 9.5, 4)}, {rectangle(0, -20, 10, 0)}, {{0, 0, 9.5, 0}}},
        SharedBorderCase{"EdgesSplitAlongTheLineJoin",
                         {rectangle(0, 0, 4, 4), rectangle(4, 0, 10, 4)},
                         {rectangle(0, -20, 10, 0)},
                         {{0, 0, 10, 0}}},
        SharedBorderCase{
            "ANotchInTheFlat",
            {rectangle(0, 0, 10, 4)},
            {polygon_of({{0, 0}, {3, 0}, {3, -2}, {5, -2}, {5, 0}, {10, 0}, {10, -20}, {0, -20}, {0, 0}})},
            {{0, 0, 3, 0}, {5, 0, 10, 0}}},
        SharedBorderCase{"FarFromTheLine", {rectangle(0, 0.01, 10, 4)}, {rectangle(0, -20, 10, 0)}, {}},
        SharedBorderCase{"WithinTheLinesTolerance",
                         {rectangle(0, 0.0005, 10, 4)},
                         {rectangle(0, -20, 10, 0)},
                         {{0, 0, 10, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectPatchSegmentsTest, MapsSegmentsToTheSheetAndTheLastPatchWins) {
  EXPECT_TRUE(collect_patch_segments({Patch{}, Patch{}}).empty());
  Patch first;
  first.segments = {{0, 0, 1, 0}, {5, 5, 5, 5.0000005}};
  first.transform = Transform2D{0, 2, 0, -1, 1, 0};
  Patch second;
  second.segments = {{0, 3.000001, 0, 2}, {-4, 0, -3, 0}};
  expect_segments(collect_patch_segments({first, second}), {{-4, 0, -3, 0}, {0, 3.000001, 0, 2}});
}

}  // namespace
}  // namespace plivorant::unfold
