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

// A triangle with its right angle at the corner (x0, y0), its legs along +x and +y.
FlatPolygon right_triangle(double x0, double y0, double leg, double sign) {
  return fixtures::polygon_of({{x0, y0}, {x0 + sign * leg, y0}, {x0, y0 + sign * leg}, {x0, y0}});
}

struct OverlapCase {
  std::string name;
  PolygonList a;
  PolygonList b;
  bool overlap;
  friend void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }
};

class OutlinesOverlapTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(OutlinesOverlapTest, CountsOnlyACommonPieceWiderThanTheTolerance) {
  const OverlapCase& c = GetParam();
  const SheetOutline a = sheet_outline(c.a);
  const SheetOutline b = sheet_outline(c.b);
  EXPECT_EQ(outlines_overlap(a, b), c.overlap);
  EXPECT_EQ(outlines_overlap(b, a), c.overlap);
}

// The tolerance is 1e-3 wide; the share of the smaller outline that a strip covers does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlinesOverlapTest,
    testing::Values(
        OverlapCase{"SharedSeam", {rectangle(0, 0, 10, 10)}, {rectangle(10, 0, 20, 10)}, false},
        OverlapCase{"TouchingAtACorner", {rectangle(0, 0, 10, 10)}, {rectangle(10, 10, 20, 20)}, false},
        // Boxes that cover each other, and outlines that only share the diagonal.
        OverlapCase{
            "SharedSlantedSeam", {right_triangle(0, 0, 10, 1)}, {right_triangle(10, 10, 10, -1)}, false},
        OverlapCase{"FarApart", {rectangle(0, 0, 10, 10)}, {rectangle(50, 50, 60, 60)}, false},
        OverlapCase{"StripNarrowerThanTheTolerance",
                    {rectangle(0, 0, 10, 10)},
                    {rectangle(9.9995, 0, 30, 10)},
                    false},
        OverlapCase{
            "StripWiderThanTheTolerance", {rectangle(0, 0, 10, 10)}, {rectangle(9.998, 0, 30, 10)}, true},
        // Half a per cent of the smaller square, which the layout once let through.
        OverlapCase{"StripOfHalfAPerCent", {rectangle(0, 0, 10, 10)}, {rectangle(9.95, 0, 30, 10)}, true},
        // 4 units of area against outlines of a million.
        OverlapCase{
            "TenthAlongALongEdge", {rectangle(0, 0, 1000, 1000)}, {rectangle(960, 999.9, 1000, 2000)}, true},
        OverlapCase{"TabInItsWindow", {plate_with_window()}, {rectangle(12, 5, 28, 15)}, false},
        OverlapCase{"TabFillingItsWindow", {plate_with_window()}, {rectangle(12, 5, 28, 20)}, false},
        OverlapCase{
            "TabATenthLongerThanItsWindow", {plate_with_window()}, {rectangle(12, 5, 28, 20.1)}, true},
        OverlapCase{"TabOverThePlate", {plate_with_window()}, {rectangle(12, -5, 28, 5)}, true},
        OverlapCase{"SmallInsideLarge", {rectangle(1, 1, 2, 2)}, {rectangle(0, 0, 100, 100)}, true},
        OverlapCase{"EitherPieceOfASplitOutline",
                    {rectangle(0, 0, 10, 10)},
                    {rectangle(10, 0, 30, 5), rectangle(9.85, 5, 30, 10)},
                    true},
        OverlapCase{"NoOutline", {}, {rectangle(0, 0, 10, 10)}, false}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return info.param.name; });

TEST(SheetOutlineTest, BoxesEachOfItsPolygons) {
  const SheetOutline outline = sheet_outline({plate_with_window(), rectangle(50, 0, 52, 3)});
  ASSERT_EQ(outline.polygons.size(), 2u);
  ASSERT_EQ(outline.boxes.size(), 2u);
  EXPECT_DOUBLE_EQ(outline.boxes[0].max_corner().x(), 40.0);
  EXPECT_DOUBLE_EQ(outline.boxes[1].min_corner().x(), 50.0);
  EXPECT_DOUBLE_EQ(outline.boxes[1].max_corner().y(), 3.0);
}

}  // namespace
}  // namespace plivorant::unfold
