#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/sheet_overlap.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::rectangle;
using fixtures::ring_of;

// A 40 x 30 plate with a 20 x 15 window, as a tab bent out of it leaves.
FlatPolygon plate_with_window() {
  FlatPolygon plate = rectangle(0, 0, 40, 30);
  plate.inners().push_back(ring_of({{10, 5}, {30, 5}, {30, 20}, {10, 20}, {10, 5}}));
  return plate;
}

struct OverlapCase {
  std::string name;
  PolygonList a;
  PolygonList b;
  bool overlap;
  friend void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }
};

class OutlinesOverlapTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(OutlinesOverlapTest, CountsOnlyACommonAreaAboveTheRatioOfTheSmallerOutline) {
  const OverlapCase& c = GetParam();
  const SheetOutline a = sheet_outline(c.a);
  const SheetOutline b = sheet_outline(c.b);
  EXPECT_EQ(outlines_overlap(a, b), c.overlap);
  EXPECT_EQ(outlines_overlap(b, a), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlinesOverlapTest,
    testing::Values(
        OverlapCase{"SharedSeam", {rectangle(0, 0, 10, 10)}, {rectangle(10, 0, 20, 10)}, false},
        OverlapCase{"FarApart", {rectangle(0, 0, 10, 10)}, {rectangle(50, 50, 60, 60)}, false},
        // Common areas of 0.5 % and 2 % of the smaller square, against the ratio of 1 %.
        OverlapCase{"SliverBelowTheRatio", {rectangle(0, 0, 10, 10)}, {rectangle(9.95, 0, 30, 10)}, false},
        OverlapCase{"StripAboveTheRatio", {rectangle(0, 0, 10, 10)}, {rectangle(9.8, 0, 30, 10)}, true},
        OverlapCase{"TabInItsWindow", {plate_with_window()}, {rectangle(12, 5, 28, 15)}, false},
        OverlapCase{"TabOverThePlate", {plate_with_window()}, {rectangle(12, -5, 28, 5)}, true},
        OverlapCase{"SmallInsideLarge", {rectangle(1, 1, 2, 2)}, {rectangle(0, 0, 100, 100)}, true},
        OverlapCase{"SplitOutlineAddsUp",
                    {rectangle(0, 0, 10, 10)},
                    {rectangle(9.85, 0, 30, 5), rectangle(9.85, 5, 30, 10)},
                    true},
        OverlapCase{"NoOutline", {}, {rectangle(0, 0, 10, 10)}, false}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

TEST(SheetOutlineTest, SumsTheAreasOfItsPolygonsWithoutTheirHoles) {
  const SheetOutline outline = sheet_outline({plate_with_window(), rectangle(50, 0, 52, 3)});
  EXPECT_DOUBLE_EQ(outline.area, 40.0 * 30.0 - 20.0 * 15.0 + 6.0);
  ASSERT_EQ(outline.boxes.size(), 2u);
  EXPECT_DOUBLE_EQ(outline.boxes[1].min_corner().x(), 50.0);
  EXPECT_DOUBLE_EQ(outline.boxes[1].max_corner().y(), 3.0);
}

}  // namespace
}  // namespace plivorant::unfold
