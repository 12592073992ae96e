#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <boost/geometry.hpp>

#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/slanted_sides.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

// A plate 60 x 40 x 2 on z = 0 whose top edge at x = 60 is chamfered 45 degrees to the given depth.
TopoDS_Shape plate_with_top_chamfer(double depth) {
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 2)).Shape();
  if (depth <= 0.0) {
    return plate;
  }
  BRepFilletAPI_MakeChamfer chamfer(plate);
  for (TopExp_Explorer edges(plate, TopAbs_EDGE); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
    const gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
    const gp_Pnt b = BRep_Tool::Pnt(TopExp::LastVertex(edge));
    if (a.X() == 60.0 && b.X() == 60.0 && a.Z() == 2.0 && b.Z() == 2.0) {
      chamfer.Add(depth, edge);
    }
  }
  return chamfer.Shape();
}

struct ChamferCase {
  std::string name;
  double depth;
  std::size_t slanted_sides;
  // Whether the outline runs where the square end beyond the chamfer crosses the mid surface.
  bool beyond_the_chamfer;
  double area;
};

// The top face is the reference. A chamfer cut through the mid surface outlines the plate where it
// crosses it, at x = 59.5 for a chamfer 1.5 deep. Regression: a chamfer that stops short of the mid
// surface shortened the flat by its width; the blank is cut before the chamfer, where the square
// end beyond it crosses the mid surface. A square edge leaves the outline on the top face's edge.
TEST(RecordSlantedSidesTest, TheOutlineRunsWhereTheSideCrossesTheMidSurface) {
  for (const ChamferCase& c :
       {ChamferCase{"square", 0.0, 0, false, 60.0 * 40.0}, ChamferCase{"shallow", 0.5, 1, true, 60.0 * 40.0},
        ChamferCase{"deep", 1.5, 1, false, 59.5 * 40.0}}) {
    SCOPED_TRACE(c.name);
    const TopoDS_Shape shape = plate_with_top_chamfer(c.depth);
    const std::vector<FaceRecord> faces = build_face_records(shape);
    const auto at_height = [&](double z) {
      for (const FaceRecord& face : faces) {
        if (face.kind == 0 && std::abs(face.plane.Axis().Direction().Z()) > 0.999 &&
            std::abs(face.centroid.Z() - z) < 1e-9) {
          return face;
        }
      }
      throw std::logic_error("no face at that height");
    };
    std::vector<Patch> patches{make_plane_patch(at_height(2.0), at_height(0.0), 1, 2.0)};
    record_slanted_sides(patches, faces);
    ASSERT_EQ(patches.front().slanted_sides.size(), c.slanted_sides);
    for (const SlantedSide& side : patches.front().slanted_sides) {
      const gp_Dir slanted = (side.chamfer ? *side.chamfer : side.plane).Axis().Direction();
      EXPECT_NEAR(std::abs(slanted.X()), std::sqrt(0.5), 1e-9);
      EXPECT_NEAR(std::abs(slanted.Z()), std::sqrt(0.5), 1e-9);
      EXPECT_EQ(side.chamfer.has_value(), c.beyond_the_chamfer);
      if (side.chamfer) {
        EXPECT_NEAR(std::abs(side.plane.Axis().Direction().X()), 1.0, 1e-9);
      }
    }
    const PolygonList polygons = build_patch_polygons(patches.front());
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_NEAR(std::abs(boost::geometry::area(polygons.front())), c.area, 1e-9);
  }
}

}  // namespace
}  // namespace plivorant::unfold
