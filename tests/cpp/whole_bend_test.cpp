#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include "fixtures/bend_checks.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/patch_builders.hpp"
#include "fixtures/step_fixtures.hpp"
#include "fixtures/whole_bend_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/records.hpp"
#include "plivorant/unfold/detail/split_bends.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::DxfLine;
using fixtures::DxfPoint;
using fixtures::WholeBendPart;

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

double mid_arc(const fixtures::SheetProfile& profile, const fixtures::ProfileBend& bend) {
  return (bend.inner_radius + profile.thickness / 2.0) * std::abs(bend.angle_degrees) * std::numbers::pi /
         180.0;
}

// Where the middle of each bend's zone lies along the unrolled mid line, from its start.
std::vector<double> bend_middles(const fixtures::SheetProfile& profile) {
  std::vector<double> middles;
  double along = 0.0;
  for (std::size_t k = 0; k < profile.bends.size(); ++k) {
    along += profile.flanges[k];
    const double arc = mid_arc(profile, profile.bends[k]);
    middles.push_back(along + arc / 2.0);
    along += arc;
  }
  return middles;
}

// Whether the sorted values match the expected ones, element by element, within 1e-6.
bool match(std::vector<double> values, std::vector<double> expected) {
  std::ranges::sort(values);
  std::ranges::sort(expected);
  return values.size() == expected.size() &&
         std::ranges::equal(values, expected, [](double a, double b) { return std::abs(a - b) < 1e-6; });
}

int cylinder_faces(const TopoDS_Shape& shape) {
  int cylinders = 0;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    cylinders += BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType() == GeomAbs_Cylinder ? 1 : 0;
  }
  return cylinders;
}

class WholeBendTest : public testing::TestWithParam<std::string> {};

// A split bend arrives as two cylinder faces on each side of the sheet, through STEP too.
TEST_P(WholeBendTest, FixtureHoldsTwoCylinderFacesPerSideOfEachSplitBend) {
  const WholeBendPart part = fixtures::whole_bend_part(GetParam());
  int expected = 0;
  for (const fixtures::ProfileBend& bend : part.profile.bends) {
    expected += bend.split_after_degrees ? 4 : 2;
  }
  EXPECT_EQ(cylinder_faces(part.shape), expected);
}

// Only a split bend changes the solid, and then into one face per side of each bend, every other
// face kept.
TEST_P(WholeBendTest, JoinsTheFacesOfASplitBendAndNothingElse) {
  const WholeBendPart part = fixtures::whole_bend_part(GetParam());
  const bool split = std::ranges::any_of(part.profile.bends, [](const fixtures::ProfileBend& bend) {
    return bend.split_after_degrees.has_value();
  });
  const std::vector<FaceRecord> faces = build_face_records(part.shape);
  const std::optional<TopoDS_Shape> joined =
      join_split_bends(part.shape, build_patches(faces, part.profile.thickness));
  ASSERT_EQ(joined.has_value(), split);
  if (joined) {
    EXPECT_EQ(cylinder_faces(*joined), 2 * static_cast<int>(part.profile.bends.size()));
    EXPECT_EQ(build_face_records(*joined).size(), faces.size() - 2);
    EXPECT_NEAR(volume_of(*joined), volume_of(part.shape), 1e-9 * volume_of(part.shape));
  }
}

// Every bend of the solid comes back once, with the angle its arc has, its direction towards the
// side it folds to, and its BEND line across the middle of its zone; the flat holds the volume.
TEST_P(WholeBendTest, EveryBendIsOnTheDrawingOnce) {
  const WholeBendPart part = fixtures::whole_bend_part(GetParam());
  const fixtures::SheetProfile& profile = part.profile;
  const UnfoldedComponent result =
      SheetMetalUnfolder().unfold("parts.step", {fixtures::solid_component(part.shape, "part")}).front();

  ASSERT_TRUE(result.thickness.has_value());
  EXPECT_NEAR(*result.thickness, profile.thickness, 1e-9);
  ASSERT_EQ(result.bends.size(), profile.bends.size());
  EXPECT_TRUE(result.has_bends);
  for (const step::BendInfo& bend : result.bends) {
    const auto turn = std::ranges::find_if(profile.bends, [&](const fixtures::ProfileBend& b) {
      return std::abs(bend.angle_degrees - std::abs(b.angle_degrees)) < 1e-6;
    });
    ASSERT_NE(turn, profile.bends.end()) << bend.bend_id << " angle " << bend.angle_degrees;
    EXPECT_NEAR(*bend.inside_radius, turn->inner_radius, 1e-6) << bend.bend_id;
    EXPECT_NEAR(*bend.radius, turn->inner_radius + profile.thickness / 2.0, 1e-6) << bend.bend_id;
    EXPECT_NEAR(std::abs(bend.signed_angle_degrees), bend.angle_degrees, 1e-12) << bend.bend_id;
  }
  EXPECT_EQ(fixtures::directions_against_turns(result.bends, profile.bends), "");

  // A bend goes UP exactly when it folds towards the outward side of the root's first face, the side
  // of the root its axis lies on; every bend of these profiles turns to the same hand.
  const std::vector<Patch> patches = fixtures::laid_out_patches(part.shape);
  const Patch* root = nullptr;
  for (const Patch& patch : patches) {
    if (patch.kind == PatchKind::PLANE && (root == nullptr || patch.area > root->area)) {
      root = &patch;
    }
  }
  if (root != nullptr) {
    gp_Dir outward = BRepAdaptor_Surface(root->face_a_shape).Plane().Axis().Direction();
    if (root->face_a_shape.Orientation() == TopAbs_REVERSED) {
      outward.Reverse();
    }
    const auto bend = std::ranges::find_if(patches, [&](const Patch& patch) {
      return patch.kind == PatchKind::CYLINDER &&
             std::ranges::any_of(patch.seams, [&](const Seam& seam) { return seam.to == root->id; });
    });
    ASSERT_NE(bend, patches.end());
    const double inside = gp_Vec(root->mid_plane.Location(), bend->axis_location).Dot(gp_Vec(outward));
    const step::BendDirection expected = inside > 0.0 ? step::BendDirection::UP : step::BendDirection::DOWN;
    for (const step::BendInfo& record : result.bends) {
      EXPECT_EQ(record.direction, expected) << record.bend_id;
    }
  } else {
    // Without a flat the roll is drawn as seen from inside, where it folds towards the viewer.
    for (const step::BendInfo& record : result.bends) {
      EXPECT_EQ(record.direction, step::BendDirection::UP) << record.bend_id;
    }
  }

  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(result.generated_dxf);
  const std::vector<DxfLine> cut = fixtures::lines_on_layer(lines, "CUT");
  const std::vector<DxfLine> bend_lines = fixtures::lines_on_layer(lines, "BEND");
  const fixtures::DxfLoops loops = fixtures::join_loops(cut);
  ASSERT_EQ(loops.problem, "");
  ASSERT_EQ(loops.loops.size(), 1u);
  const double length = fixtures::mid_surface_length(profile);
  const double area = fixtures::enclosed_area(loops.loops);
  EXPECT_NEAR(area, length * profile.width, 1e-6 * area);
  EXPECT_NEAR(area * profile.thickness, volume_of(part.shape), 1e-6 * volume_of(part.shape));

  // The flat is a rectangle across which every bend line runs, at the middle of its zone.
  ASSERT_EQ(bend_lines.size(), profile.bends.size());
  const DxfLine& first = bend_lines.front();
  const DxfPoint unit{(first.end.x - first.start.x) / fixtures::length(first),
                      (first.end.y - first.start.y) / fixtures::length(first)};
  const auto across = [&](const DxfPoint& p) { return p.x * unit.y - p.y * unit.x; };
  double low = across(cut.front().start);
  double high = low;
  for (const DxfLine& line : cut) {
    for (const DxfPoint& p : {line.start, line.end}) {
      low = std::min(low, across(p));
      high = std::max(high, across(p));
    }
  }
  ASSERT_NEAR(high - low, length, 1e-6);
  std::vector<double> offsets;
  for (const DxfLine& line : bend_lines) {
    EXPECT_NEAR(fixtures::length(line), profile.width, 1e-6);
    EXPECT_NEAR(across(line.start), across(line.end), 1e-9);
    offsets.push_back(across(line.start) - low);
  }
  const std::vector<double> middles = bend_middles(profile);
  if (profile.closed) {
    // Cut open at a wall, the bends keep their spacing round the belt.
    ASSERT_EQ(offsets.size(), 2u);
    const double spacing = std::abs(offsets[1] - offsets[0]);
    const double expected = middles[1] - middles[0];
    EXPECT_TRUE(std::abs(spacing - expected) < 1e-6 || std::abs(spacing - (length - expected)) < 1e-6)
        << spacing;
  } else {
    std::vector<double> reversed;
    for (const double middle : middles) {
      reversed.push_back(length - middle);
    }
    EXPECT_TRUE(match(offsets, middles) || match(offsets, reversed));
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, WholeBendTest, testing::ValuesIn(fixtures::whole_bend_part_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace plivorant::unfold
