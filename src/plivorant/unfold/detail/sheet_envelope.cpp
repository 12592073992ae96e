#include "plivorant/unfold/detail/sheet_envelope.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <NCollection_DataMap.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>

#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

using PatchesByEdge = NCollection_DataMap<TopoDS_Shape, std::vector<std::size_t>, TopTools_ShapeMapHasher>;

// The distance of the point from the patch's mid surface, across the sheet.
double depth_in(const Patch& patch, const gp_Pnt& point) {
  if (patch.kind == PatchKind::PLANE) {
    return std::abs(
        gp_Vec(patch.mid_plane.Location(), point).Dot(gp_Vec(patch.mid_plane.Axis().Direction())));
  }
  const gp_XYZ offset = point.XYZ() - patch.mid_cylinder.Location().XYZ();
  const gp_XYZ axis = patch.mid_cylinder.Axis().Direction().XYZ();
  return std::abs((offset - axis * axis.Dot(offset)).Modulus() - patch.unroll_radius);
}

PatchesByEdge patches_by_edge(const std::vector<Patch>& patches) {
  PatchesByEdge by_edge;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    for (const TopoDS_Face& side : {patches[k].face_a_shape, patches[k].face_b_shape}) {
      for (TopExp_Explorer edges(side, TopAbs_EDGE); edges.More(); edges.Next()) {
        if (!by_edge.IsBound(edges.Current())) {
          by_edge.Bind(edges.Current(), {});
        }
        std::vector<std::size_t>& holders = by_edge.ChangeFind(edges.Current());
        if (std::ranges::find(holders, k) == holders.end()) {
          holders.push_back(k);
        }
      }
    }
  }
  return by_edge;
}

}  // namespace

bool faces_lie_within_sheet(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces) {
  if (patches.empty()) {
    return true;
  }
  const PatchesByEdge by_edge = patches_by_edge(patches);
  std::vector<std::size_t> every(patches.size());
  for (std::size_t k = 0; k < patches.size(); ++k) {
    every[k] = k;
  }
  std::vector<bool> sides(faces.size() + 1, false);
  for (const Patch& patch : patches) {
    for (const int index : {patch.face_a, patch.face_b}) {
      if (index > 0 && static_cast<std::size_t>(index) <= faces.size()) {
        sides[index] = true;
      }
    }
  }
  for (const FaceRecord& face : faces) {
    // The sides lie within by the pairing; how far their distance misses the thickness is the
    // volume comparison's to judge.
    if (face.index > 0 && static_cast<std::size_t>(face.index) < sides.size() && sides[face.index]) {
      continue;
    }
    std::vector<std::size_t> near;
    for (TopExp_Explorer edges(face.face, TopAbs_EDGE); edges.More(); edges.Next()) {
      if (const std::vector<std::size_t>* holders = by_edge.Seek(edges.Current())) {
        for (const std::size_t k : *holders) {
          if (std::ranges::find(near, k) == near.end()) {
            near.push_back(k);
          }
        }
      }
    }
    const std::vector<std::size_t>& candidates = near.empty() ? every : near;
    for (TopExp_Explorer edges(face.face, TopAbs_EDGE); edges.More(); edges.Next()) {
      for (const gp_Pnt& point : sample_edge_points(TopoDS::Edge(edges.Current()))) {
        const bool inside = std::ranges::any_of(candidates, [&](std::size_t k) {
          const Patch& patch = patches[k];
          return depth_in(patch, point) <= patch.thickness * (0.5 + kEnvelopeTolerance);
        });
        if (!inside) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace plivorant::unfold
