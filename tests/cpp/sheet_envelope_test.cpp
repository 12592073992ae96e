#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Ax2.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "fixtures/sheet_feature_fixtures.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/sheet_envelope.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

constexpr char kNoSheet[] =
    "STEP exact flattening failed: the component does not contain a supported planar/cylindrical "
    "sheet-metal surface graph.";

// An L bracket (t 2, flats 50 and 30, 60 wide) whose base lies on 0 <= z <= 2 from x = 0 to 50.
TopoDS_Shape l_bracket_on_its_base() {
  const fixtures::SheetProfile profile = fixtures::l_bracket_profile();
  return fixtures::placed(fixtures::make_bent_profile(profile),
                          fixtures::flange_frame(profile, 0).Inverted());
}

// Cones standing on the top side (z = 2) of a sheet at the given points, each from radius r1 at
// its foot to r2 at height h.
struct StandingCone {
  double x;
  double y;
  double r1;
  double r2;
  double h;
};

TopoDS_Shape with_cones(TopoDS_Shape sheet, const std::vector<StandingCone>& cones) {
  for (const StandingCone& cone : cones) {
    const gp_Ax2 axis(gp_Pnt(cone.x, cone.y, 2.0), gp::DZ());
    sheet = BRepAlgoAPI_Fuse(sheet, BRepPrimAPI_MakeCone(axis, cone.r1, cone.r2, cone.h).Shape()).Shape();
  }
  return sheet;
}

std::string unfold_failure(const TopoDS_Shape& shape) {
  try {
    SheetMetalUnfolder().unfold("part.step", {fixtures::solid_component(shape, "part")});
  } catch (const std::exception& error) {
    return error.what();
  }
  return "unfolded";
}

bool lies_within_sheet(const TopoDS_Shape& shape) {
  const std::vector<FaceRecord> faces = build_face_records(shape);
  return faces_lie_within_sheet(build_patches(faces, 2.0), faces);
}

// Material standing on the sheet is no sheet, however the volume comparisons count it: the bent
// path counts a cone coaxial with a flat as a countersink, the flat-plate path subtracts what faces
// off the sheet's planes cut away. Each of these came back as the plain part without its cone.
struct StandingCase {
  const char* name;
  bool bent;
  std::vector<StandingCone> cones;
};

class StandingMaterialTest : public testing::TestWithParam<StandingCase> {};

TEST_P(StandingMaterialTest, IsRefusedAsNoSheet) {
  const StandingCase& c = GetParam();
  const TopoDS_Shape sheet = c.bent ? l_bracket_on_its_base() : fixtures::rectangular_plate(80.0, 40.0, 2.0);
  const TopoDS_Shape part = with_cones(sheet, c.cones);
  EXPECT_TRUE(lies_within_sheet(sheet));
  EXPECT_FALSE(lies_within_sheet(part));
  EXPECT_EQ(unfold_failure(part), kNoSheet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandingMaterialTest,
    testing::Values(StandingCase{"ConeOnAFlange", true, {{25.0, 30.0, 5.0, 0.0, 3.0}}},
                    StandingCase{"ConeOnAPlate", false, {{40.0, 20.0, 5.0, 0.0, 3.0}}},
                    StandingCase{"TallConeOnAPlate", false, {{40.0, 20.0, 4.0, 0.0, 20.0}}},
                    StandingCase{"FrustumBossOnAFlange", true, {{25.0, 30.0, 5.0, 1.0, 3.0}}},
                    StandingCase{"FourConesOnAFlange",
                                 true,
                                 {{10.0, 10.0, 3.0, 0.0, 2.0},
                                  {10.0, 50.0, 3.0, 0.0, 2.0},
                                  {40.0, 10.0, 3.0, 0.0, 2.0},
                                  {40.0, 50.0, 3.0, 0.0, 2.0}}}),
    [](const testing::TestParamInfo<StandingCase>& info) { return std::string(info.param.name); });

// Walls across the sheet, countersinks, slanted cuts and holes across a bend all end on the
// sheet's sides.
TEST(SheetEnvelopeTest, EveryFaceOfSoundPartsLiesWithinTheSheet) {
  std::vector<std::pair<std::string, TopoDS_Shape>> parts = fixtures::sheet_feature_fixtures();
  for (const fixtures::BentPart& part : fixtures::all_bent_parts()) {
    parts.emplace_back(part.name, part.shape);
  }
  const TopoDS_Shape plate = fixtures::rectangular_plate(100.0, 60.0, 2.0);
  parts.emplace_back("countersunk plate",
                     fixtures::with_countersunk_holes(plate, 2.0, {{30, 30, 2}}, 3.5, true));
  parts.emplace_back("slanted L bracket",
                     fixtures::cut_on_a_slant(fixtures::make_bent_profile(fixtures::l_bracket_profile()),
                                              10.0, gp_Pnt(30.0, 20.0, 30.0)));
  for (const auto& [name, shape] : parts) {
    EXPECT_TRUE(lies_within_sheet(shape)) << name;
  }
}

// A flange 0.15 thicker than the rest pairs as sheet (the pairing allows 0.2) and lies within the
// envelope's tenth of the thickness; the bent path's volume comparison is what refuses it.
TEST(SheetEnvelopeTest, AFlangeThickerWithinThePairingToleranceIsLeftToTheVolumeComparison) {
  for (const auto& [name, profile, flange] :
       {std::tuple{"L base", fixtures::l_bracket_profile(), std::size_t{0}},
        std::tuple{"Z web", fixtures::z_profile(), std::size_t{1}}}) {
    SCOPED_TRACE(name);
    const gp_Pnt far_corner(profile.flanges[flange], profile.width, profile.thickness + 0.15);
    const TopoDS_Shape layer = BRepPrimAPI_MakeBox(gp_Pnt(0.0, 0.0, profile.thickness), far_corner).Shape();
    const TopoDS_Shape part =
        BRepAlgoAPI_Fuse(fixtures::make_bent_profile(profile),
                         fixtures::placed(layer, fixtures::flange_frame(profile, flange)))
            .Shape();
    const std::vector<FaceRecord> faces = build_face_records(part);
    EXPECT_TRUE(faces_lie_within_sheet(build_patches(faces, profile.thickness), faces));
    EXPECT_EQ(unfold_failure(part), kNoSheet);
  }
}

}  // namespace
}  // namespace plivorant::unfold
