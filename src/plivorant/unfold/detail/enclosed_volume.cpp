#include "plivorant/unfold/detail/enclosed_volume.hpp"

#include <cmath>

#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

enum class ShellClosure { NONE, ALL_CLOSED, ALL_OPEN, MIXED };

ShellClosure shell_closure(const TopoDS_Shape& shape) {
  int closed = 0;
  int open = 0;
  for (TopExp_Explorer shell(shape, TopAbs_SHELL); shell.More(); shell.Next()) {
    ++(BRep_Tool::IsClosed(shell.Current()) ? closed : open);
  }
  if (closed == 0 && open == 0) {
    return ShellClosure::NONE;
  }
  if (open == 0) {
    return ShellClosure::ALL_CLOSED;
  }
  return closed == 0 ? ShellClosure::ALL_OPEN : ShellClosure::MIXED;
}

// The integral of (x - origin) . n over the face, n its outward normal: the plane's normal is
// constant, and a cylinder's radial normal gives (area / r) * (a . (c - a)_perp + r^2) with a the
// axis point and c the centroid, both relative to the origin. Other faces are integrated.
double flux_through(const FaceRecord& face, const gp_XYZ& origin) {
  const gp_XYZ centroid = face.centroid.XYZ() - origin;
  if (face.kind == static_cast<int>(GeomAbs_Plane)) {
    const gp_Ax3& frame = face.plane.Position();
    return outward_sense(face, frame) * face.area * frame.Direction().XYZ().Dot(centroid);
  }
  if (face.kind == static_cast<int>(GeomAbs_Cylinder)) {
    const gp_Ax3& frame = face.cylinder.Position();
    const double radius = face.cylinder.Radius();
    const gp_XYZ axis_point = frame.Location().XYZ() - origin;
    const gp_XYZ axis = frame.Direction().XYZ();
    const gp_XYZ offset = centroid - axis_point;
    const gp_XYZ radial = offset - axis * axis.Dot(offset);
    return outward_sense(face, frame) * face.area / radius * (axis_point.Dot(radial) + radius * radius);
  }
  // The volume of the cone from the origin over the face is a third of the integral.
  BRepGProp_Face surface(face.face);
  BRepGProp_Vinert cone;
  cone.SetLocation(gp_Pnt(origin));
  if (surface.NaturalRestriction()) {
    cone.Perform(surface);
  } else {
    BRepGProp_Domain domain(face.face);
    cone.Perform(surface, domain);
  }
  return 3.0 * cone.Mass();
}

double integrated_volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties, true, false, false);
  return properties.Mass();
}

}  // namespace

double enclosed_volume(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces) {
  switch (shell_closure(shape)) {
    case ShellClosure::NONE:
    case ShellClosure::ALL_OPEN:
      return 0.0;
    case ShellClosure::MIXED:
      return integrated_volume(shape);
    case ShellClosure::ALL_CLOSED:
      break;
  }
  if (faces.empty()) {
    return 0.0;
  }
  // Measured from a point on the part, the terms stay of the part's size.
  const gp_XYZ origin = faces.front().centroid.XYZ();
  double flux = 0.0;
  for (const FaceRecord& face : faces) {
    flux += flux_through(face, origin);
  }
  return flux / 3.0;
}

bool sheet_holds_volume(double sheet_volume, double volume) {
  return std::abs(sheet_volume - volume) <= kSheetVolumeTolerance * volume;
}

}  // namespace plivorant::unfold
