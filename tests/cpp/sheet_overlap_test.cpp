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

// Regression: a bend of a real part, turned in space, laid out along the edge of its flat with the
// flat's outline off the bend. Boost.Geometry gives the bend's whole outline as the common piece
// of the two, so the bend was taken as lying over its flat on either side of the seam and the
// part was refused; the common piece's inner point lies outside the flat.
TEST(SpuriousOverlapTest, AWholeOutlineThatTheOverlayGivesAsCommonIsNoOverlapUnlessInsideBoth) {
  const FlatPolygon bend = fixtures::polygon_of({{-18.128183781109371, -5.4405821549396833},
                                                 {-16.999366402366917, -9.2018356962675298},
                                                 {-127.14583157402402, -42.258698980446979},
                                                 {-128.27464895276643, -38.497445439119126},
                                                 {-18.128183781109371, -5.4405821549396833}});
  const FlatPolygon flat = fixtures::polygon_of(
      {{-50.225004110285937, 84.112721104943091},   {-49.239582216121562, 84.465658233688231},
       {-48.296450541897684, 84.919666572181001},   {-47.405942235600037, 85.469771910057545},
       {-46.577813892583293, 86.109947178119029},   {-45.82113866027052, 86.833178482163419},
       {-45.144206830851374, 87.631541948677665},   {-44.554435011106108, 88.496290540454282},
       {-44.058284864509545, 89.41794989096158},    {-43.661192315893857, 90.386422107485771},
       {-43.367507994318686, 91.391096405756741},   {-43.180449566668614, 92.420965363921027},
       {-43.102066484221325, 93.464745522159063},   {-43.133217528431004, 94.511001006632142},
       {-43.273561401938395, 95.548268823309314},   {-43.52156046789662, 96.565184448928875},
       {-78.015678677475137, 211.50062636717988},   {-78.368615806220362, 212.48604826134417},
       {-78.822624144713075, 213.4291799355681},    {-79.372729482589619, 214.31968824186575},
       {-80.012904750651188, 215.14781658488252},   {-80.736136054695493, 215.90449181719529},
       {-81.534499521209767, 216.58142364661447},   {-82.399248112986385, 217.17119546635971},
       {-83.320907463493683, 217.66734561295621},   {-84.289379680017902, 218.06443816157193},
       {-85.294053978288815, 218.35812248314713},   {-86.323922936453101, 218.54518091079726},
       {-87.367703094691166, 218.6235639932444},    {-88.413958579164245, 218.59241294903475},
       {-89.451226395841417, 218.45206907552736},   {-90.46814202146092, 218.20407000956922},
       {-100.04609551464856, 215.32956015877099},   {-101.06301114026807, 215.08156109281279},
       {-102.10027895694526, 214.94121721930546},   {-103.14653444141832, 214.91006617509575},
       {-104.19031459965635, 214.98844925754301},   {-105.22018355782063, 215.17550768519314},
       {-106.22485785609163, 215.46919200676828},   {-107.19333007261581, 215.86628455538394},
       {-108.11498942312311, 216.36243470198056},   {-108.97973801489975, 216.9522065217258},
       {-109.77810148141393, 217.62913835114492},   {-110.5013327854583, 218.38581358345775},
       {-111.14150805351983, 219.21394192647452},   {-111.69161339139636, 220.10445023277211},
       {-112.14562172988913, 221.04758190699604},   {-112.49855885863431, 222.03300380116039},
       {-116.81032363483165, 236.39993404094164},   {-300.22813302937357, 181.35307039815598},
       {-320.34970198496109, 248.39874485046894},   {-97.183385593690701, 315.37482437406732},
       {-2.3245605173497381, -0.69764090112266786}, {-225.49087690862012, -67.673720424720926},
       {-245.61244586420761, -0.62804597240793214}, {-62.194636469665653, 54.418817670377791},
       {-66.506401245862918, 68.785747910159074},   {-66.754400311821058, 69.802663535778635},
       {-66.894744185328534, 70.839931352455835},   {-66.925895229538156, 71.886186836928914},
       {-66.847512147090896, 72.929966995166922},   {-66.660453719440795, 73.959835953331236},
       {-66.366769397865596, 74.964510251602206},   {-65.969676849249936, 75.932982468126397},
       {-65.473526702653373, 76.854641818633667},   {-64.883754882908107, 77.719390410410341},
       {-64.206823053489018, 78.517753876924502},   {-63.450147821176188, 79.24098518096892},
       {-62.622019478159444, 79.881160449030432},   {-61.73151117186174, 80.431265786906948},
       {-60.788379497637862, 80.885274125399718},   {-59.802957603473516, 81.238211254144886},
       {-50.225004110285937, 84.112721104943091}});
  EXPECT_FALSE(outlines_overlap(sheet_outline({bend}), sheet_outline({flat})));
  EXPECT_FALSE(outlines_overlap(sheet_outline({flat}), sheet_outline({bend})));
}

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
