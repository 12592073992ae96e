#include "plivorant/unfold/detail/flat_plate.hpp"

#include <cmath>
#include <stdexcept>

#include <GeomAbs_SurfaceType.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/countersinks.hpp"
#include "plivorant/unfold/detail/cut_outline.hpp"
#include "plivorant/unfold/detail/dxf_writer.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/outline_volume.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/sheet_envelope.hpp"
#include "plivorant/unfold/detail/sheet_view.hpp"
#include "plivorant/unfold/detail/slanted_sides.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

// The volume of the blank, the outline face times the thickness, less what the faces that are not
// parallel to the sheet cut away from it: countersinks, chamfers, slanted edges. By the divergence
// theorem of the field (thickness - height) along the sheet normal, that is the solid's volume plus,
// for every other face parallel to the sheet but a counterbore's floor, the slab between it and the
// far side: under a pocket floor or a step, less over the top of a boss.
double blank_volume(const FaceRecord& blank, const FaceRecord& far_side, double thickness,
                    const std::vector<FaceRecord>& faces, double signed_volume) {
  gp_Vec across(blank.plane.Axis().Direction());
  if (gp_Vec(blank.centroid, far_side.centroid).Dot(across) < 0.0) {
    across.Reverse();
  }
  // +1 where the faces' outward normals point out of the material, as the signed volume takes them.
  const double orientation = outward_normal(blank).XYZ().Dot(across.XYZ()) < 0.0 ? 1.0 : -1.0;
  double slabs = 0.0;
  for (const FaceRecord& face : faces) {
    if (&face == &blank || &face == &far_side || face.kind != static_cast<int>(GeomAbs_Plane) ||
        std::abs(face.plane.Axis().Direction().XYZ().Dot(across.XYZ())) < 0.999) {
      continue;
    }
    const double height = gp_Vec(blank.centroid, face.centroid).Dot(across);
    // A counterbore, like a countersink, is machined after the blank is cut.
    if (height > 0.0 && height < thickness && is_counterbore_floor(face, blank.plane.Axis().Direction())) {
      continue;
    }
    slabs += (thickness - height) * outward_normal(face).XYZ().Dot(across.XYZ()) * face.area;
  }
  return orientation * (signed_volume + slabs);
}

}  // namespace

std::optional<FlatPattern> unfold_flat_plate(const TopoDS_Shape& shape,
                                             const std::vector<FaceRecord>& faces) {
  const std::optional<PlatePair> pair = find_plate_pair(faces);
  if (!pair || !pair_cylinder_faces(faces, pair->distance).empty() ||
      !plate_pair_fills_shape(*pair, faces, shape)) {
    return std::nullopt;
  }

  // A countersink or chamfer shrinks one side only; the larger side is the blank to cut.
  const FaceRecord& first = faces[pair->i];
  const FaceRecord& second = faces[pair->j];
  const bool second_larger = second.area > first.area;
  const FaceRecord& blank = second_larger ? second : first;
  const FaceRecord& far_side = second_larger ? first : second;
  const double signed_volume = enclosed_volume(shape, faces);
  if (!sheet_holds_volume(blank_volume(blank, far_side, pair->distance, faces, signed_volume),
                          std::abs(signed_volume))) {
    throw std::runtime_error(kNoSurfaceGraph);
  }

  std::vector<Patch> patches{make_plane_patch(blank, far_side, 1, pair->distance)};
  if (!faces_lie_within_sheet(patches, faces)) {
    throw std::runtime_error(kNoSurfaceGraph);
  }
  patches.front().placed = true;
  // Countersinks on both sides leave no side that shows every hole at its through size.
  patches.front().reference_face = with_holes_at_through_size(patches.front().reference_face, faces);
  record_slanted_sides(patches, faces);
  show_up_side(patches, faces);

  const std::vector<Segment2D> cut = open_cut_segments(patches);
  if (cut.empty()) {
    throw std::runtime_error(
        "STEP exact flattening failed: no supported cut geometry was detected after extracting the flat "
        "component.");
  }
  if (!outline_holds_volume(cut, pair->distance, std::abs(signed_volume),
                            machined_volume(patches, faces, pair->distance))) {
    throw std::runtime_error(kOutlineMissesVolume);
  }

  FlatPattern pattern;
  pattern.dxf = build_dxf(cut, {});
  pattern.thickness = pair->distance;
  return pattern;
}

}  // namespace plivorant::unfold
