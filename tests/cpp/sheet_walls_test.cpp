#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Ax3.hxx>

#include "fixtures/sheet_feature_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/sheet_walls.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

// A horizontal planar face at height z on the plane of `frame`, reversed when asked.
FaceRecord horizontal_face(double z, const gp_Ax3& frame, bool reversed) {
  FaceRecord record;
  record.kind = 0;
  record.area = 100.0;
  gp_Ax3 placed_frame = frame;
  placed_frame.SetLocation(gp_Pnt(0, 0, z));
  record.plane = gp_Pln(placed_frame);
  record.face = BRepBuilderAPI_MakeFace(record.plane).Face();
  if (reversed) {
    record.face.Reverse();
  }
  record.centroid = gp_Pnt(0, 0, z);
  return record;
}

TEST(FacesBoundSheetTest, TellsTheTwoSidesOfASheetFromWallsAcrossAirAndSteps) {
  const gp_Ax3 up(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  gp_Ax3 left_handed_up = up;
  left_handed_up.YReverse();
  struct Case {
    std::string name;
    FaceRecord lower;
    FaceRecord upper;
    bool sheet;
  };
  const std::vector<Case> cases = {
      {"sides_of_a_sheet", horizontal_face(0, up, true), horizontal_face(2, up, false), true},
      {"walls_of_a_slot", horizontal_face(0, up, false), horizontal_face(2, up, true), false},
      {"a_step", horizontal_face(0, up, false), horizontal_face(2, up, false), false},
      // A left-handed frame turns the surface normal down, so the forward face looks down.
      {"left_handed_lower_side", horizontal_face(0, left_handed_up, false), horizontal_face(2, up, false),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faces_bound_sheet(c.lower, c.upper), c.sheet) << c.name;
    EXPECT_EQ(faces_bound_sheet(c.upper, c.lower), c.sheet) << c.name << " reversed";
  }
}

TEST(WebWallsTest, ABarAsThickAsItIsWideKeepsBothPairs) {
  const std::vector<FaceRecord> faces = build_face_records(BRepPrimAPI_MakeBox(2.0, 2.0, 50.0).Shape());
  std::vector<FacePair> pairs;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const double distance = std::abs(signed_plane_distance(faces[i].plane, faces[j].plane));
      if (std::abs(faces[i].plane.Axis().Direction().Dot(faces[j].plane.Axis().Direction())) > 0.999 &&
          std::abs(distance - 2.0) < 1e-9) {
        pairs.push_back({static_cast<int>(i), static_cast<int>(j), 0.0});
      }
    }
  }
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(without_web_walls(faces, pairs).size(), 2u);
}

struct WallCase {
  std::string name;
  TopoDS_Shape shape;
  int plane_patches;
  int bend_patches;
};

// Every wall of these features stands across the 2 thick sheet; only the sheet's sides pair.
TEST(SheetWallsTest, WallsAcrossTheSheetMeasureNoThicknessAndMakeNoPatch) {
  const std::vector<WallCase> cases = {
      {"slot_one_thickness_wide", fixtures::l_bracket_with_sheet_wide_slot(), 2, 1},
      {"slot_one_thickness_wide_across_a_bend", fixtures::l_bracket_with_sheet_wide_slot_across_bend(), 2, 2},
      {"webs_one_thickness_wide", fixtures::l_bracket_with_sheet_wide_webs(), 2, 1},
      {"relief_notches_one_thickness_wide", fixtures::tab_with_relief_notches(), 2, 1},
      {"rims_of_holed_ears", fixtures::l_bracket_with_holed_ears(), 2, 1},
      {"rim_of_a_rounded_plate_end", fixtures::plate_with_rounded_end_around_hole(), 1, 0},
      // The holes' walls reach across the sheet only together with their countersinks' cones.
      {"countersunk_rims_of_rounded_strap_ends", fixtures::strap_with_countersunk_rounded_ends(true), 2, 1},
  };
  for (const WallCase& c : cases) {
    const std::vector<FaceRecord> faces = build_face_records(c.shape);
    const std::optional<double> thickness = estimate_sheet_thickness(faces);
    ASSERT_TRUE(thickness.has_value()) << c.name;
    EXPECT_NEAR(*thickness, 2.0, 1e-9) << c.name;
    int planes = 0;
    int bends = 0;
    for (const Patch& patch : build_patches(faces, *thickness)) {
      ++(patch.kind == PatchKind::PLANE ? planes : bends);
      EXPECT_NEAR(patch.area, std::max(faces[patch.face_a - 1].area, faces[patch.face_b - 1].area), 1e-9);
      if (patch.kind == PatchKind::PLANE) {
        EXPECT_TRUE(faces_bound_sheet(faces[patch.face_a - 1], faces[patch.face_b - 1])) << c.name;
      }
    }
    EXPECT_EQ(planes, c.plane_patches) << c.name;
    EXPECT_EQ(bends, c.bend_patches) << c.name;
  }
}

}  // namespace
}  // namespace plivorant::unfold
