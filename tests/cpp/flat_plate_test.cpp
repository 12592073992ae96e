/*
 * Tests the flat-plate path of sheet-metal unfolding. Fixtures build solids, build_face_records
 * turns them into face records, and find_plate_pair picks two parallel planar faces as the sheet's
 * sides. unfold_flat_plate then either cuts one outline with its holes into a DXF, or returns
 * nothing so the part goes to the bent branch. Expected cut areas are worked out by hand from the
 * chord polygons that sampled circles leave. Further tests drive SheetMetalUnfolder end to end:
 * components come back in order with their identity fields, DXF names and materials, and any
 * single failure throws for the whole call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/flat_plate.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::RoundHole;

constexpr double kPi = std::numbers::pi;

// Area inside the chords between `points` samples spread evenly over a turn of `angle`.
double chord_polygon_area(double radius, int points, double angle = 2.0 * kPi) {
  // A closed turn of 16 samples repeats its first point, so it has 15 chords. Each chord and the
  // centre form a triangle of area r² sin(θ)/2. For radius 3 and 16 samples this gives 15 × 9 ×
  // sin(2π/15) / 2 ≈ 27.45, just under the circle's 28.27.
  const int chords = points - 1;
  return chords * radius * radius * std::sin(angle / chords) / 2.0;
}

// A slot of two half circles, each sampled with `points`, around centres `spacing` apart.
double slot_area(double radius, double spacing, int points) {
  // Two radii by the spacing give the rectangle between the centres, and each end adds a half turn
  // of chords, angle π. For the test slot, radius 4 and spacing 40 give 320 plus two 15-chord half
  // polygons.
  return 2.0 * radius * spacing + 2.0 * chord_polygon_area(radius, points, kPi);
}

// One expected result per plate: the thickness the pattern must report, the count of inner loops,
// and the area inside the cut outline less its holes.
struct PlateCase {
  std::string name;
  TopoDS_Shape shape;
  double thickness;
  std::size_t holes;
  double area;
};

std::vector<PlateCase> plate_cases() {
  using namespace fixtures;
  // The expected area subtracts only circles of radius 2.75. So the flat pattern must cut the
  // through hole, not the 5.2 rim of the countersink, whichever face it opens on.
  const std::vector<RoundHole> countersunk = {{15, 15, 2.75}, {85, 15, 2.75}, {85, 45, 2.75}, {15, 45, 2.75}};
  // 100 by 60 is 6000 before the holes.
  const double countersunk_area = 6000.0 - 4.0 * chord_polygon_area(2.75, 16);
  // Standing across x, 60 wide and 50 tall, cut on a slant through its thickness along the top:
  // its mid surface meets the cut at height 30 whichever way the cut leans.
  const TopoDS_Shape standing = BRepPrimAPI_MakeBox(gp_Pnt(-1, 0, 0), gp_Pnt(1, 60, 50)).Shape();
  // The L shape is 60 × 15 plus a 15 × 25 leg, 1275. The standing box spans x from -1 to 1, which
  // gives its thickness of 2. Its pattern keeps the full 60 width up to height 30, so 1800 for
  // either lean.
  return {
      {"rectangle_20x10x2", rectangular_plate(20, 10, 2), 2.0, 0, 200.0},
      {"thickness_0.1", rectangular_plate(20, 10, 0.1), 0.1, 0, 200.0},
      {"thickness_30", rectangular_plate(200, 100, 30), 30.0, 0, 20000.0},
      {"l_shape", l_shaped_plate(60, 40, 15, 2), 2.0, 0, 60.0 * 15.0 + 15.0 * 25.0},
      // Radius 3 takes the minimum of 16 samples, radius 20 one per 2 units of arc: 63.
      {"round_holes", with_round_holes(rectangular_plate(120, 80, 3), 3, {{20, 20, 3}, {60, 40, 20}}), 3.0, 2,
       9600.0 - chord_polygon_area(3, 16) - chord_polygon_area(20, 63)},
      {"slot", with_slots(rectangular_plate(100, 50, 2), 2, {{{30, 25}, {70, 25}, 4}}), 2.0, 1,
       5000.0 - slot_area(4, 40, 16)},
      {"tilted_and_offset",
       placed(with_round_holes(rectangular_plate(80, 50, 3), 3, {{40, 25, 5}}), tilted_offset_placement()),
       3.0, 1, 4000.0 - chord_polygon_area(5, 16)},
      {"countersunk_on_top", with_countersunk_holes(rectangular_plate(100, 60, 3), 3, countersunk, 5.2, true),
       3.0, 4, countersunk_area},
      {"countersunk_underneath",
       with_countersunk_holes(rectangular_plate(100, 60, 3), 3, countersunk, 5.2, false), 3.0, 4,
       countersunk_area},
      {"top_cut_on_a_slant_20", cut_on_a_slant(standing, 20.0, gp_Pnt(0, 30, 30)), 2.0, 0, 60.0 * 30.0},
      {"top_cut_on_a_slant_minus_35", cut_on_a_slant(standing, -35.0, gp_Pnt(0, 30, 30)), 2.0, 0,
       60.0 * 30.0},
  };
}

// True only when every point lies strictly inside the box. A point on the box edge counts as
// outside, so a hole that touches the outline's extremes fails.
bool inside_box(const std::vector<fixtures::DxfPoint>& loop, const fixtures::DxfBox& box) {
  for (const fixtures::DxfPoint& p : loop) {
    if (p.x <= box.min_x || p.x >= box.max_x || p.y <= box.min_y || p.y >= box.max_y) {
      return false;
    }
  }
  return true;
}

TEST(FlatPlateTest, CutsTheOutlineAndHolesOfEveryPlate) {
  for (const PlateCase& plate : plate_cases()) {
    SCOPED_TRACE(plate.name);
    // Each plate must unfold with no bends, at the thickness of its fixture.
    const std::optional<FlatPattern> pattern =
        unfold_flat_plate(plate.shape, build_face_records(plate.shape));
    ASSERT_TRUE(pattern.has_value());
    EXPECT_NEAR(pattern->thickness, plate.thickness, 1e-9);
    EXPECT_TRUE(pattern->bends.empty());
    EXPECT_FALSE(pattern->has_bends);

    const std::vector<fixtures::DxfLine> lines = fixtures::read_dxf_lines(pattern->dxf);
    // Every line must lie on the CUT layer; a flat plate draws nothing else.
    EXPECT_EQ(fixtures::lines_on_layer(lines, "CUT").size(), lines.size());
    const fixtures::DxfLoops loops = fixtures::join_loops(lines);
    ASSERT_EQ(loops.problem, "");
    // One closed loop per hole plus the outline, checked only once problem is empty.
    ASSERT_EQ(loops.loops.size(), plate.holes + 1);

    // The outline is the loop of largest absolute area; on a tie the earlier loop stays.
    std::size_t outer = 0;
    double perimeter = 0.0;
    for (std::size_t k = 0; k < loops.loops.size(); ++k) {
      if (std::abs(fixtures::signed_area(loops.loops[k])) >
          std::abs(fixtures::signed_area(loops.loops[outer]))) {
        outer = k;
      }
    }
    // The perimeter sums every line, holes included, and scales the rounding term of the
    // tolerance. A 20 by 10 plate has perimeter 60, which allows 6e-5 on top of 2e-7.
    for (const fixtures::DxfLine& line : lines) {
      perimeter += fixtures::length(line);
    }
    // The box of all lines is the outline's box, so each hole must sit strictly within it.
    const fixtures::DxfBox box = fixtures::bounding_box(lines);
    for (std::size_t k = 0; k < loops.loops.size(); ++k) {
      if (k != outer) {
        EXPECT_TRUE(inside_box(loops.loops[k], box)) << "loop " << k;
      }
    }
    // The second term covers the six decimals of the DXF text.
    EXPECT_NEAR(fixtures::enclosed_area(loops.loops), plate.area, 1e-9 * plate.area + 1e-6 * perimeter);
  }
}

TEST(FlatPlateTest, ClosedShellOfAPlateIsAPlate) {
  const TopoDS_Shape solid = fixtures::rectangular_plate(20, 10, 2);
  // The first shell of the box solid: a bare closed shell with no solid around it must still
  // unfold at thickness 2.
  const TopoDS_Shape shell = TopExp_Explorer(solid, TopAbs_SHELL).Current();
  const std::optional<FlatPattern> pattern = unfold_flat_plate(shell, build_face_records(shell));
  ASSERT_TRUE(pattern.has_value());
  EXPECT_NEAR(pattern->thickness, 2.0, 1e-12);
}

FaceRecord plane_record(const gp_Pnt& location, const gp_Dir& normal, double area, double lateral = 0.0) {
  FaceRecord record;
  // Kind 0 is the kind the probe pairs. The not_planes case below sets 1 and gets no pair.
  record.kind = 0;
  record.area = area;
  record.plane = gp_Pln(location, normal);
  // Shifted within the plane, so the shift is the pair's lateral offset.
  const gp_Dir within = std::abs(normal.Z()) > 0.5 ? gp_Dir(1, 0, 0) : gp_Dir(0, 0, 1);
  record.centroid = location.Translated(gp_Vec(within) * lateral);
  return record;
}

FaceRecord z_plane(double z, double area, double lateral = 0.0) {
  return plane_record(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1), area, lateral);
}

FaceRecord x_plane(double x, double area, double lateral = 0.0) {
  return plane_record(gp_Pnt(x, 0, 0), gp_Dir(1, 0, 0), area, lateral);
}

// expected holds the pair's indices, lower first, or nullopt when no pair may be found.
struct ProbeCase {
  std::string name;
  std::vector<FaceRecord> faces;
  std::optional<std::pair<int, int>> expected;
};

TEST(PlatePairTest, ChoosesByLargerAreaThenScoreThenOrder) {
  // The not_planes case pairs a plane with this record, which differs only by kind 1.
  FaceRecord cylinder = z_plane(2, 100);
  cylinder.kind = 1;
  // Larger faces that differ by 1e-9 or by 1e-5 are ranked by area alone. A difference of 1e-7
  // counts as a tie, and the smaller score then decides. In the score case, faces of 100 and 90
  // score 0.1 against a lateral offset of 0.05, so the second pair wins. Distances 0.1 and 30 are
  // accepted but 0.05 and 31 are not. An area ratio of 0.15 passes and 0.16 fails.
  const std::vector<ProbeCase> cases = {
      {"larger_area_by_1e-9_wins_whatever_its_score",
       {z_plane(0, 100), z_plane(2, 100), x_plane(0, 100 + 1e-9), x_plane(3, 100 + 1e-9, 5.0)},
       std::pair(2, 3)},
      {"area_smaller_by_1e-7_wins_by_smaller_score",
       {z_plane(0, 100), z_plane(2, 100, 0.5), x_plane(0, 100 - 1e-7), x_plane(3, 100 - 1e-7, 0.1)},
       std::pair(2, 3)},
      {"area_smaller_by_1e-7_loses_by_larger_score",
       {z_plane(0, 100), z_plane(2, 100, 0.1), x_plane(0, 100 - 1e-7), x_plane(3, 100 - 1e-7, 0.5)},
       std::pair(0, 1)},
      {"area_smaller_by_1e-5_loses_whatever_its_score",
       {z_plane(0, 100), z_plane(2, 100, 0.5), x_plane(0, 100 - 1e-5), x_plane(3, 100 - 1e-5)},
       std::pair(0, 1)},
      {"full_tie_keeps_the_earlier_pair",
       {z_plane(0, 100), z_plane(2, 100), x_plane(0, 100), x_plane(2, 100)},
       std::pair(0, 1)},
      {"score_adds_area_ratio_to_lateral_offset",
       {z_plane(0, 100), z_plane(2, 90), x_plane(0, 100), x_plane(2, 100, 0.05)},
       std::pair(2, 3)},
      {"distance_0.05", {z_plane(0, 100), z_plane(0.05, 100)}, std::nullopt},
      {"distance_0.1", {z_plane(0, 100), z_plane(0.1, 100)}, std::pair(0, 1)},
      {"distance_30", {z_plane(0, 100), z_plane(30, 100)}, std::pair(0, 1)},
      {"distance_31", {z_plane(0, 100), z_plane(31, 100)}, std::nullopt},
      {"area_ratio_0.15", {z_plane(0, 100), z_plane(2, 85)}, std::pair(0, 1)},
      {"area_ratio_0.16", {z_plane(0, 100), z_plane(2, 84)}, std::nullopt},
      {"zero_areas", {z_plane(0, 0), z_plane(2, 0)}, std::nullopt},
      {"not_parallel",
       {z_plane(0, 100), plane_record(gp_Pnt(0, 0, 2), gp_Dir(0.05, 0, 1), 100)},
       std::nullopt},
      {"not_planes", {z_plane(0, 100), cylinder}, std::nullopt},
  };
  for (const ProbeCase& c : cases) {
    const std::optional<PlatePair> pair = find_plate_pair(c.faces);
    ASSERT_EQ(pair.has_value(), c.expected.has_value()) << c.name;
    if (pair) {
      EXPECT_EQ(std::pair(pair->i, pair->j), *c.expected) << c.name;
      // The reported area is the larger of the two faces, not their mean.
      EXPECT_EQ(pair->area, std::max(c.faces[pair->i].area, c.faces[pair->j].area)) << c.name;
    }
  }
}

TEST(PlatePairTest, RectangularPlatePairsItsLargeFaces) {
  const std::vector<FaceRecord> faces = build_face_records(fixtures::rectangular_plate(20, 10, 2));
  const std::optional<PlatePair> pair = find_plate_pair(faces);
  ASSERT_TRUE(pair.has_value());
  // The two faces are 2 apart, equal in area and aligned, so the score is 0.
  EXPECT_NEAR(pair->distance, 2.0, 1e-12);
  EXPECT_NEAR(pair->area, 200.0, 1e-9);
  EXPECT_NEAR(pair->score, 0.0, 1e-9);
}

// Moves a copy 50 along y, further than either side of the 20 by 10 plate, so the two plates in
// the compound stay apart.
TopoDS_Shape shifted(const TopoDS_Shape& shape) {
  gp_Trsf offset;
  offset.SetTranslation(gp_Vec(0, 50, 0));
  return fixtures::placed(shape, offset);
}

// cylinder_pair_at_distance records whether pair_cylinder_faces finds anything at the chosen
// pair's distance. fills_shape records what plate_pair_fills_shape returns.
struct NotAPlateCase {
  std::string name;
  TopoDS_Shape shape;
  bool cylinder_pair_at_distance;
  bool fills_shape;
};

// Each of these has a plausible plate pair, yet its flat pattern is not one face's outline.
TEST(FlatPlateTest, LeavesEveryPartThatIsNoPlateToTheBentBranch) {
  using namespace fixtures;
  // The two flags vary across these cases, yet each case must fail to unfold flat, so neither flag
  // alone decides.
  const std::vector<NotAPlateCase> cases = {
      {"ring_groove_one_sheet_wide", with_ring_groove(rectangular_plate(60, 60, 2), 2, {30, 30, 7}, 9, 1),
       true, true},
      {"extruded_hole", with_extruded_hole(rectangular_plate(200, 200, 2), 2, {100, 100, 5}, 3), true, false},
      // The web puts the flanges 20 apart, inside the probe's range, and their pair wins.
      {"u_channel_20_web", u_channel(20, 40, 100, 2, 3), false, false},
      {"sharp_folded_bracket", sharp_folded_bracket(50, 30, 40, 2), false, false},
      {"two_plates_in_one_shape",
       compound_of({rectangular_plate(20, 10, 2), shifted(rectangular_plate(20, 10, 2))}), false, false},
      {"open_shell", fixtures::open_shell_of(rectangular_plate(20, 10, 2)), false, false},
  };
  for (const NotAPlateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FaceRecord> faces = build_face_records(c.shape);
    const std::optional<PlatePair> pair = find_plate_pair(faces);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(!pair_cylinder_faces(faces, pair->distance).empty(), c.cylinder_pair_at_distance);
    EXPECT_EQ(plate_pair_fills_shape(*pair, faces, c.shape), c.fills_shape);
    // Returning nullopt rather than throwing lets the part go on to the bent branch.
    EXPECT_FALSE(unfold_flat_plate(c.shape, faces).has_value());
  }
}

TEST(FlatPlateTest, ShortWebChannelPairsItsFlangesNotTheSheet) {
  const TopoDS_Shape channel = fixtures::u_channel(20, 40, 100, 2, 3);
  const std::vector<FaceRecord> faces = build_face_records(channel);
  const std::optional<PlatePair> pair = find_plate_pair(faces);
  ASSERT_TRUE(pair.has_value());
  // The flanges 20 apart win the pair. No cylinders pair at 20, while the sheet's own 2 finds two.
  EXPECT_NEAR(pair->distance, 20.0, 1e-9);
  EXPECT_TRUE(pair_cylinder_faces(faces, pair->distance).empty());
  EXPECT_EQ(pair_cylinder_faces(faces, 2.0).size(), 2u);
}

step::SourceComponent source_component(const std::string& id, const std::string& name,
                                       const TopoDS_Shape& shape) {
  // Every identity field is filled so the test can check each one comes through. The owning node
  // and kind are fixed for all components.
  step::SourceComponent component;
  component.component_id = id;
  component.source_name = name;
  component.component_name = name;
  component.assembly_path = "root/" + name;
  component.owning_node_id = "node_2";
  component.shape_kind = step::ShapeKind::SOLID;
  component.shape = shape;
  return component;
}

TEST(SheetMetalUnfolderTest, NoComponentsFailsBeforeAnyGeometry) {
  try {
    // An empty list must throw before any shape is touched, with the message compared word for
    // word.
    SheetMetalUnfolder().unfold("empty.step", {});
    FAIL() << "an empty component list was unfolded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "STEP exact flattening failed: the STEP file does not contain any unfoldable components.");
  }
}

TEST(SheetMetalUnfolderTest, UnfoldsEverySolidOfAPartInOrder) {
  // Widths 40, 50 and 60 by 20, each at its own thickness, so a swap of order or of thickness
  // would show.
  const std::vector<double> thicknesses = {2.0, 0.5, 6.0};
  std::vector<step::SourceComponent> components;
  for (std::size_t k = 0; k < thicknesses.size(); ++k) {
    const std::string name = "plate_" + std::to_string(k + 1);
    components.push_back(source_component("cmp_" + std::to_string(k + 1), name,
                                          fixtures::rectangular_plate(40.0 + 10.0 * k, 20, thicknesses[k])));
  }
  // Only the middle component has a material; the first must come back without one.
  components[1].material = step::MaterialInfo{"Steel", "S235", 7.85, "density", "POSITIVE_RATIO_MEASURE"};

  const std::vector<UnfoldedComponent> unfolded = SheetMetalUnfolder().unfold("plates.step", components);
  ASSERT_EQ(unfolded.size(), components.size());
  for (std::size_t k = 0; k < unfolded.size(); ++k) {
    SCOPED_TRACE(components[k].component_name);
    const UnfoldedComponent& result = unfolded[k];
    EXPECT_EQ(result.component_id, components[k].component_id);
    EXPECT_EQ(result.source_name, components[k].source_name);
    EXPECT_EQ(result.component_name, components[k].component_name);
    EXPECT_EQ(result.assembly_path, components[k].assembly_path);
    EXPECT_EQ(result.owning_node_id, "node_2");
    EXPECT_EQ(result.shape_kind, step::ShapeKind::SOLID);
    // The DXF file is named after the component name.
    EXPECT_EQ(result.generated_dxf_file_name, components[k].component_name + ".dxf");
    ASSERT_TRUE(result.thickness.has_value());
    EXPECT_NEAR(*result.thickness, thicknesses[k], 1e-9);
    EXPECT_TRUE(result.bends.empty());
    EXPECT_FALSE(result.has_bends);
    EXPECT_TRUE(result.warnings.empty());
    const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::read_dxf_lines(result.generated_dxf));
    ASSERT_EQ(loops.problem, "");
    // A rectangle has no holes, so its one loop's area is its width times 20.
    EXPECT_NEAR(fixtures::enclosed_area(loops.loops), (40.0 + 10.0 * k) * 20.0, 1e-9);
  }
  EXPECT_FALSE(unfolded[0].material.has_value());
  ASSERT_TRUE(unfolded[1].material.has_value());
  EXPECT_EQ(unfolded[1].material->description, "S235");
  EXPECT_EQ(unfolded[1].material->density, 7.85);
}

TEST(SheetMetalUnfolderTest, NamesTheDxfAfterTheFileSafeStem) {
  struct StemCase {
    std::string component_name;
    std::string source_name;
    std::string stem;
  };
  // A non-empty component name is kept as it is. An empty one is taken from the source name, and a
  // source name with nothing usable left becomes component.
  const std::vector<StemCase> cases = {
      {"", "my part!", "my_part"},
      {"bracket-2.a", "ignored", "bracket-2.a"},
      {"", "_!?_", "component"},
  };
  for (const StemCase& c : cases) {
    step::SourceComponent component =
        source_component("cmp_1", c.source_name, fixtures::rectangular_plate(20, 10, 2));
    component.component_name = c.component_name;
    const std::vector<UnfoldedComponent> unfolded = SheetMetalUnfolder().unfold("names.step", {component});
    ASSERT_EQ(unfolded.size(), 1u);
    EXPECT_EQ(unfolded[0].component_name, c.stem) << c.source_name;
    EXPECT_EQ(unfolded[0].generated_dxf_file_name, c.stem + ".dxf") << c.source_name;
    // source_name comes back unchanged; only the stem is rewritten.
    EXPECT_EQ(unfolded[0].source_name, c.source_name);
  }
}

TEST(SheetMetalUnfolderTest, HandsPartsThatAreNoPlateToTheBentBranch) {
  fixtures::SheetProfile profile;
  profile.flanges = {30.0, 10.0, 30.0};
  profile.bends = {{90.0, 3.0}, {90.0, 3.0}};
  // Three flanges joined by two bends make no flat plate. The unfolder must pass it on to the bent
  // path and report both bends.
  const std::vector<UnfoldedComponent> unfolded = SheetMetalUnfolder().unfold(
      "channel.step", {source_component("cmp_1", "channel", fixtures::make_bent_profile(profile))});
  ASSERT_EQ(unfolded.size(), 1u);
  EXPECT_TRUE(unfolded[0].has_bends);
  EXPECT_EQ(unfolded[0].bends.size(), 2u);
  EXPECT_NEAR(*unfolded[0].thickness, 2.0, 1e-9);
}

struct SheetVolumeCase {
  std::string name;
  TopoDS_Shape shape;
  // The larger face of the plate pair times its distance, over the volume: worked out by hand.
  double blank_over_volume;
  // Whether unfold_flat_plate throws kNoSurfaceGraph for the shape instead of returning a pattern.
  bool refused;
};

std::vector<SheetVolumeCase> sheet_volume_cases() {
  using namespace fixtures;
  // 100 by 60 by 5: the blank is 6000 × 5 = 30000.
  const TopoDS_Shape plate = rectangular_plate(100, 60, 5);
  const TopoDS_Shape pocketed = with_pocket(plate, 5, {10, 10}, {40, 30}, 2.5);
  const std::vector<RoundHole> m5 = {{15, 15, 2.75}, {85, 15, 2.75}, {85, 45, 2.75}, {15, 45, 2.75}};
  // The cone of a 90-degree countersink from radius 5.2 down to 2.75, beyond the through hole.
  const double depth = 5.2 - 2.75;
  // A 90-degree countersink narrows by its depth as its radius falls, so the depth is 5.2 - 2.75 =
  // 2.45. The frustum π·h/3·(R² + Rr + r²), less the through hole's cylinder π·r²·h, is what each
  // cone removes.
  const double cone = kPi * depth / 3.0 * (5.2 * 5.2 + 5.2 * 2.75 + 2.75 * 2.75) - kPi * 2.75 * 2.75 * depth;
  // Face area less four through holes, times thickness 3: the blank when the holes are taken as
  // exact circles.
  const double m5_blank = (6000.0 - 4.0 * kPi * 2.75 * 2.75) * 3.0;
  // Half of 2 by 2·tan 30° (about 1.155), times the 60 width, is about 69.3 of 12000. That is over
  // half a per cent, yet the slanted face accounts for it.
  const double wedge = 0.5 * 2.0 * 2.0 * std::tan(kPi / 6.0) * 60.0;
  // The boss adds 15 × 10 × 2 = 300 back to the pocket's 28500, giving 28800. Depths 1 and 4 take
  // 600 and 2400 from 30000.
  return {
      // The pocket takes 600 x 2.5 of 30000; so does the step, 12 x 60 x 2.5.
      {"pocket_half_deep", pocketed, 30000.0 / 28500.0, true},
      {"pocket_one_deep", with_pocket(plate, 5, {10, 10}, {40, 30}, 1), 30000.0 / 29400.0, true},
      {"pocket_four_deep", with_pocket(plate, 5, {10, 10}, {40, 30}, 4), 30000.0 / 27600.0, true},
      {"pocket_and_boss", with_boss(pocketed, 5, {60, 20}, {75, 30}, 2), 30000.0 / 28800.0, true},
      {"step", with_pocket(plate, 5, {0, 0}, {12, 60}, 2.5), 30000.0 / 28200.0, true},
      {"pocket_in_a_reversed_solid", pocketed.Reversed(), 30000.0 / 28500.0, true},
      // 10 of 30000 is inside the half per cent.
      {"engraving_a_tenth_deep", with_pocket(plate, 5, {10, 10}, {20, 20}, 0.1), 30000.0 / 29990.0, false},
      // The blank misses the volume by the countersinks' cones, and the mean of the two faces by more
      // than half a per cent: neither is the measure.
      {"m5_countersinks_in_3_on_top", with_countersunk_holes(rectangular_plate(100, 60, 3), 3, m5, 5.2, true),
       m5_blank / (m5_blank - 4.0 * cone), false},
      {"m5_countersinks_in_3_underneath",
       with_countersunk_holes(rectangular_plate(100, 60, 3), 3, m5, 5.2, false),
       m5_blank / (m5_blank - 4.0 * cone), false},
      {"end_cut_on_a_slant_of_30_degrees", slanted_end_plate(100, 60, 2, 30), 12000.0 / (12000.0 - wedge),
       false},
      {"reversed_plate", plate.Reversed(), 1.0, false},
  };
}

// Regression: a plate with a pocket, a step or a boss lay between its two faces times the distance
// and was returned as its outline, several per cent over its volume.
TEST(FlatPlateTest, RefusesAPlateWhoseBlankMissesItsVolumeButForWhatItsSlantedFacesCutAway) {
  for (const SheetVolumeCase& c : sheet_volume_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<FaceRecord> faces = build_face_records(c.shape);
    const std::optional<PlatePair> pair = find_plate_pair(faces);
    ASSERT_TRUE(pair.has_value());
    // Every case has a pair that fills the shape, so the refusals here do not come from the fill
    // check.
    ASSERT_TRUE(plate_pair_fills_shape(*pair, faces, c.shape));
    // The volume is taken absolute, so a reversed solid gives the same ratio as the original.
    const double volume = std::abs(enclosed_volume(c.shape, faces));
    // The blank is the larger face times the distance, checked against the ratio worked out by
    // hand.
    EXPECT_NEAR(pair->area * pair->distance / volume, c.blank_over_volume, 1e-6);

    // failure stays empty when a pattern is returned. A refused case must throw exactly
    // kNoSurfaceGraph.
    std::string failure;
    try {
      const std::optional<FlatPattern> pattern = unfold_flat_plate(c.shape, faces);
      EXPECT_TRUE(pattern.has_value());
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.refused ? kNoSurfaceGraph : "");
    try {
      // The full unfolder must agree: refused cases throw the same message and the others return.
      SheetMetalUnfolder().unfold("plate.step", {source_component("cmp_1", c.name, c.shape)});
      EXPECT_FALSE(c.refused) << "returned";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(c.refused) << error.what();
      EXPECT_STREQ(error.what(), kNoSurfaceGraph);
    }
  }
}

struct FailingCase {
  std::string name;
  TopoDS_Shape shape;
  std::string message;
};

// An L bracket whose first edge between a flange and the bend keeps its vertices but loses its curve
// and pcurves: OpenCASCADE throws its own failure, no standard exception, where the unfolder follows
// the seam.
TopoDS_Shape bracket_with_a_seam_without_geometry() {
  const TopoDS_Shape bracket = fixtures::make_bent_profile(fixtures::l_bracket_profile());
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edges;
  TopExp::MapShapesAndAncestors(bracket, TopAbs_EDGE, TopAbs_FACE, faces_of_edges);
  // The map's indices run from 1. The first edge with both a plane and a cylinder among its faces
  // is the one replaced.
  for (int index = 1; index <= faces_of_edges.Extent(); ++index) {
    bool on_plane = false;
    bool on_cylinder = false;
    for (const TopoDS_Shape& face : faces_of_edges(index)) {
      const GeomAbs_SurfaceType type = BRepAdaptor_Surface(TopoDS::Face(face)).GetType();
      on_plane = on_plane || type == GeomAbs_Plane;
      on_cylinder = on_cylinder || type == GeomAbs_Cylinder;
    }
    if (!on_plane || !on_cylinder) {
      continue;
    }
    // Taken forward so first and last come out in the edge's own order.
    const TopoDS_Edge seam = TopoDS::Edge(faces_of_edges.FindKey(index).Oriented(TopAbs_FORWARD));
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(seam, first, last);
    // MakeEdge gives an edge with no curve. Adding both vertices keeps the topology while the
    // curve and pcurves are gone.
    const BRep_Builder builder;
    TopoDS_Edge bare;
    builder.MakeEdge(bare);
    builder.Add(bare, first);
    builder.Add(bare, last);
    // ReShape swaps the seam wherever it occurs in the bracket, so both faces on it see the bare
    // edge.
    const Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
    reshape->Replace(seam, bare);
    return reshape->Apply(bracket);
  }
  // An empty shape when no edge joins a plane and a cylinder.
  return {};
}

TEST(SheetMetalUnfolderTest, OneFailingComponentFailsTheWholeCall) {
  const std::vector<FailingCase> cases = {
      {"flat_plate_without_outline", fixtures::rectangular_plate(0.02, 0.02, 0.1),
       "STEP exact flattening failed: no supported cut geometry was detected after extracting the flat "
       "component."},
      {"sphere", BRepPrimAPI_MakeSphere(10.0).Shape(),
       "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so the "
       "native unfold kernel cannot derive a precise flat pattern."},
      {"seam_without_geometry", bracket_with_a_seam_without_geometry(),
       "STEP exact flattening failed: the geometry of the component could not be evaluated."},
  };
  // Each failing part sits between two good plates. The call must throw that part's message
  // instead of returning the good ones.
  for (const FailingCase& c : cases) {
    const std::vector<step::SourceComponent> components = {
        source_component("cmp_1", "good", fixtures::rectangular_plate(20, 10, 2)),
        source_component("cmp_2", c.name, c.shape),
        source_component("cmp_3", "also_good", fixtures::rectangular_plate(30, 10, 2))};
    try {
      SheetMetalUnfolder().unfold("mixed.step", components);
      ADD_FAILURE() << c.name << " was unfolded";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace plivorant::unfold
