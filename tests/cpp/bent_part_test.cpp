/*
 * Checks that the sheet-metal unfolder turns bent solids into flat patterns whose DXF cut and bend
 * lines, bend records and laid-out patches agree with hand-worked fixtures. Most tests build a
 * solid with fixture helpers and pass it to SheetMetalUnfolder through unfold_one or
 * unfold_failure. They then read the generated DXF back into lines, split them by the "CUT" and
 * "BEND" layers, join the cut lines into loops, and compare the enclosed area times the thickness
 * with the solid's volume. Parameterized suites repeat these checks over every bent-part fixture,
 * both window edges, several slants and several profile cases. Other tests pin the failure
 * messages, placement invariance, the debug dump and the DXF reader itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
// GCC 12 reports false maybe-uninitialized warnings inside Boost.Geometry's overlay and envelope.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#pragma GCC diagnostic pop

#include "fixtures/bend_checks.hpp"
#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/patch_builders.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "fixtures/reversed_planes.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/cut_outline.hpp"
#include "plivorant/unfold/detail/dxf_writer.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::fixtures {

// gtest looks up a PrintTo overload in the parameter's own namespace to print test values;
// printing only the name keeps failure messages short instead of dumping the object's bytes.
void PrintTo(const BentPart& part, std::ostream* os) { *os << part.name; }

}  // namespace plivorant::fixtures

namespace plivorant::unfold {
namespace {

using fixtures::BentPart;
using fixtures::DxfLine;
using fixtures::DxfPoint;
using fixtures::solid_component;

// The whole message unfold_failure returns when no consistent sheet thickness is found; several
// failure tests compare against it exactly, so any change to the wording must be made here too.
constexpr const char* kThicknessFailure =
    "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so the native "
    "unfold kernel cannot derive a precise flat pattern.";

// The volume is the mass from OpenCASCADE's volume properties at its default unit density. It is
// the exact reference that flat area times thickness is checked against.
double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// Wraps the shape as the single component "part" of a fixed file name. Exceptions from the
// unfolder propagate and fail the calling test. Any count of results other than one throws
// logic_error, so callers can take front() without checking.
UnfoldedComponent unfold_one(const TopoDS_Shape& shape) {
  std::vector<UnfoldedComponent> results =
      SheetMetalUnfolder().unfold("parts.step", {solid_component(shape, "part")});
  if (results.size() != 1) {
    throw std::logic_error("one component gave " + std::to_string(results.size()) + " results");
  }
  return results.front();
}

// The message of the unfolding's failure, or empty when it succeeds.
std::string unfold_failure(const std::vector<TopoDS_Shape>& shapes) {
  // Components are named part_1, part_2 and so on in input order; the debug dump test selects
  // "part_1" by that name.
  std::vector<step::SourceComponent> components;
  for (const TopoDS_Shape& shape : shapes) {
    // The number is taken before push_back, so the first shape gets part_1.
    components.push_back(solid_component(shape, "part_" + std::to_string(components.size() + 1)));
  }
  // Only runtime_error is caught; any other exception escapes to the test. The results of a
  // successful call are discarded.
  try {
    SheetMetalUnfolder().unfold("parts.step", components);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Sheet ends of a seam as the layout measures them: cylinders keep their stored 2-D ends,
// planes re-project the 3-D ends into their (possibly re-anchored) frame.
std::pair<Point2D, Point2D> sheet_seam_ends(const Patch& patch, const Seam& seam) {
  // Cylinder seams are compared through their stored 2-D ends, because a bend's unrolled frame
  // cannot be recovered by projecting the 3-D ends as a plane's can.
  if (patch.kind == PatchKind::CYLINDER) {
    return {apply_transform(patch.transform, seam.start_2d), apply_transform(patch.transform, seam.end_2d)};
  }
  return {apply_transform(patch.transform, patch_local_2d(patch, seam.start)),
          apply_transform(patch.transform, patch_local_2d(patch, seam.end))};
}

// Plain Euclidean distance between two sheet points.
double distance(const Point2D& a, const Point2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

DxfPoint midpoint(const DxfLine& line) {
  return {(line.start.x + line.end.x) / 2.0, (line.start.y + line.end.y) / 2.0};
}

// Perpendicular distance from p to the infinite line through a along unit; unit must have length
// one. For a=(0,0), unit=(1,0) and p=(3,2) the cross product gives |3·0 − 2·1| = 2.
double point_line_distance(const DxfPoint& p, const DxfPoint& a, const DxfPoint& unit) {
  return std::abs((p.x - a.x) * unit.y - (p.y - a.y) * unit.x);
}

// Signed position of p's projection along the line from a. With the same example, p=(3,2) lies 3
// along it; points behind a give negatives.
double along(const DxfPoint& p, const DxfPoint& a, const DxfPoint& unit) {
  return (p.x - a.x) * unit.x + (p.y - a.y) * unit.y;
}

// Sums the lengths of all cut lines without joining them, so overlapping or doubled lines raise
// the total.
double outline_perimeter(const std::vector<DxfLine>& cut) {
  double total = 0.0;
  for (const DxfLine& line : cut) {
    total += fixtures::length(line);
  }
  return total;
}

// Takes the vector by value and returns a sorted copy, so results can be compared with the
// fixture's values as multisets regardless of order.
std::vector<double> sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// Runs each TEST_P below once for every fixture in all_bent_parts.
class BentPartTest : public testing::TestWithParam<BentPart> {};

// The flat size the unfolding is held to is worked out by hand; the solid's exact volume confirms it.
TEST_P(BentPartTest, FixtureIsAValidSolidWhoseVolumeIsItsHandWorkedFlatAreaTimesThickness) {
  const BentPart& part = GetParam();
  EXPECT_TRUE(BRepCheck_Analyzer(part.shape).IsValid());
  // The tolerance is relative to the flat area, so large and small fixtures are held to the same
  // precision.
  EXPECT_NEAR(volume_of(part.shape), part.flat_area * part.thickness, 1e-9 * part.flat_area);
}

TEST_P(BentPartTest, ReportsTheSheetThicknessAndOneRecordPerBend) {
  const BentPart& part = GetParam();
  const UnfoldedComponent result = unfold_one(part.shape);

  // ASSERT rather than EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(result.thickness.has_value());
  EXPECT_NEAR(*result.thickness, part.thickness, 1e-9);
  EXPECT_TRUE(result.has_bends);
  // Equal sizes are asserted here because the sorted comparisons below index both vectors by the
  // same k.
  ASSERT_EQ(result.bends.size(), part.bends.size());

  std::vector<double> expected_angles;
  std::vector<double> expected_inside;
  for (const fixtures::ProfileBend& bend : part.bends) {
    // Profile angles carry a sign for the way each bend turns, while the record's angle_degrees is
    // compared as a magnitude.
    expected_angles.push_back(std::abs(bend.angle_degrees));
    expected_inside.push_back(bend.inner_radius);
  }
  std::vector<double> angles;
  std::vector<double> inside;
  for (std::size_t k = 0; k < result.bends.size(); ++k) {
    const step::BendInfo& bend = result.bends[k];
    // Bend ids are numbered from bend_1 in the order the records are returned.
    EXPECT_EQ(bend.bend_id, "bend_" + std::to_string(k + 1));
    angles.push_back(bend.angle_degrees);
    ASSERT_TRUE(bend.radius.has_value() && bend.inside_radius.has_value());
    // The record's radius is the mid-surface radius: for an inside radius of 2 and a thickness of
    // 2 it must be 3.
    EXPECT_NEAR(*bend.radius, *bend.inside_radius + part.thickness / 2.0, 1e-9);
    inside.push_back(*bend.inside_radius);
    EXPECT_NEAR(std::abs(bend.signed_angle_degrees), bend.angle_degrees, 1e-12);
    // The sign picks the direction; a signed angle of exactly zero would map to DOWN.
    EXPECT_EQ(bend.direction,
              bend.signed_angle_degrees > 0.0 ? step::BendDirection::UP : step::BendDirection::DOWN);
  }
  // Record order need not follow the profile's bend order, so angles and inside radii are each
  // matched after sorting.
  const std::vector<double> actual_angles = sorted(angles);
  const std::vector<double> wanted_angles = sorted(expected_angles);
  for (std::size_t k = 0; k < actual_angles.size(); ++k) {
    EXPECT_NEAR(actual_angles[k], wanted_angles[k], 1e-6);
  }
  const std::vector<double> actual_inside = sorted(inside);
  const std::vector<double> wanted_inside = sorted(expected_inside);
  for (std::size_t k = 0; k < actual_inside.size(); ++k) {
    EXPECT_NEAR(actual_inside[k], wanted_inside[k], 1e-9);
  }
  // An empty string from the fixture helper means every record's direction agrees with the
  // profile's turns.
  EXPECT_EQ(fixtures::directions_against_turns(result.bends, part.bends), "");
}

TEST_P(BentPartTest, CutLinesCloseAroundTheHandWorkedFlatSize) {
  const BentPart& part = GetParam();
  const UnfoldedComponent result = unfold_one(part.shape);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");

  const fixtures::DxfLoops loops = fixtures::join_loops(cut);
  // An empty problem means every cut line was joined into a closed loop.
  ASSERT_EQ(loops.problem, "");
  // Exactly one loop: these fixtures have no holes, so any extra loop is a stray cut.
  ASSERT_EQ(loops.loops.size(), 1u);
  const double area = fixtures::enclosed_area(loops.loops);
  EXPECT_NEAR(area, part.flat_area, 1e-6 * part.flat_area);
  // A rectangle, or the cross of a tray, has the perimeter of its box.
  EXPECT_NEAR(outline_perimeter(cut), 2.0 * (part.flat_short_side + part.flat_long_side), 1e-5);
  // A looser relative tolerance than the area check, since the volume here also passes through the
  // DXF text.
  EXPECT_NEAR(area * part.thickness, volume_of(part.shape), 1e-4 * volume_of(part.shape));
}

TEST_P(BentPartTest, WritesOneBendLinePerBendInsideTheOutlineAndNoCutOnItsSeamLines) {
  const BentPart& part = GetParam();
  const UnfoldedComponent result = unfold_one(part.shape);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");
  const std::vector<DxfLine> bend_lines = fixtures::lines_on_layer(lines, "BEND");
  const fixtures::DxfLoops loops = fixtures::join_loops(cut);
  ASSERT_EQ(loops.problem, "");
  // Bend lines are then paired with bend records by index, so their counts must agree with the
  // fixture's bends.
  ASSERT_EQ(bend_lines.size(), part.bends.size());

  std::vector<double> lengths;
  for (std::size_t k = 0; k < bend_lines.size(); ++k) {
    const DxfLine& line = bend_lines[k];
    const step::BendInfo& bend = result.bends[k];
    // Only the start x and end y are compared against the record, which pins the line's position
    // in the sheet.
    EXPECT_NEAR(line.start.x, bend.start.x, 1e-6);
    EXPECT_NEAR(line.end.y, bend.end.y, 1e-6);
    lengths.push_back(fixtures::length(line));
    // A bend line whose midpoint lies outside the outline would be marked over empty sheet.
    EXPECT_TRUE(fixtures::encloses(loops.loops.front(), midpoint(line)));
    // Closed parts skip the seam-line check; their lengths are still collected for the comparison
    // at the end.
    if (part.closed) {
      continue;
    }
    // The seam lines run beside the bend line, half the unrolled arc away on either side.
    const double half_arc = *bend.radius * bend.angle_degrees * std::numbers::pi / 360.0;
    // Unit vector along the bend line; lengths.back() is this line's length, pushed just above.
    const DxfPoint unit{(line.end.x - line.start.x) / lengths.back(),
                        (line.end.y - line.start.y) / lengths.back()};
    for (const double side : {-1.0, 1.0}) {
      // Rotating unit by a quarter turn gives the normal (−unit.y, unit.x); side −1 and +1 step
      // half_arc to either side of the bend line.
      const DxfPoint on_seam{midpoint(line).x - side * half_arc * unit.y,
                             midpoint(line).y + side * half_arc * unit.x};
      for (const DxfLine& edge : cut) {
        // Both ends must lie within 1e-5 of the seam line for the edge to count as running on it.
        const bool on_line = point_line_distance(edge.start, on_seam, unit) < 1e-5 &&
                             point_line_distance(edge.end, on_seam, unit) < 1e-5;
        // Only the stretch beside the bend counts: a tray's base edges continue its seam lines.
        const double a = along(edge.start, line.start, unit);
        const double b = along(edge.end, line.start, unit);
        const double beside = std::min(std::max(a, b), lengths.back()) - std::max(std::min(a, b), 0.0);
        EXPECT_FALSE(on_line && beside > 1e-5)
            << "cut line (" << edge.start.x << ", " << edge.start.y << ")-(" << edge.end.x << ", "
            << edge.end.y << ") lies on a seam line of " << bend.bend_id;
      }
    }
  }
  // Bend line lengths are compared as sorted multisets, because the fixture lists them in its own
  // order.
  const std::vector<double> actual = sorted(lengths);
  const std::vector<double> wanted = sorted(part.bend_lengths);
  for (std::size_t k = 0; k < actual.size(); ++k) {
    EXPECT_NEAR(actual[k], wanted[k], 1e-6);
  }
}

TEST_P(BentPartTest, LaysOutPatchesThatMeetAtTheirSeamsWithoutOverlapping) {
  // Works on the laid-out patches directly rather than the DXF, so faults in the layout show up
  // before outline merging.
  const std::vector<Patch> patches = fixtures::laid_out_patches(GetParam().shape);
  for (const Patch& patch : patches) {
    // An unplaced patch has no meaningful transform, so nothing further about it can be checked.
    ASSERT_TRUE(patch.placed) << "patch " << patch.id;
    for (const Seam& seam : patch.seams) {
      // seam.to names the neighbouring patch; the neighbour must exist and must hold a seam
      // pointing back.
      const auto other =
          std::find_if(patches.begin(), patches.end(), [&](const Patch& p) { return p.id == seam.to; });
      ASSERT_NE(other, patches.end());
      const auto back = std::find_if(other->seams.begin(), other->seams.end(),
                                     [&](const Seam& s) { return s.to == patch.id; });
      ASSERT_NE(back, other->seams.end());
      const auto [start, end] = sheet_seam_ends(patch, seam);
      const auto [other_start, other_end] = sheet_seam_ends(*other, *back);
      // Starts are compared with starts and ends with ends, so the two sides of a seam must also
      // run in the same direction once laid out.
      EXPECT_LT(distance(start, other_start) + distance(end, other_end), 1e-6)
          << "seam between patches " << patch.id << " and " << other->id;
    }
  }

  // Keeps each patch's sheet polygons; the total area scales the overlap tolerance below.
  std::vector<PolygonList> sheet;
  double total = 0.0;
  for (const Patch& patch : patches) {
    sheet.push_back(to_sheet_polygons(patch));
    for (const FlatPolygon& polygon : sheet.back()) {
      total += std::abs(boost::geometry::area(polygon));
    }
  }
  // Every pair of distinct patches and every pair of their polygons is intersected; patches that
  // only touch along a seam give near-zero area.
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    for (std::size_t j = i + 1; j < sheet.size(); ++j) {
      for (const FlatPolygon& a : sheet[i]) {
        for (const FlatPolygon& b : sheet[j]) {
          FlatMultiPolygon common;
          boost::geometry::intersection(a, b, common);
          EXPECT_LT(boost::geometry::area(common), 1e-6 * total)
              << "patches " << patches[i].id << " and " << patches[j].id << " overlap";
        }
      }
    }
  }
}

// A split ring keeps its boxed outline as returned; an open part's merged outline is in key order.
TEST_P(BentPartTest, CutListIsTheBoxedOutlineOfARingOrTheKeyOrderedMergeOfAnOpenPart) {
  const BentPart& part = GetParam();
  const std::vector<DxfLine> cut =
      fixtures::lines_on_layer(fixtures::read_dxf_lines(unfold_one(part.shape).generated_dxf), "CUT");
  // Closed parts are checked against closed_cut_segments of the laid-out patches, written through
  // build_dxf with no bend lines and read back, so both sides pass through the same DXF number
  // formatting and can be compared exactly, line by line and in order.
  if (part.closed) {
    const std::vector<Segment2D> boxed = closed_cut_segments(fixtures::laid_out_patches(part.shape));
    const std::vector<DxfLine> expected = fixtures::read_dxf_lines(build_dxf(boxed, {}));
    ASSERT_EQ(cut.size(), expected.size());
    for (std::size_t k = 0; k < cut.size(); ++k) {
      EXPECT_EQ(std::tie(cut[k].start.x, cut[k].start.y, cut[k].end.x, cut[k].end.y),
                std::tie(expected[k].start.x, expected[k].start.y, expected[k].end.x, expected[k].end.y));
    }
    return;
  }
  // Open parts must come out in strictly increasing segment-key order, which also rules out two
  // lines with the same key.
  for (std::size_t k = 1; k < cut.size(); ++k) {
    const auto key = [](const DxfLine& line) {
      return make_segment_key({line.start.x, line.start.y, line.end.x, line.end.y});
    };
    EXPECT_LT(key(cut[k - 1]), key(cut[k]));
  }
}

// Test names come from the fixture names, which therefore must be unique and valid gtest names.
INSTANTIATE_TEST_SUITE_P(AllBentParts, BentPartTest, testing::ValuesIn(fixtures::all_bent_parts()),
                         [](const testing::TestParamInfo<BentPart>& info) { return info.param.name; });

TEST(HoleAcrossBendTest, KeepsTheOutlineAndCutsTheHoleAcrossTheBendLine) {
  // The plain bracket supplies only the expected flat area and thickness; the unfolded shape is
  // the one with the hole.
  const fixtures::BentPart bracket =
      fixtures::bent_part_from_profile("l_bracket", fixtures::l_bracket_profile());
  const TopoDS_Shape shape = fixtures::l_bracket_with_hole_across_bend(1.5);
  const UnfoldedComponent result = unfold_one(shape);
  ASSERT_EQ(result.bends.size(), 1u);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  ASSERT_EQ(loops.problem, "");
  // One outer loop and one hole loop.
  ASSERT_EQ(loops.loops.size(), 2u);

  // Loops are ranked by absolute area because the sign of a signed area depends on the loop's
  // winding.
  const auto by_area = [](const std::vector<DxfPoint>& a, const std::vector<DxfPoint>& b) {
    return std::abs(fixtures::signed_area(a)) < std::abs(fixtures::signed_area(b));
  };
  const auto hole = std::min_element(loops.loops.begin(), loops.loops.end(), by_area);
  const auto outer = std::max_element(loops.loops.begin(), loops.loops.end(), by_area);
  EXPECT_NEAR(std::abs(fixtures::signed_area(*outer)), bracket.flat_area, 1e-6 * bracket.flat_area);
  const DxfLine bend_line = fixtures::lines_on_layer(lines, "BEND").front();
  // The hole must cross the bend line, so the bend line's midpoint falls inside it.
  EXPECT_TRUE(fixtures::encloses(*hole, midpoint(bend_line)));
  // One vertex of the hole inside the outer loop is taken as showing that the hole sits within the
  // outline.
  EXPECT_TRUE(fixtures::encloses(*outer, hole->front()));
  // The hole is outlined from the outer bend face, so across the bend it is narrower than on the
  // mid surface by the ratio of the radii: here 4 / 5, about 3.5e-4 of the volume.
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * bracket.thickness, volume_of(shape),
              1e-3 * volume_of(shape));
}

class WindowTabTest : public testing::TestWithParam<fixtures::WindowEdge> {};

// Regression: the layout put the bend on the side of its seam facing away from the plate's far
// edge, over the plate, and the outline union merged window and tab into one hole.
TEST_P(WindowTabTest, TheTabLiesBackInItsWindowAndTheFlatHoldsTheSolidsVolume) {
  // The parameter chooses which edge of the plate's window the tab is fixture-built on.
  const BentPart part = fixtures::plate_with_window_tab(GetParam());
  EXPECT_NEAR(volume_of(part.shape), part.flat_area * part.thickness, 1e-9 * part.flat_area);
  const UnfoldedComponent result = unfold_one(part.shape);
  ASSERT_EQ(result.bends.size(), 1u);
  EXPECT_NEAR(result.bends.front().angle_degrees, 90.0, 1e-6);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");
  const fixtures::DxfLoops loops = fixtures::join_loops(cut);
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 2u);

  const auto by_area = [](const std::vector<DxfPoint>& a, const std::vector<DxfPoint>& b) {
    return std::abs(fixtures::signed_area(a)) < std::abs(fixtures::signed_area(b));
  };
  const std::vector<DxfPoint>& slot = *std::min_element(loops.loops.begin(), loops.loops.end(), by_area);
  const std::vector<DxfPoint>& outer = *std::max_element(loops.loops.begin(), loops.loops.end(), by_area);
  // The outline is the whole 120 by 80 plate, so the tab adds nothing to it.
  EXPECT_NEAR(std::abs(fixtures::signed_area(outer)), 120.0 * 80.0, 1e-6);
  // The slot runs round the tab and spans the whole window.
  const double tab_area = part.flat_area - (120.0 * 80.0 - 60.0 * 40.0);
  EXPECT_NEAR(std::abs(fixtures::signed_area(slot)), 60.0 * 40.0 - tab_area, 1e-6);
  std::vector<DxfLine> slot_lines;
  // Turns the slot's vertices into closed lines; the modulo joins the last vertex back to the
  // first.
  for (std::size_t k = 0; k < slot.size(); ++k) {
    slot_lines.push_back({"CUT", slot[k], slot[(k + 1) % slot.size()]});
  }
  const fixtures::DxfBox window = fixtures::bounding_box(slot_lines);
  // The slot's box must measure 40 by 60 whichever way it lies, which shows it spans the whole
  // window.
  EXPECT_NEAR(std::min(window.max_x - window.min_x, window.max_y - window.min_y), 40.0, 1e-6);
  EXPECT_NEAR(std::max(window.max_x - window.min_x, window.max_y - window.min_y), 60.0, 1e-6);

  const DxfLine bend_line = fixtures::lines_on_layer(lines, "BEND").front();
  // The bend line runs across the tab's 40 width; its midpoint must lie on sheet material, inside
  // the outline but outside the slot.
  EXPECT_NEAR(fixtures::length(bend_line), 40.0, 1e-6);
  EXPECT_TRUE(fixtures::encloses(outer, midpoint(bend_line)));
  EXPECT_FALSE(fixtures::encloses(slot, midpoint(bend_line)));
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * part.thickness, volume_of(part.shape),
              1e-4 * volume_of(part.shape));
}

// Regression: a flat tab 0.1 longer than its window lay 4 square units over the plate, under the
// 1 % of its outline that the layout allowed, and came back cut twice over that strip. Turned to the
// other side of its seam it lies over the plate beside the window.
TEST_P(WindowTabTest, ATabWhoseFlatIsATenthLongerThanItsWindowIsRefused) {
  const BentPart part = fixtures::plate_with_overlong_window_tab(GetParam(), 0.1);
  EXPECT_NEAR(volume_of(part.shape), part.flat_area * part.thickness, 1e-9 * part.flat_area);
  // The tab's flat length is its area over its 40 width. The fixture should give 40 plus the 0.1
  // overhang.
  const double flat_tab_length = (part.flat_area - (120.0 * 80.0 - 60.0 * 40.0)) / 40.0;
  EXPECT_NEAR(flat_tab_length, 40.1, 1e-9);
  // The refusal is reported with the disconnected-bend-topology message, not the thickness
  // message.
  EXPECT_EQ(
      unfold_failure({part.shape}),
      "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. "
      "The native unfold kernel could not resolve a continuous bend graph for this component.");
}

INSTANTIATE_TEST_SUITE_P(BothWindowEdges, WindowTabTest,
                         testing::Values(fixtures::WindowEdge::NEAR, fixtures::WindowEdge::FAR),
                         [](const testing::TestParamInfo<fixtures::WindowEdge>& info) {
                           // gtest names must be identifiers, so each window edge is given a
                           // readable word.
                           return info.param == fixtures::WindowEdge::NEAR ? "NearEdge" : "FarEdge";
                         });

class SlantedTubeTest : public testing::TestWithParam<double> {};

// Regression: the closed outline took every bend as its axis-aligned box, which puts a tab on each
// bend whose unrolled end runs on a slant.
TEST_P(SlantedTubeTest, UnfoldsToOneLoopHoldingTheSolidsVolume) {
  // The parameter is the slant in degrees; 0 is the square-cut baseline.
  const BentPart part = fixtures::square_tube_cut_on_a_slant(GetParam());
  EXPECT_TRUE(BRepCheck_Analyzer(part.shape).IsValid());
  EXPECT_NEAR(volume_of(part.shape), part.flat_area * part.thickness, 1e-9 * part.flat_area);
  const UnfoldedComponent result = unfold_one(part.shape);
  // A square tube has four bends, each a quarter turn.
  ASSERT_EQ(result.bends.size(), 4u);
  for (const step::BendInfo& bend : result.bends) {
    EXPECT_NEAR(bend.angle_degrees, 90.0, 1e-6);
  }
  const fixtures::DxfLoops loops =
      fixtures::join_loops(fixtures::lines_on_layer(fixtures::read_dxf_lines(result.generated_dxf), "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 1u);
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * part.thickness, volume_of(part.shape),
              1e-4 * volume_of(part.shape));
}

INSTANTIATE_TEST_SUITE_P(Slants, SlantedTubeTest, testing::Values(0.0, 10.0, 15.0, -20.0),
                         [](const testing::TestParamInfo<double>& info) {
                           // A '-' is not allowed in gtest names, so −20 becomes "Minus20". The
                           // cast truncates, which is exact for the whole-degree values used.
                           const int degrees = static_cast<int>(info.param);
                           return degrees < 0 ? "Minus" + std::to_string(-degrees) : std::to_string(degrees);
                         });

// The bend records item by item against the expected bends, both taken in order of signed angle
// once the records are turned so that their first bend turns the way the first expected one does.
void expect_bends(const std::vector<step::BendInfo>& bends, std::vector<fixtures::ProfileBend> expected,
                  double thickness, const std::string& name) {
  // An ASSERT in a void helper returns only from the helper; the calling test goes on with its
  // next line.
  ASSERT_EQ(bends.size(), expected.size()) << name;
  // If the first record turns the other way from the first expected bend, every record's sign is
  // flipped. Records +90, −90 against expected −90, +90 give turn −1 and become −90, +90.
  const double turn =
      (bends.front().signed_angle_degrees > 0.0) == (expected.front().angle_degrees > 0.0) ? 1.0 : -1.0;
  std::vector<std::pair<double, double>> found;
  for (const step::BendInfo& bend : bends) {
    ASSERT_TRUE(bend.radius.has_value() && bend.inside_radius.has_value()) << name;
    EXPECT_NEAR(*bend.radius, *bend.inside_radius + thickness / 2.0, 1e-9) << name;
    found.emplace_back(turn * bend.signed_angle_degrees, *bend.inside_radius);
  }
  // Pairs sort by angle first, then by inside radius; the expected bends sort by angle alone
  // through the projection.
  std::ranges::sort(found);
  // expected is a by-value copy, so sorting it leaves the caller's profile untouched.
  std::ranges::sort(expected, {}, &fixtures::ProfileBend::angle_degrees);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(found[k].first, expected[k].angle_degrees, 1e-6) << name << " bend " << k;
    EXPECT_NEAR(found[k].second, expected[k].inner_radius, 1e-6) << name << " bend " << k;
  }
}

// How far the point lies from the nearest of the lines.
double distance_to_lines(const DxfPoint& point, const std::vector<DxfLine>& lines) {
  // With no lines the result stays infinite, which fails any distance bound a caller applies.
  double nearest = std::numeric_limits<double>::infinity();
  for (const DxfLine& line : lines) {
    const double dx = line.end.x - line.start.x;
    const double dy = line.end.y - line.start.y;
    const double squared = dx * dx + dy * dy;
    // t is the projection onto the segment, clamped to [0, 1] so that it finds the nearest point
    // on the segment rather than on its infinite line. A zero-length segment uses its start. For
    // (0,0)–(10,0) and the point (12,3), t = 1.2 clamps to 1, giving hypot(2, 3) ≈ 3.61.
    const double t =
        squared > 0.0
            ? std::clamp(((point.x - line.start.x) * dx + (point.y - line.start.y) * dy) / squared, 0.0, 1.0)
            : 0.0;
    nearest =
        std::min(nearest, std::hypot(point.x - (line.start.x + t * dx), point.y - (line.start.y + t * dy)));
  }
  return nearest;
}

// Every bend line runs from the outline to the outline, through the sheet.
void expect_bend_lines_end_on_the_outline(const std::vector<DxfLine>& lines,
                                          const std::vector<DxfPoint>& loop) {
  // The bend ends are measured against every cut line of the same DXF.
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");
  for (const DxfLine& bend : fixtures::lines_on_layer(lines, "BEND")) {
    EXPECT_TRUE(fixtures::encloses(loop, midpoint(bend)));
    // Six decimals in the DXF text.
    EXPECT_LT(distance_to_lines(bend.start, cut), 2e-6);
    EXPECT_LT(distance_to_lines(bend.end, cut), 2e-6);
  }
}

// One slanted-end case: a test name, the profile to bend, and the slant in degrees that
// cut_on_a_slant is given.
struct SlantedEndCase {
  std::string name;
  fixtures::SheetProfile profile;
  double slant_degrees;
  // Lets gtest print the case by its name.
  friend void PrintTo(const SlantedEndCase& c, std::ostream* out) { *out << c.name; }
};

class SlantedEndTest : public testing::TestWithParam<SlantedEndCase> {};

// Regression: a bend end cut on a slant through the thickness leaves the seam line running on past
// the bend's outline, and the seam-line subtraction cut away the flat's true outline there, so the
// cut lines did not close. The end was outlined where it left one side of the sheet, 0.2-0.5 % off
// the volume; it runs where the cut crosses the mid surface, on the flats and across the bends.
TEST_P(SlantedEndTest, ABendEndCutOnASlantIsOutlinedOnTheMidSurface) {
  const SlantedEndCase& c = GetParam();
  // The bent profile is cut on a slant through a fixed point, with the angle taken from the case.
  const TopoDS_Shape shape = fixtures::cut_on_a_slant(fixtures::make_bent_profile(c.profile), c.slant_degrees,
                                                      gp_Pnt(30.0, 20.0, 30.0));
  const UnfoldedComponent result = unfold_one(shape);
  ASSERT_TRUE(result.thickness.has_value());
  EXPECT_NEAR(*result.thickness, c.profile.thickness, 1e-9);
  expect_bends(result.bends, c.profile.bends, c.profile.thickness, c.name);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 1u);
  // Each bend line must reach the outline at both ends, which a seam line running on past the
  // slanted end would break.
  expect_bend_lines_end_on_the_outline(lines, loops.loops.front());
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * c.profile.thickness, volume_of(shape),
              1e-4 * volume_of(shape));
}

INSTANTIATE_TEST_SUITE_P(Slants, SlantedEndTest,
                         testing::Values(SlantedEndCase{"LBracket10", fixtures::l_bracket_profile(), 10.0},
                                         SlantedEndCase{"LBracketMinus15", fixtures::l_bracket_profile(),
                                                        -15.0},
                                         SlantedEndCase{"UChannel10", fixtures::u_channel_profile(), 10.0},
                                         SlantedEndCase{"UChannel20", fixtures::u_channel_profile(), 20.0},
                                         SlantedEndCase{"ZProfile10", fixtures::z_profile(), 10.0},
                                         SlantedEndCase{"ZProfileMinus25", fixtures::z_profile(), -25.0}),
                         [](const testing::TestParamInfo<SlantedEndCase>& info) { return info.param.name; });

// Regression: every end of a tapered duct runs on a slant through the sheet, on its flats and
// across its bends, and the flat came out 0.2 % over the volume.
TEST(TaperedDuctTest, UnfoldsToOneLoopOnTheMidSurface) {
  // The fixture duct's shape is checked as a valid solid before its faces are counted.
  const BentPart part = fixtures::tapered_square_duct();
  ASSERT_TRUE(BRepCheck_Analyzer(part.shape).IsValid());
  const std::vector<FaceRecord> faces = build_face_records(part.shape);
  // Eighteen faces, all planes or cylinders, so every face can take part in the planar/cylindrical
  // sheet graph.
  ASSERT_EQ(faces.size(), 18u);
  for (const FaceRecord& face : faces) {
    EXPECT_TRUE(face.kind == static_cast<int>(GeomAbs_Plane) ||
                face.kind == static_cast<int>(GeomAbs_Cylinder));
  }
  const UnfoldedComponent result = unfold_one(part.shape);
  ASSERT_TRUE(result.thickness.has_value());
  EXPECT_NEAR(*result.thickness, part.thickness, 1e-9);
  expect_bends(result.bends, part.bends, part.thickness, part.name);
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 1u);
  expect_bend_lines_end_on_the_outline(lines, loops.loops.front());
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * part.thickness, volume_of(part.shape),
              1e-4 * volume_of(part.shape));
}

// An L bracket whose second flange is lengthened to 100; everything else stays as in the standard
// profile.
fixtures::SheetProfile long_second_flange_profile() {
  fixtures::SheetProfile profile = fixtures::l_bracket_profile();
  profile.flanges = {30.0, 100.0};
  return profile;
}

// The slot width used both to build the split flange and to work out the expected area and
// seam-line length.
constexpr double kSlotWidth = 10.0;

struct SplitFlangeCase {
  std::string name;
  fixtures::SheetProfile profile;
  friend void PrintTo(const SplitFlangeCase& c, std::ostream* out) { *out << c.name; }
};

class SplitFlangeTest : public testing::TestWithParam<SplitFlangeCase> {};

// A flange slotted right up to its bend leaves the bend meeting three flats: the bend keeps its
// record and its line across the whole width, and only the slot's floor is cut along its seams.
TEST_P(SplitFlangeTest, ABendMeetingThreeFlatsKeepsItsRecordAndItsLine) {
  const fixtures::SheetProfile& profile = GetParam().profile;
  // The second flange is slotted kSlotWidth wide up to its bend.
  const TopoDS_Shape shape = fixtures::with_split_second_flange(profile, kSlotWidth);
  const UnfoldedComponent result = unfold_one(shape);

  ASSERT_EQ(result.bends.size(), 1u);
  const step::BendInfo& bend = result.bends.front();
  const fixtures::ProfileBend& turn = profile.bends.front();
  EXPECT_EQ(bend.bend_id, "bend_1");
  EXPECT_NEAR(bend.angle_degrees, turn.angle_degrees, 1e-6);
  EXPECT_NEAR(std::abs(bend.signed_angle_degrees), bend.angle_degrees, 1e-12);
  EXPECT_NEAR(*bend.inside_radius, turn.inner_radius, 1e-9);
  EXPECT_NEAR(*bend.radius, turn.inner_radius + profile.thickness / 2.0, 1e-9);
  // An empty string means each root bend's record agrees with the outward side of the laid-out
  // patches.
  EXPECT_EQ(fixtures::root_bends_against_outward_side(fixtures::laid_out_patches(shape), result.bends), "");

  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");
  const std::vector<DxfLine> bend_lines = fixtures::lines_on_layer(lines, "BEND");
  ASSERT_EQ(bend_lines.size(), 1u);
  const DxfLine& line = bend_lines.front();
  // The bend line keeps the full profile width even though the slot cuts into the flange it meets.
  EXPECT_NEAR(fixtures::length(line), profile.width, 1e-6);
  EXPECT_NEAR(line.start.x, bend.start.x, 1e-6);
  EXPECT_NEAR(line.end.y, bend.end.y, 1e-6);

  const fixtures::DxfLoops loops = fixtures::join_loops(cut);
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 1u);
  // The slot removes a strip of the second flange's whole length. With the lengthened flange of
  // 100 that is 10 × 100 = 1000 taken off the unslotted flat.
  const double flat_area =
      fixtures::mid_surface_length(profile) * profile.width - kSlotWidth * profile.flanges[1];
  const double area = fixtures::enclosed_area(loops.loops);
  EXPECT_NEAR(area, flat_area, 1e-6 * flat_area);
  EXPECT_NEAR(area * profile.thickness, volume_of(shape), 1e-6 * volume_of(shape));
  EXPECT_TRUE(fixtures::encloses(loops.loops.front(), midpoint(line)));

  // The seam lines run half the unrolled arc either side of the bend line; of them only the slot's
  // floor is outline.
  const double half_arc = *bend.radius * bend.angle_degrees * std::numbers::pi / 360.0;
  const DxfPoint unit{(line.end.x - line.start.x) / fixtures::length(line),
                      (line.end.y - line.start.y) / fixtures::length(line)};
  // Total length of the cut edges that lie on either seam line; only the slot's floor should
  // contribute, giving kSlotWidth.
  double on_seam_lines = 0.0;
  for (const double side : {-1.0, 1.0}) {
    const DxfPoint on_seam{midpoint(line).x - side * half_arc * unit.y,
                           midpoint(line).y + side * half_arc * unit.x};
    for (const DxfLine& edge : cut) {
      if (point_line_distance(edge.start, on_seam, unit) < 1e-5 &&
          point_line_distance(edge.end, on_seam, unit) < 1e-5) {
        on_seam_lines += fixtures::length(edge);
      }
    }
  }
  EXPECT_NEAR(on_seam_lines, kSlotWidth, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFlangeTest,
                         testing::Values(SplitFlangeCase{"TheShortFlangeSplit",
                                                         fixtures::l_bracket_profile()},
                                         SplitFlangeCase{"TheRootFlangeSplit", long_second_flange_profile()}),
                         [](const testing::TestParamInfo<SplitFlangeCase>& info) { return info.param.name; });

struct ReversedPlanesCase {
  std::string name;
  TopoDS_Shape shape;
  std::vector<fixtures::ProfileBend> turns;
  friend void PrintTo(const ReversedPlanesCase& c, std::ostream* out) { *out << c.name; }
};

// A case from a plain bent profile, keeping its bends as the turns the records must follow.
ReversedPlanesCase profile_case(const std::string& name, const fixtures::SheetProfile& profile) {
  return {name, fixtures::make_bent_profile(profile), profile.bends};
}

// The same, but with the second flange split by the standard slot.
ReversedPlanesCase split_flange_case(const std::string& name, const fixtures::SheetProfile& profile) {
  return {name, fixtures::with_split_second_flange(profile, kSlotWidth), profile.bends};
}

class ReversedPlanesTest : public testing::TestWithParam<ReversedPlanesCase> {};

// Which way a plane's axis points is the writer's choice, not the solid's: the same solid written
// with every plane turned round (and every face on it flipped, so its outward side stays) gives the
// same records and the same DXF text, bend by bend.
TEST_P(ReversedPlanesTest, GivesThePlainFilesRecordsAndText) {
  const ReversedPlanesCase& c = GetParam();
  // Both shapes pass through STEP; the second is written with every plane's axis reversed.
  const TopoDS_Shape plain = fixtures::through_step(c.shape, false);
  const TopoDS_Shape reversed = fixtures::through_step(c.shape, true);

  const std::vector<FaceRecord> plain_faces = build_face_records(plain);
  const std::vector<FaceRecord> reversed_faces = build_face_records(reversed);
  ASSERT_EQ(reversed_faces.size(), plain_faces.size());
  int planes = 0;
  // Face records are compared by position, so both files must yield their faces in the same order.
  // Kind 0 is GeomAbs_Plane.
  for (std::size_t k = 0; k < plain_faces.size(); ++k) {
    if (plain_faces[k].kind == 0) {
      ++planes;
      EXPECT_TRUE(reversed_faces[k].plane.Axis().Direction().IsOpposite(
          plain_faces[k].plane.Axis().Direction(), 1e-12));
      EXPECT_NE(reversed_faces[k].face.Orientation(), plain_faces[k].face.Orientation());
    }
  }
  // At least one plane must have been checked, or the comparison above would prove nothing.
  EXPECT_GT(planes, 0);

  const UnfoldedComponent expected = unfold_one(plain);
  const UnfoldedComponent result = unfold_one(reversed);
  // The plain file is first checked against the profile's turns, so the equality below compares
  // with a known-good result.
  EXPECT_EQ(fixtures::directions_against_turns(expected.bends, c.turns), "");
  EXPECT_EQ(fixtures::records_differ(result.bends, expected.bends), "");
  // The DXF text must match byte for byte, not just in geometry.
  EXPECT_EQ(result.generated_dxf, expected.generated_dxf);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReversedPlanesTest,
                         testing::Values(profile_case("LBracket", fixtures::l_bracket_profile()),
                                         profile_case("UChannel", fixtures::u_channel_profile()),
                                         profile_case("ZProfile", fixtures::z_profile()),
                                         profile_case("Hat", fixtures::hat_profile()),
                                         split_flange_case("SplitFlange", fixtures::l_bracket_profile()),
                                         split_flange_case("SplitRootFlange", long_second_flange_profile())),
                         [](const testing::TestParamInfo<ReversedPlanesCase>& info) {
                           return info.param.name;
                         });

// Unrolled angles are cut opposite the reference direction; a bend reaching across that cut must
// still unroll as one strip of its own arc length.
TEST(BendReferenceTest, BendStraddlingTheCutOfItsCylinderXDirectionUnrollsInOnePiece) {
  // reference_from_middle is left unset for the default reference; keeps_cylinder_x is whether the
  // patch's reference direction is expected to stay the cylinder's own X direction.
  struct Case {
    const char* name;
    std::optional<double> reference_from_middle;
    bool keeps_cylinder_x;
  };
  for (const Case& c : {Case{"at the start", std::nullopt, true}, Case{"opposite the middle", 180.0, false},
                        Case{"past the middle", 150.0, false}, Case{"short of the cut", 40.0, true}}) {
    SCOPED_TRACE(c.name);
    fixtures::SheetProfile profile = fixtures::l_bracket_profile();
    profile.bends[0].reference_from_middle_degrees = c.reference_from_middle;
    const TopoDS_Shape shape = fixtures::make_bent_profile(profile);
    const std::vector<FaceRecord> faces = build_face_records(shape);
    // Patches are built straight from the face records, without the unfolder's layout.
    const std::vector<Patch> patches = build_patches(faces, profile.thickness);
    const auto bend = std::find_if(patches.begin(), patches.end(),
                                   [](const Patch& p) { return p.kind == PatchKind::CYLINDER; });
    ASSERT_NE(bend, patches.end());

    // face_a counts faces from 1, hence the −1 into the record vector.
    const gp_Dir cylinder_x = faces[bend->face_a - 1].cylinder.Position().XDirection();
    EXPECT_EQ(bend->reference_direction.IsEqual(cylinder_x, 1e-12), c.keeps_cylinder_x);
    const PolygonList outline = build_patch_polygons(*bend);
    ASSERT_EQ(outline.size(), 1u);
    boost::geometry::model::box<FlatPoint> box;
    boost::geometry::envelope(outline.front(), box);
    // The L bracket's bend is a quarter turn, so its unrolled arc is the unroll radius times π/2.
    // A box of exactly that height shows the strip was not split at the cut.
    const double arc = bend->unroll_radius * std::numbers::pi / 2.0;
    EXPECT_NEAR(box.max_corner().y() - box.min_corner().y(), arc, 1e-9);
    // An area of arc times width shows the strip is whole and not doubled.
    EXPECT_NEAR(std::abs(boost::geometry::area(outline.front())), arc * profile.width, 1e-6);
  }
}

// Translates a shape by offset through the fixture's placement helper.
TopoDS_Shape moved(const TopoDS_Shape& shape, const gp_Vec& offset) {
  gp_Trsf translation;
  translation.SetTranslation(offset);
  return fixtures::placed(shape, translation);
}

// None of these solids has two parallel faces a sheet thickness apart, so each fails at the
// thickness stage.
TEST(BentPartFailureTest, SolidsWithoutSheetFacesFailWithTheThicknessMessage) {
  const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(20.0).Shape();
  const TopoDS_Shape cone = BRepPrimAPI_MakeCone(20.0, 0.0, 30.0).Shape();
  const TopoDS_Shape cube = BRepPrimAPI_MakeBox(50.0, 50.0, 50.0).Shape();
  // Coaxial rings 2 apart in radius share no stretch of their axis: they face no sheet between them.
  const TopoDS_Shape rings =
      fixtures::compound_of({BRepPrimAPI_MakeCylinder(5.0, 40.0).Shape(),
                             moved(BRepPrimAPI_MakeCylinder(7.0, 40.0).Shape(), {0, 0, 50})});
  // Each shape is unfolded as its own single-component call.
  for (const TopoDS_Shape& shape : {sphere, cone, cube, rings}) {
    EXPECT_EQ(unfold_failure({shape}), kThicknessFailure);
  }
}

TEST(BentPartFailureTest, PartsWithoutAConnectedSheetFailWithTheirStageMessage) {
  const TopoDS_Shape bracket = fixtures::make_bent_profile(fixtures::l_bracket_profile());
  // Two identical brackets 100 apart in one compound make a single component whose sheet is not
  // connected.
  EXPECT_EQ(
      unfold_failure({fixtures::compound_of({bracket, moved(bracket, {0, 0, 100})})}),
      "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. "
      "The native unfold kernel could not resolve a continuous bend graph for this component.");
}

// Regression: a flange of another thickness stays unpaired; the part used to come back as a
// success whose outline simply lacked that flange.
TEST(BentPartFailureTest, AFlangeOfAnotherThicknessIsNoSupportedSheet) {
  // Each of the Z profile's three flanges is doubled in thickness in turn.
  for (const std::size_t flange : {0u, 1u, 2u}) {
    SCOPED_TRACE(flange);
    EXPECT_EQ(unfold_failure({fixtures::with_doubled_flange(fixtures::z_profile(), flange)}),
              "STEP exact flattening failed: the component does not contain a supported planar/cylindrical "
              "sheet-metal surface graph.");
  }
}

// Regression: a fold without a bend cylinder used to be laid flat without a bend line.
TEST(BentPartFailureTest, ASharpFoldIsNoSupportedSheet) {
  EXPECT_EQ(unfold_failure({fixtures::sharp_folded_bracket(50, 30, 40, 2)}),
            "STEP exact flattening failed: the component does not contain a supported planar/cylindrical "
            "sheet-metal surface graph.");
}

// The dump shows the laid-out patches, so a part whose layout fails has written nothing.
TEST(BentPartDebugDumpTest, WritesOnlyOnceThePatchesAreLaidOut) {
  // The variable selects component part_1 for the dump; the third argument overwrites any earlier
  // value. It stays set for the rest of the process until unset below.
  setenv("PLIVORANT_DEBUG_STEP_COMPONENT", "part_1", 1);
  testing::internal::CaptureStderr();
  const TopoDS_Shape bracket = fixtures::make_bent_profile(fixtures::l_bracket_profile());
  // The failing call runs first, so any dump it wrote would be captured separately from the
  // successful one.
  const std::string failure = unfold_failure({fixtures::compound_of({bracket, moved(bracket, {0, 0, 100})})});
  const std::string after_failure = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  // A lone bracket is again named part_1, so this successful call is the one dumped.
  unfold_failure({bracket});
  const std::string after_success = testing::internal::GetCapturedStderr();
  // Unset before the checks, so a failing EXPECT cannot leave dumping on for later tests.
  unsetenv("PLIVORANT_DEBUG_STEP_COMPONENT");

  EXPECT_NE(failure, "");
  EXPECT_EQ(after_failure, "");
  // rfind with position 0 tests that the output starts with this line. An L bracket lays out as
  // three patches: two flats and one bend.
  EXPECT_EQ(after_success.rfind("[plivorant-step-debug] component=part_1 patches=3\n", 0), 0u)
      << after_success;
  EXPECT_NE(after_success.find(" global=("), std::string::npos);
}

TEST(BentPartFailureTest, OneFailingComponentFailsTheWholeCall) {
  const TopoDS_Shape bracket = fixtures::make_bent_profile(fixtures::l_bracket_profile());
  EXPECT_EQ(unfold_failure({bracket}), "");
  // A failing component fails the call whether it comes after the good one or before it.
  EXPECT_EQ(unfold_failure({bracket, BRepPrimAPI_MakeSphere(20.0).Shape()}), kThicknessFailure);
  EXPECT_EQ(unfold_failure({BRepPrimAPI_MakeSphere(20.0).Shape(), bracket}), kThicknessFailure);
}

// Where an assembly places a part must not move or turn its pattern: the same part gives the same
// DXF text and bend records wherever it stands.
TEST(PlacementTest, APartPlacedAnywhereGivesTheSamePattern) {
  // A translation, a quarter turn about Z, a turn about a skew axis off the origin, and a fixture
  // placement that both tilts and offsets.
  std::vector<gp_Trsf> placements(4);
  placements[0].SetTranslation(gp_Vec(1250.0, -3.7, 0.1));
  placements[1].SetRotation(gp::OZ(), std::numbers::pi / 2.0);
  placements[2].SetRotation(gp_Ax1(gp_Pnt(10.0, 0.0, 0.0), gp_Dir(1.0, 2.0, 3.0)), 0.7);
  placements[3] = fixtures::tilted_offset_placement();
  for (const BentPart& part : fixtures::all_bent_parts()) {
    const UnfoldedComponent unplaced = unfold_one(part.shape);
    for (std::size_t k = 0; k < placements.size(); ++k) {
      // The placement is applied as a location on the shape, as an assembly instance would carry
      // it.
      const UnfoldedComponent placed = unfold_one(part.shape.Moved(TopLoc_Location(placements[k])));
      EXPECT_EQ(placed.generated_dxf, unplaced.generated_dxf) << part.name << " placement " << k;
      ASSERT_EQ(placed.bends.size(), unplaced.bends.size()) << part.name;
      for (std::size_t b = 0; b < placed.bends.size(); ++b) {
        // Exact equality on doubles: the records must match bit for bit, not just within a
        // tolerance.
        EXPECT_EQ(placed.bends[b].signed_angle_degrees, unplaced.bends[b].signed_angle_degrees) << part.name;
        EXPECT_EQ(placed.bends[b].inside_radius, unplaced.bends[b].inside_radius) << part.name;
      }
    }
  }
}

// A mirroring placement makes the other hand of the part, which must not be given the pattern of
// the part as defined.
TEST(PlacementTest, AMirroredInstanceIsUnfoldedAsPlaced) {
  const TopoDS_Shape plate = fixtures::l_shaped_plate(60.0, 40.0, 15.0, 2.0);
  gp_Trsf mirror;
  // Mirror in the plane through (5, 0, 0) normal to X, which turns the part into its other hand.
  mirror.SetMirror(gp_Ax2(gp_Pnt(5.0, 0.0, 0.0), gp::DX()));
  // Passing false lets the location carry a mirroring transform without the call raising.
  const TopoDS_Shape mirrored = plate.Moved(TopLoc_Location(mirror), false);
  const std::vector<UnfoldedComponent> together = SheetMetalUnfolder().unfold(
      "parts.step", {solid_component(plate, "part"), solid_component(mirrored, "mirrored")});
  ASSERT_EQ(together.size(), 2u);
  // In a two-component call each result keeps its input order and matches that part unfolded
  // alone.
  EXPECT_EQ(together[0].generated_dxf, unfold_one(plate).generated_dxf);
  EXPECT_EQ(together[1].generated_dxf, unfold_one(mirrored).generated_dxf);
  // The mirrored part must not come back with the original's pattern.
  EXPECT_NE(together[1].generated_dxf, together[0].generated_dxf);
}

TEST(DxfReadingTest, JoinsTheWrittenOutlineIntoLoopsAndSubtractsTheHole) {
  // A 10 by 5 rectangle with a right-triangle hole of area 0.5, so the enclosed area is 50 − 0.5 =
  // 49.5. The separate segment is passed as a bend line.
  const std::vector<Segment2D> outline = {{0, 0, 10, 0}, {10, 0, 10, 5}, {0, 5, 10, 5}, {0, 5, 0, 0},
                                          {2, 2, 3, 2},  {3, 2, 3, 3},   {3, 3, 2, 2}};
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(build_dxf(outline, {{1, 1, 1, 4}}));
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 2u);
  EXPECT_DOUBLE_EQ(fixtures::enclosed_area(loops.loops), 49.5);
  ASSERT_EQ(fixtures::lines_on_layer(lines, "BEND").size(), 1u);

  // The first three lines of the rectangle do not close, so joining them must report a problem.
  const fixtures::DxfLoops open = fixtures::join_loops({lines.begin(), lines.begin() + 3});
  EXPECT_NE(open.problem, "");
}

}  // namespace
}  // namespace plivorant::unfold
