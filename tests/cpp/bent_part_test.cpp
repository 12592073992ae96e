#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "plivorant/unfold/detail/dxf_writer.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::BentPart;

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

class BentPartFixtureTest : public testing::TestWithParam<BentPart> {};

// The flat size the unfolding is held to is worked out by hand; the solid's exact volume confirms it.
TEST_P(BentPartFixtureTest, IsAValidSolidWhoseVolumeIsItsHandWorkedFlatAreaTimesThickness) {
  const BentPart& part = GetParam();
  EXPECT_TRUE(BRepCheck_Analyzer(part.shape).IsValid());
  EXPECT_NEAR(volume_of(part.shape), part.flat_area * part.thickness, 1e-9 * part.flat_area);
}

INSTANTIATE_TEST_SUITE_P(AllBentParts, BentPartFixtureTest, testing::ValuesIn(fixtures::all_bent_parts()),
                         [](const testing::TestParamInfo<BentPart>& info) { return info.param.name; });

TEST(DxfReadingTest, JoinsTheWrittenOutlineIntoLoopsAndSubtractsTheHole) {
  const std::vector<Segment2D> outline = {{0, 0, 10, 0}, {10, 0, 10, 5}, {0, 5, 10, 5}, {0, 5, 0, 0},
                                          {2, 2, 3, 2},  {3, 2, 3, 3},   {3, 3, 2, 2}};
  const std::vector<fixtures::DxfLine> lines = fixtures::read_dxf_lines(build_dxf(outline, {{1, 1, 1, 4}}));
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 2u);
  EXPECT_DOUBLE_EQ(fixtures::enclosed_area(loops.loops), 49.5);
  ASSERT_EQ(fixtures::lines_on_layer(lines, "BEND").size(), 1u);

  const fixtures::DxfLoops open = fixtures::join_loops({lines.begin(), lines.begin() + 3});
  EXPECT_NE(open.problem, "");
}

}  // namespace
}  // namespace plivorant::unfold
