#include <gtest/gtest.h>

#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {
namespace {

struct QuantiseCase {
  double value;
  std::int64_t expected;
};

class SegmentKeyQuantiseTest : public ::testing::TestWithParam<QuantiseCase> {};

TEST_P(SegmentKeyQuantiseTest, RoundsToTheNearestGridStepAndHalfwayAwayFromZero) {
  const QuantiseCase& c = GetParam();
  const SegmentKey key = make_segment_key(Segment2D{c.value, -c.value, 1000.0, 1000.0});
  EXPECT_EQ(key.ax, c.expected);
  EXPECT_EQ(key.ay, -c.expected);
}

INSTANTIATE_TEST_SUITE_P(Grid, SegmentKeyQuantiseTest,
                         ::testing::Values(QuantiseCase{0.000004, 0}, QuantiseCase{0.0000049, 0},
                                           QuantiseCase{0.000006, 1}, QuantiseCase{-0.000006, -1},
                                           QuantiseCase{0.5 / 100000.0, 1}, QuantiseCase{-0.5 / 100000.0, -1},
                                           QuantiseCase{1.5 / 100000.0, 2},
                                           QuantiseCase{123.456789, 12345679}));

TEST(SegmentKeyTest, HalfStepInputIsExactlyHalfwayOnTheGrid) {
  EXPECT_EQ(0.5 / 100000.0 * 100000.0, 0.5);
  EXPECT_EQ(-0.5 / 100000.0 * 100000.0, -0.5);
}

TEST(SegmentKeyTest, SegmentAndItsReverseShareTheKeyWithTheSmallerEndFirst) {
  const SegmentKey forward = make_segment_key(Segment2D{1, 2, 0, 5});
  const SegmentKey reverse = make_segment_key(Segment2D{0, 5, 1, 2});
  const SegmentKey expected{0, 500000, 100000, 200000};
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(reverse, expected);
}

TEST(SegmentKeyTest, EqualXOrdersEndsByY) {
  EXPECT_EQ(make_segment_key(Segment2D{2, 3, 2, 1}), (SegmentKey{200000, 100000, 200000, 300000}));
}

TEST(SegmentKeyTest, EndsThatAgreeOnTheGridGiveOneKey) {
  EXPECT_EQ(make_segment_key(Segment2D{0, 0, 1, 1}),
            make_segment_key(Segment2D{1.000004, 0.999996, 0.000001, 0}));
}

TEST(SegmentKeyTest, DegenerateSegmentHasEqualEnds) {
  const SegmentKey key = make_segment_key(Segment2D{3, 4, 3.000001, 4.000002});
  EXPECT_EQ(key.ax, key.bx);
  EXPECT_EQ(key.ay, key.by);
}

TEST(SegmentKeyTest, OrdersLexicographically) {
  const std::vector<SegmentKey> ascending{{0, 0, 0, 1}, {0, 0, 1, -5}, {0, 1, -9, -9}, {1, -9, -9, -9}};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(ascending[i - 1], ascending[i]);
    EXPECT_FALSE(ascending[i] < ascending[i - 1]);
  }
}

TEST(Normalize2dTest, ShortVectorsFallBackToTheXAxis) {
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {1e-10, 0}, {0, -1e-9}}) {
    const Point2D unit = normalize_2d(x, y);
    EXPECT_EQ(unit.x, 1.0);
    EXPECT_EQ(unit.y, 0.0);
  }
  const Point2D unit = normalize_2d(3, 4);
  EXPECT_DOUBLE_EQ(unit.x, 0.6);
  EXPECT_DOUBLE_EQ(unit.y, 0.8);
}

TEST(PlanePointTest, AddsBothFrameOffsets) {
  const gp_Pnt point = plane_point(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1), 4, -5);
  EXPECT_DOUBLE_EQ(point.X(), 1);
  EXPECT_DOUBLE_EQ(point.Y(), 6);
  EXPECT_DOUBLE_EQ(point.Z(), -2);
}

TEST(PointOnLineAtOffsetTest, FindsThePointAtTheGivenProjection) {
  // The line runs parallel to n, starting 2 units past P along n.
  const Point2D point = point_on_line_at_offset(Point2D{1, 1}, Point2D{0, 1}, Segment2D{5, 3, 5, 10}, 6);
  EXPECT_DOUBLE_EQ(point.x, 5);
  EXPECT_DOUBLE_EQ(point.y, 7);
  const Point2D reversed = point_on_line_at_offset(Point2D{1, 1}, Point2D{0, 1}, Segment2D{5, 10, 5, 3}, 6);
  EXPECT_DOUBLE_EQ(reversed.x, 5);
  EXPECT_DOUBLE_EQ(reversed.y, 13);
}

TEST(PolylineSegmentsTest, ClosedSquareGivesFourSegmentsIncludingTheClosingOne) {
  const std::vector<Segment2D> segments = polyline_segments({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[3].x0, 0);
  EXPECT_EQ(segments[3].y0, 1);
  EXPECT_EQ(segments[3].x1, 0);
  EXPECT_EQ(segments[3].y1, 0);
}

TEST(PolylineSegmentsTest, SkipsRepeatedPointsAndShortLists) {
  EXPECT_EQ(polyline_segments({{0, 0}, {0, 1e-6}, {1, 0}}).size(), 1u);
  const std::vector<Segment2D> segments = polyline_segments({{0, 0}, {1, 0}, {1, 5e-7}, {1, 1}});
  ASSERT_EQ(segments.size(), 2u);
  // Each point is compared with its own predecessor, so the skipped point starts the next segment.
  EXPECT_EQ(segments[1].x0, 1);
  EXPECT_EQ(segments[1].y0, 5e-7);
  EXPECT_TRUE(polyline_segments({{2, 3}}).empty());
  EXPECT_TRUE(polyline_segments({}).empty());
}

TEST(ApplyTransformTest, RotatesThenTranslates) {
  const Point2D point = apply_transform(Transform2D{10, 20, 0, -1, 1, 0}, Point2D{2, 3});
  EXPECT_DOUBLE_EQ(point.x, 7);
  EXPECT_DOUBLE_EQ(point.y, 22);
}

TEST(PatchTest, DefaultPatchIsUnplacedWithIdentityTransformAndNoGeometry) {
  const Patch patch;
  EXPECT_FALSE(patch.placed);
  EXPECT_EQ(patch.transform.a00, 1);
  EXPECT_EQ(patch.transform.a11, 1);
  EXPECT_EQ(patch.transform.a01, 0);
  EXPECT_EQ(patch.transform.a10, 0);
  EXPECT_EQ(patch.transform.tx, 0);
  EXPECT_EQ(patch.transform.ty, 0);
  EXPECT_FALSE(patch.cached_polygons.has_value());
  EXPECT_TRUE(patch.segments.empty());
  EXPECT_EQ(patch.kind, PatchKind::PLANE);
  EXPECT_EQ(patch.mid_cylinder.Radius(), std::numeric_limits<double>::max());
  EXPECT_TRUE(patch.frame_y.IsEqual(gp_Dir(1, 0, 0), 0.0));
  const FaceRecord face;
  EXPECT_EQ(face.kind, 10);
  EXPECT_EQ(face.index, 0);
  EXPECT_EQ(face.cylinder.Radius(), std::numeric_limits<double>::max());
  EXPECT_TRUE(face.plane.Axis().Direction().IsEqual(gp_Dir(0, 0, 1), 0.0));
  EXPECT_EQ(step::BendInfo{}.direction, step::BendDirection::UNKNOWN);
}

}  // namespace
}  // namespace plivorant::unfold
