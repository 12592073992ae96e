/*
 * Tests enclosed_volume, fed with the face records from build_face_records, against the volume
 * that OpenCascade integrates for the same shape. The cases cover primitives, shapes moved far
 * from the origin, a cylinder with a seam, a left-handed cylinder, a plate with holes, a bent
 * part, a hollow box and a reversed box. Each must match to within a millionth of the integrated
 * volume, sign included. A separate test checks that open shells add nothing, whether alone or
 * beside a closed solid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GProp_GProps.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"

namespace plivorant::unfold {
namespace {

double integrated_volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  // The first flag limits the integration to closed shells, matching what enclosed_volume is
  // expected to count.
  BRepGProp::VolumeProperties(shape, properties, true, false, false);
  return properties.Mass();
}

double enclosed_volume_of(const TopoDS_Shape& shape) {
  return enclosed_volume(shape, build_face_records(shape));
}

TopoDS_Shape far_away(const TopoDS_Shape& shape) {
  gp_Trsf placement = fixtures::tilted_offset_placement();
  gp_Trsf offset;
  // Coordinates near 1e5 with a volume of a few thousand test that the result survives large
  // cancelling terms within the relative tolerance.
  offset.SetTranslation(gp_Vec(1.0e5, -2.0e5, 3.0e4));
  return shape.Moved(TopLoc_Location(offset * placement));
}

// A cylinder on a left-handed frame, whose parametric normal points inward, capped by a disc on a
// left-handed plane.
TopoDS_Shape left_handed_cylinder() {
  gp_Ax3 frame(gp_Pnt(2, -1, 3), gp::DZ(), gp::DX());
  // Reversing the Y axis makes the frame left-handed, so the cylinder's parametric normal points
  // inward.
  frame.YReverse();
  const double radius = 4.0;
  const double height = 9.0;
  BRepBuilderAPI_Sewing sewing;
  sewing.Add(
      BRepBuilderAPI_MakeFace(gp_Cylinder(frame, radius), 0.0, 2.0 * std::numbers::pi, 0.0, height).Face());
  for (const double z : {0.0, height}) {
    gp_Ax3 cap = frame;
    // Each cap copies the left-handed frame and moves along its axis, to z = 0 and z = 9, so the
    // discs share the reversed orientation.
    cap.Translate(gp_Vec(frame.Direction()) * z);
    const TopoDS_Edge rim = BRepBuilderAPI_MakeEdge(gp_Circ(cap.Ax2(), radius)).Edge();
    sewing.Add(BRepBuilderAPI_MakeFace(gp_Pln(cap), BRepBuilderAPI_MakeWire(rim).Wire()).Face());
  }
  sewing.Perform();
  ShapeFix_Solid fix;
  // Sewing joins the side and both caps into one shell, which is then wrapped as a solid for both
  // volume computations.
  return fix.SolidFromShell(TopoDS::Shell(sewing.SewedShape()));
}

// A box with a second, inner box left hollow: two closed shells, the inner one reversed.
TopoDS_Shape hollow_box() {
  const TopoDS_Shell outer = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 40, 30, 20).Shell();
  const TopoDS_Shell inner = BRepPrimAPI_MakeBox(gp_Pnt(10, 10, 5), 10, 5, 5).Shell();
  // The reversed inner shell bounds a cavity, so the volume is 40*30*20 - 10*5*5 = 23750.
  return BRepBuilderAPI_MakeSolid(outer, TopoDS::Shell(inner.Reversed())).Solid();
}

struct VolumeCase {
  std::string name;
  TopoDS_Shape shape;
};

// Lets gtest print the case name instead of the raw bytes of the shape.
void PrintTo(const VolumeCase& volume_case, std::ostream* os) { *os << volume_case.name; }

class EnclosedVolumeTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(EnclosedVolumeTest, MatchesTheIntegratedVolumeOfTheClosedShells) {
  const TopoDS_Shape& shape = GetParam().shape;
  const double expected = integrated_volume(shape);
  // The sign is not assumed here, since the reversed box is among the cases; a non-zero value
  // keeps the relative tolerance meaningful.
  ASSERT_GT(std::abs(expected), 0.0);
  // The tolerance scales with the volume, e.g. 0.006 for the 6000 box.
  EXPECT_NEAR(enclosed_volume_of(shape), expected, 1e-6 * std::abs(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, EnclosedVolumeTest,
    testing::Values(
        VolumeCase{"box", BRepPrimAPI_MakeBox(10, 20, 30).Shape()},
        VolumeCase{"box_far_away", far_away(BRepPrimAPI_MakeBox(10, 20, 30).Shape())},
        VolumeCase{"cylinder_with_seam",
                   BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, -3, 2), gp_Dir(1, 1, 0)), 7, 25).Shape()},
        VolumeCase{"left_handed_cylinder", left_handed_cylinder()},
        VolumeCase{"plate_with_holes", fixtures::with_round_holes(fixtures::rectangular_plate(120, 80, 3), 3,
                                                                  {{20, 20, 3}, {60, 40, 20}})},
        VolumeCase{"bent_part_far_away", far_away(fixtures::make_bent_profile(fixtures::hat_profile()))},
        VolumeCase{"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(3, 4, 5), 6).Shape()},
        VolumeCase{"cone", BRepPrimAPI_MakeCone(5, 2, 8).Shape()},
        VolumeCase{"torus", BRepPrimAPI_MakeTorus(12, 3).Shape()}, VolumeCase{"hollow_box", hollow_box()},
        VolumeCase{"reversed_box", BRepPrimAPI_MakeBox(10, 20, 30).Shape().Reversed()}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

TEST(EnclosedVolumeTest, OpenShellsBoundNoVolume) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
  const TopoDS_Shape open_box = fixtures::open_shell_of(box);
  // Exactly zero: an open shell must contribute nothing at all, not merely a small amount.
  EXPECT_EQ(enclosed_volume_of(open_box), 0.0);

  // Beside a closed shell, an open one adds nothing.
  const TopoDS_Shape solid_and_open_shell = fixtures::compound_of({far_away(box), open_box});
  // 10*20*30 = 6000 from the moved box alone, so the open shell adds nothing.
  EXPECT_NEAR(enclosed_volume_of(solid_and_open_shell), 6000.0, 1e-6);
}

}  // namespace
}  // namespace plivorant::unfold
