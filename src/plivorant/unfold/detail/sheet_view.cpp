#include "plivorant/unfold/detail/sheet_view.hpp"

#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

// Subtracted from zero rather than negated, so that no coordinate comes out as -0.
double opposite(double value) { return 0.0 - value; }

bool shows_down_side(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  const Patch* root = sheet_side_root(patches);
  if (root == nullptr || !root->placed) {
    return false;
  }
  // A mirroring placement lays the root's frame in the sheet face down.
  const Transform2D& placement = root->transform;
  const double handedness = placement.a00 * placement.a11 - placement.a01 * placement.a10;
  const gp_Vec viewer = gp_Vec(root->frame_x).Crossed(gp_Vec(root->frame_y)) * handedness;
  return viewer.Dot(gp_Vec(outward_normal(faces.at(root->face_a - 1)))) < 0.0;
}

}  // namespace

const Patch* sheet_side_root(const std::vector<Patch>& patches) {
  const Patch* root = nullptr;
  for (const Patch& patch : patches) {
    if (patch.kind == PatchKind::PLANE && (root == nullptr || patch.area > root->area)) {
      root = &patch;
    }
  }
  return root;
}

void show_up_side(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  if (!shows_down_side(patches, faces)) {
    return;
  }
  // Each placement followed by the reflection across the sheet's x axis.
  for (Patch& patch : patches) {
    patch.transform.a10 = opposite(patch.transform.a10);
    patch.transform.a11 = opposite(patch.transform.a11);
    patch.transform.ty = opposite(patch.transform.ty);
  }
}

}  // namespace plivorant::unfold
