#include "plivorant/unfold/detail/flat_plate.hpp"

#include <stdexcept>

#include "plivorant/unfold/detail/cut_outline.hpp"
#include "plivorant/unfold/detail/dxf_writer.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {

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
  std::vector<Patch> patches{
      make_plane_patch(second_larger ? second : first, second_larger ? first : second, 1, pair->distance)};
  patches.front().placed = true;
  // Countersinks on both sides leave no side that shows every hole at its through size.
  patches.front().reference_face = with_holes_at_through_size(patches.front().reference_face, faces);

  const std::vector<Segment2D> cut = open_cut_segments(patches);
  if (cut.empty()) {
    throw std::runtime_error(
        "STEP exact flattening failed: no supported cut geometry was detected after extracting the flat "
        "component.");
  }

  FlatPattern pattern;
  pattern.dxf = build_dxf(cut, {});
  pattern.thickness = pair->distance;
  return pattern;
}

}  // namespace plivorant::unfold
