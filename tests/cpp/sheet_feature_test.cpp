#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "fixtures/cone_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "fixtures/sheet_feature_fixtures.hpp"
#include "fixtures/slant_fixtures.hpp"
#include "plivorant/unfold/detail/flat_plate.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::DxfPoint;
using Loop = std::vector<DxfPoint>;

// A hole of the flat: round ones are judged by their radius, others by their area.
struct Hole {
  double radius = 0.0;
  double area = 0.0;
};

struct FeatureCase {
  std::string name;
  TopoDS_Shape shape;
  std::size_t bends;
  std::vector<Hole> holes;
  // Outer edges rounded around the round holes, with this radius; 0 where there are none.
  double edge_radius = 0.0;
  // Material taken from one side only, which the flat keeps: a countersink.
  double one_sided_volume = 0.0;
  // Of every bend, on the mid surface.
  double bend_radius = 4.0;
  double thickness = 2.0;
};

struct Circle {
  DxfPoint centre;
  double radius = 0.0;
};

double distance(const DxfPoint& a, const DxfPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The circle through three vertices spread around the loop.
Circle circle_through(const Loop& loop) {
  const DxfPoint& a = loop[0];
  const DxfPoint& b = loop[loop.size() / 3];
  const DxfPoint& c = loop[2 * loop.size() / 3];
  const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  const double a2 = a.x * a.x + a.y * a.y;
  const double b2 = b.x * b.x + b.y * b.y;
  const double c2 = c.x * c.x + c.y * c.y;
  const DxfPoint centre{(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                        (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
  return {centre, distance(centre, a)};
}

bool on_circle(const DxfPoint& p, const Circle& circle) {
  return std::abs(distance(p, circle.centre) - circle.radius) <= 1e-5;
}

// The area that the loop's chords of the circle cut off from the round edge they stand for.
double chord_segments(const Loop& loop, const Circle& circle) {
  double area = 0.0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const DxfPoint& a = loop[k];
    const DxfPoint& b = loop[(k + 1) % loop.size()];
    if (on_circle(a, circle) && on_circle(b, circle)) {
      const double angle = 2.0 * std::asin(std::min(1.0, distance(a, b) / (2.0 * circle.radius)));
      area += circle.radius * circle.radius / 2.0 * (angle - std::sin(angle));
    }
  }
  return area;
}

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// What a 90-degree countersink from `outer` down to the hole's `inner` radius takes beyond the hole.
double countersink_volume(double inner, double outer) {
  const double depth = outer - inner;
  return std::numbers::pi * depth * ((outer * outer + outer * inner + inner * inner) / 3.0 - inner * inner);
}

double loop_area(const Loop& loop) { return std::abs(fixtures::signed_area(loop)); }

// What a counterbore of diameter 10, 5.4 deep, takes beyond its through hole of diameter 5.5.
double counterbore_volume() { return std::numbers::pi * (5.0 * 5.0 - 2.75 * 2.75) * 5.4; }

// The blind hole of with_drill_point_pit with its 118-degree point.
double drill_point_pit_volume() {
  const double point = 1.5 / std::tan(59.0 * std::numbers::pi / 180.0);
  return std::numbers::pi * 1.5 * 1.5 * (0.8 + point / 3.0);
}

// A 0.5 x 45 degree chamfer across the bracket's width of 40.
constexpr double kEndChamfer = 0.5 * 0.5 / 2.0 * 40.0;

// What the countersinks of countersink_breaking_the_edge take beyond the two through holes.
double material_beyond_through_holes(fixtures::ConeCarrier carrier, bool breaking_on_top) {
  const double inner_x = carrier == fixtures::ConeCarrier::PLATE ? 25.0 : 20.0;
  const double edge_x = carrier == fixtures::ConeCarrier::PLATE ? 55.0 : 40.0;
  const TopoDS_Shape drilled = fixtures::with_round_holes(fixtures::cone_carrier(carrier), 2.0,
                                                          {{inner_x, 20.0, 2.0}, {edge_x, 3.0, 2.0}});
  return volume_of(drilled) - volume_of(fixtures::countersink_breaking_the_edge(carrier, breaking_on_top));
}

// Walls one thickness apart that stand across the sheet, not its two sides: each part unfolds, its
// holes keep their sizes, and its flat, with the chords of round edges made round again, holds the
// solid's volume.
TEST(SheetFeatureTest, PartsWithWallsOneThicknessApartUnfoldToTheirExactFlat) {
  std::vector<Hole> webs_slots(5, Hole{0.0, 60.0});
  const std::vector<FeatureCase> cases = {
      {"slot_one_thickness_wide", fixtures::l_bracket_with_sheet_wide_slot(), 1, {{0.0, 0.0}}},
      // The slot reaches 3 into the first flange, across the bend's 2 pi on the mid surface and 5
      // up the second flange.
      {"slot_one_thickness_wide_across_a_bend",
       fixtures::l_bracket_with_sheet_wide_slot_across_bend(),
       2,
       {{0.0, 2.0 * (8.0 + 2.0 * std::numbers::pi)}}},
      {"webs_one_thickness_wide", fixtures::l_bracket_with_sheet_wide_webs(), 1, webs_slots},
      {"relief_notches_one_thickness_wide", fixtures::tab_with_relief_notches(), 1, {}},
      {"plate_with_rounded_end_around_hole",
       fixtures::plate_with_rounded_end_around_hole(),
       0,
       {{8.0}},
       10.0},
      {"bracket_with_holed_ears", fixtures::l_bracket_with_holed_ears(), 1, {{8.0}, {8.0}}, 10.0},
      // Cut at the through hole, not at the countersink's 3.5, whichever side carries it.
      {"countersink_outside",
       fixtures::l_bracket_with_countersunk_hole(true),
       1,
       {{2.0}},
       0.0,
       countersink_volume(2.0, 3.5)},
      {"countersink_inside",
       fixtures::l_bracket_with_countersunk_hole(false),
       1,
       {{2.0}},
       0.0,
       countersink_volume(2.0, 3.5)},
      // With a countersink on each side no side shows both holes at their through size.
      {"countersinks_on_both_sides_of_a_plate",
       fixtures::plate_with_countersinks_on_both_sides(),
       0,
       {{2.0}, {2.0}},
       0.0,
       2.0 * countersink_volume(2.0, 3.5)},
      {"countersinks_on_both_sides_of_a_flange",
       fixtures::l_bracket_with_countersinks_on_both_sides(),
       1,
       {{2.0}, {2.0}},
       0.0,
       2.0 * countersink_volume(2.0, 3.5)},
      // The wall of each through hole ends inside the sheet, below its countersink, on the axis of
      // the rounded end one thickness further out.
      {"countersunk_rounded_ends",
       fixtures::strap_with_countersunk_rounded_ends(false),
       0,
       {{2.0}, {2.0}},
       4.0,
       2.0 * countersink_volume(2.0, 3.5)},
      {"countersunk_rounded_ends_of_a_bent_strap",
       fixtures::strap_with_countersunk_rounded_ends(true),
       1,
       {{2.0}, {2.0}},
       4.0,
       2.0 * countersink_volume(2.0, 3.5),
       3.0},
      // Coaxial holes through opposite walls, their radii one thickness and a little apart, are no
      // sheet: they share no stretch of their axis.
      {"coaxial_holes_10_and_14_1_in_opposite_walls",
       fixtures::u_channel_with_coaxial_holes(7.05),
       2,
       {{5.0}, {7.05}},
       0.0,
       0.0,
       3.0},
      {"coaxial_holes_10_and_14_3_in_opposite_walls",
       fixtures::u_channel_with_coaxial_holes(7.15),
       2,
       {{5.0}, {7.15}},
       0.0,
       0.0,
       3.0},
      // Machined after cutting: the flat keeps what a counterbore takes from one side.
      {"counterbored_plate",
       fixtures::counterbored_plate(1),
       0,
       {{2.75}},
       0.0,
       counterbore_volume(),
       4.0,
       8.0},
      {"counterbored_plate_four_holes",
       fixtures::counterbored_plate(4),
       0,
       {{2.75}, {2.75}, {2.75}, {2.75}},
       0.0,
       4.0 * counterbore_volume(),
       4.0,
       8.0},
      {"many_countersinks_beside_a_slot_and_in_rounded_corners",
       fixtures::plate_with_many_countersinks(),
       0,
       {{1.7}, {2.75}, {2.75}, {4.0}, {4.0}, {4.0}, {4.0}, {4.5}, {0.0, 0.0}},
       10.0,
       countersink_volume(1.7, 3.2) + 2.0 * countersink_volume(2.75, 5.2) +
           4.0 * countersink_volume(4.0, 7.7) + countersink_volume(4.5, 8.2),
       4.0,
       6.0},
      // A countersink that breaks the outer edge, on a flat countersunk on both sides.
      {"plate_countersink_breaking_the_top_edge",
       fixtures::countersink_breaking_the_edge(fixtures::ConeCarrier::PLATE, true),
       0,
       {{2.0}, {2.0}},
       0.0,
       material_beyond_through_holes(fixtures::ConeCarrier::PLATE, true)},
      {"plate_countersink_breaking_the_bottom_edge",
       fixtures::countersink_breaking_the_edge(fixtures::ConeCarrier::PLATE, false),
       0,
       {{2.0}, {2.0}},
       0.0,
       material_beyond_through_holes(fixtures::ConeCarrier::PLATE, false)},
      {"l_bracket_countersink_breaking_the_top_edge",
       fixtures::countersink_breaking_the_edge(fixtures::ConeCarrier::L_BRACKET, true),
       1,
       {{2.0}, {2.0}},
       0.0,
       material_beyond_through_holes(fixtures::ConeCarrier::L_BRACKET, true)},
      {"l_bracket_countersink_breaking_the_bottom_edge",
       fixtures::countersink_breaking_the_edge(fixtures::ConeCarrier::L_BRACKET, false),
       1,
       {{2.0}, {2.0}},
       0.0,
       material_beyond_through_holes(fixtures::ConeCarrier::L_BRACKET, false)},
      // Slanted ends are outlined on the mid surface at any slant.
      {"l_bracket_end_cut_76_5_off_square", fixtures::l_bracket_end_cut_off_square(76.5), 1, {}},
      {"l_bracket_end_cut_77_off_square", fixtures::l_bracket_end_cut_off_square(77.0), 1, {}},
      {"plate_end_cut_76_5_off_square", fixtures::slanted_end_plate(80.0, 40.0, 2.0, 76.5), 0, {}},
      {"plate_end_cut_80_off_square", fixtures::slanted_end_plate(80.0, 40.0, 2.0, 80.0), 0, {}},
      // A chamfer short of the mid surface leaves the blank as it was before the chamfer.
      {"end_chamfered_on_the_top", fixtures::l_bracket_with_end_chamfer(true), 1, {}, 0.0, kEndChamfer},
      {"end_chamfered_on_the_bottom", fixtures::l_bracket_with_end_chamfer(false), 1, {}, 0.0, kEndChamfer},
      // Cones that cut into the sheet keep what they give.
      {"l_bracket_with_drill_point_pit",
       fixtures::with_drill_point_pit(fixtures::cone_carrier(fixtures::ConeCarrier::L_BRACKET)),
       1,
       {},
       0.0,
       drill_point_pit_volume()},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    step::SourceComponent component;
    component.component_id = "cmp_1";
    component.component_name = c.name;
    component.shape = c.shape;
    UnfoldedComponent result;
    try {
      result = SheetMetalUnfolder().unfold("parts.step", {component}).front();
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_TRUE(result.thickness.has_value());
    if (!(result.thickness.has_value())) {
      continue;
    }
    EXPECT_NEAR(*result.thickness, c.thickness, 1e-9);
    EXPECT_EQ(result.bends.size(), c.bends);
    if (!(result.bends.size() == c.bends)) {
      continue;
    }
    EXPECT_EQ(result.has_bends, c.bends > 0);
    for (const step::BendInfo& bend : result.bends) {
      EXPECT_NEAR(bend.angle_degrees, 90.0, 1e-9);
      EXPECT_NEAR(*bend.radius, c.bend_radius, 1e-9);
      EXPECT_NEAR(*bend.inside_radius, c.bend_radius - 1.0, 1e-9);
    }

    const std::vector<fixtures::DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
    const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
    EXPECT_EQ(loops.problem, "");
    if (!(loops.problem.empty())) {
      continue;
    }
    EXPECT_EQ(loops.loops.size(), c.holes.size() + 1);
    if (!(loops.loops.size() == c.holes.size() + 1)) {
      continue;
    }
    std::vector<Loop> holes = loops.loops;
    const auto outer = std::max_element(
        holes.begin(), holes.end(), [](const Loop& a, const Loop& b) { return loop_area(a) < loop_area(b); });
    const Loop outline = *outer;
    holes.erase(outer);
    std::sort(holes.begin(), holes.end(),
              [](const Loop& a, const Loop& b) { return loop_area(a) < loop_area(b); });

    double flat_area = fixtures::enclosed_area(loops.loops);
    for (std::size_t k = 0; k < holes.size(); ++k) {
      const Hole& expected = c.holes[k];
      if (expected.radius > 0.0) {
        const Circle circle = circle_through(holes[k]);
        EXPECT_NEAR(circle.radius, expected.radius, 1e-5) << "hole " << k;
        EXPECT_TRUE(std::ranges::all_of(holes[k], [&](const DxfPoint& p) { return on_circle(p, circle); }))
            << "hole " << k << " is not round";
        flat_area -= chord_segments(holes[k], circle);
        if (c.edge_radius > 0.0) {
          flat_area += chord_segments(outline, {circle.centre, c.edge_radius});
        }
      } else if (expected.area > 0.0) {
        EXPECT_NEAR(loop_area(holes[k]), expected.area, 1e-6) << "hole " << k;
      }
    }
    const double volume = volume_of(c.shape) + c.one_sided_volume;
    EXPECT_NEAR(flat_area * *result.thickness, volume, 1e-4 * volume);
  }
}

struct RefusedCase {
  std::string name;
  TopoDS_Shape shape;
};

// Regression: a cone sharing an edge with a flat was counted as a countersink wherever it stood,
// so material standing on the sheet or pressed out of it came back as the plain part, 0.9-5 % short
// of the solid's volume. Only cones that cut into the sheet are counted; these are refused.
TEST(SheetFeatureTest, ConesStandingOutsideTheSheetAreRefused) {
  using fixtures::ConeCarrier;
  const TopoDS_Shape bracket = fixtures::cone_carrier(ConeCarrier::L_BRACKET);
  const TopoDS_Shape plate = fixtures::cone_carrier(ConeCarrier::PLATE);
  const fixtures::StandingCone cone_r5_h3{30.0, 20.0, 5.0, 0.0, 3.0};
  std::vector<fixtures::StandingCone> four_cones;
  for (const double x : {15.0, 25.0, 35.0, 45.0}) {
    four_cones.push_back({x, 20.0, 3.0, 0.0, 2.0});
  }
  const std::vector<RefusedCase> cases = {
      {"cone_r5_h3_on_a_flange", fixtures::with_standing_cones(bracket, {cone_r5_h3})},
      {"cone_r5_h3_on_a_plate", fixtures::with_standing_cones(plate, {cone_r5_h3})},
      {"cone_r4_h20_on_a_plate", fixtures::with_standing_cones(plate, {{30.0, 20.0, 4.0, 0.0, 20.0}})},
      {"frustum_boss_on_a_flange", fixtures::with_standing_cones(bracket, {{30.0, 20.0, 5.0, 1.0, 3.0}})},
      {"four_cones_on_a_flange", fixtures::with_standing_cones(bracket, four_cones)},
      {"sharp_dimple_in_a_flange", fixtures::with_sharp_dimple(bracket)},
      {"sharp_dimple_in_a_plate", fixtures::with_sharp_dimple(plate)},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    step::SourceComponent component;
    component.component_id = "cmp_1";
    component.component_name = c.name;
    component.shape = c.shape;
    try {
      SheetMetalUnfolder().unfold("parts.step", {component});
      ADD_FAILURE() << "returned as sheet";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), kNoSurfaceGraph);
    }
  }
}

}  // namespace
}  // namespace plivorant::unfold
