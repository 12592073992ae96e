#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "fixtures/plate_fixtures.hpp"
#include "fixtures/sheet_feature_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/countersinks.hpp"

namespace plivorant::unfold {
namespace {

constexpr double kPi = std::numbers::pi;

struct ThroughSizeCase {
  std::string name;
  TopoDS_Shape plate;
  // Of the plate's side on z = 0 and on z = 2, whether a countersink widens a hole there.
  bool bottom_countersunk;
  bool top_countersunk;
};

// Both sides of plates 2 thick with holes of radius 2, countersunk to 3.5 on one side or another:
// each side holds every hole as arcs of radius 2 in its own plane, turned as a hole turns (so the
// face's area is the plate's less the through holes); a side without countersinks is the face
// itself.
TEST(WithHolesAtThroughSizeTest, CutsCountersunkHolesAtTheFarEndOfTheirCone) {
  const std::vector<ThroughSizeCase> cases = {
      {"countersinks_on_both_sides", fixtures::plate_with_countersinks_on_both_sides(), true, true},
      {"countersinks_on_top",
       fixtures::with_countersunk_holes(fixtures::rectangular_plate(80, 40, 2), 2, {{25, 20, 2}, {55, 20, 2}},
                                        3.5, true),
       false, true},
  };
  for (const ThroughSizeCase& c : cases) {
    const std::vector<FaceRecord> faces = build_face_records(c.plate);
    int sides = 0;
    for (const FaceRecord& face : faces) {
      const double z = face.centroid.Z();
      if (face.kind != static_cast<int>(GeomAbs_Plane) || face.area < 1000.0) {
        continue;
      }
      SCOPED_TRACE(c.name + (z > 1.0 ? " top" : " bottom"));
      ++sides;
      const TopoDS_Face through = with_holes_at_through_size(face.face, faces);
      EXPECT_EQ(!through.IsEqual(face.face), z > 1.0 ? c.top_countersunk : c.bottom_countersunk);
      EXPECT_EQ(through.Orientation(), face.face.Orientation());
      GProp_GProps properties;
      BRepGProp::SurfaceProperties(through, properties);
      EXPECT_NEAR(properties.Mass(), 80.0 * 40.0 - 2.0 * kPi * 4.0, 1e-6);
      int arcs = 0;
      for (TopExp_Explorer edges(through, TopAbs_EDGE); edges.More(); edges.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edges.Current()));
        if (curve.GetType() == GeomAbs_Circle) {
          ++arcs;
          EXPECT_NEAR(curve.Circle().Radius(), 2.0, 1e-9);
          EXPECT_NEAR(curve.Circle().Location().Z(), z, 1e-9);
        }
      }
      EXPECT_GE(arcs, 2);
    }
    EXPECT_EQ(sides, 2) << c.name;
  }
}

}  // namespace
}  // namespace plivorant::unfold
