#include "plivorant/unfold/detail/split_bends.hpp"

#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>

#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

// Pieces of one face share its surface to the digits the file writes, far below any sheet's size.
constexpr double kSameSurfaceTolerance = 1e-6;

bool same_cylinder(const TopoDS_Face& first, const TopoDS_Face& second) {
  const gp_Cylinder a = BRepAdaptor_Surface(first).Cylinder();
  const gp_Cylinder b = BRepAdaptor_Surface(second).Cylinder();
  return 1.0 - std::abs(a.Axis().Direction().Dot(b.Axis().Direction())) <= kSameSurfaceTolerance &&
         axis_distance(a.Axis(), b.Axis()) <= kSameSurfaceTolerance &&
         std::abs(a.Radius() - b.Radius()) <= kSameSurfaceTolerance;
}

// The edges that the two faces share.
std::vector<TopoDS_Shape> shared_edges(const TopoDS_Face& first, const TopoDS_Face& second) {
  TopTools_IndexedMapOfShape first_edges;
  TopTools_IndexedMapOfShape second_edges;
  TopExp::MapShapes(first, TopAbs_EDGE, first_edges);
  TopExp::MapShapes(second, TopAbs_EDGE, second_edges);
  std::vector<TopoDS_Shape> shared;
  for (int k = 1; k <= first_edges.Extent(); ++k) {
    if (second_edges.Contains(first_edges(k))) {
      shared.push_back(first_edges(k));
    }
  }
  return shared;
}

}  // namespace

std::optional<TopoDS_Shape> join_split_bends(const TopoDS_Shape& shape, const std::vector<Patch>& patches) {
  TopTools_MapOfShape joints;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const Patch& first = patches[i];
    if (first.kind != PatchKind::CYLINDER) {
      continue;
    }
    for (std::size_t j = i + 1; j < patches.size(); ++j) {
      const Patch& second = patches[j];
      if (second.kind != PatchKind::CYLINDER ||
          std::abs(first.unroll_radius - second.unroll_radius) > kSameSurfaceTolerance ||
          !same_cylinder(first.face_a_shape, second.face_a_shape) ||
          !same_cylinder(first.face_b_shape, second.face_b_shape)) {
        continue;
      }
      const std::vector<TopoDS_Shape> outside = shared_edges(first.face_a_shape, second.face_a_shape);
      const std::vector<TopoDS_Shape> inside = shared_edges(first.face_b_shape, second.face_b_shape);
      if (outside.empty() || inside.empty()) {
        continue;
      }
      for (const std::vector<TopoDS_Shape>* edges : {&outside, &inside}) {
        for (const TopoDS_Shape& edge : *edges) {
          joints.Add(edge);
        }
      }
    }
  }
  if (joints.IsEmpty()) {
    return std::nullopt;
  }
  // Only faces across a joint may merge: every other edge is kept, so no other face changes.
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopTools_MapOfShape kept;
  for (int k = 1; k <= edges.Extent(); ++k) {
    if (!joints.Contains(edges(k))) {
      kept.Add(edges(k));
    }
  }
  ShapeUpgrade_UnifySameDomain unify(shape, false, true, false);
  unify.KeepShapes(kept);
  unify.Build();
  return unify.Shape();
}

}  // namespace plivorant::unfold
