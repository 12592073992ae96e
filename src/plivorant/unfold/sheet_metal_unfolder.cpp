#include "plivorant/unfold/sheet_metal_unfolder.hpp"

#include <stdexcept>

#include "plivorant/unfold/detail/bent_part.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/flat_plate.hpp"

namespace plivorant::unfold {
namespace {

UnfoldedComponent unfold_component(const step::SourceComponent& component);

}  // namespace

std::vector<UnfoldedComponent> SheetMetalUnfolder::unfold(
    const std::string& /*source_name*/, const std::vector<step::SourceComponent>& components) const {
  if (components.empty()) {
    throw std::runtime_error(
        "STEP exact flattening failed: the STEP file does not contain any unfoldable components.");
  }
  std::vector<UnfoldedComponent> unfolded;
  unfolded.reserve(components.size());
  for (const step::SourceComponent& component : components) {
    unfolded.push_back(unfold_component(component));
  }
  return unfolded;
}

namespace {

UnfoldedComponent unfold_component(const step::SourceComponent& component) {
  const std::vector<FaceRecord> faces = build_face_records(component.shape);
  const std::string stem = dxf_file_stem(component);
  std::optional<FlatPattern> pattern = unfold_flat_plate(component.shape, faces);
  if (!pattern) {
    pattern = unfold_bent_part(component.shape, faces, stem);
  }

  UnfoldedComponent unfolded{};
  unfolded.component_id = component.component_id;
  unfolded.source_name = component.source_name;
  unfolded.component_name = stem;
  unfolded.assembly_path = component.assembly_path;
  unfolded.owning_node_id = component.owning_node_id;
  unfolded.shape_kind = component.shape_kind;
  unfolded.generated_dxf_file_name = stem + ".dxf";
  unfolded.generated_dxf = std::move(pattern->dxf);
  unfolded.thickness = pattern->thickness;
  unfolded.bends = std::move(pattern->bends);
  unfolded.material = component.material;
  unfolded.has_bends = pattern->has_bends;
  return unfolded;
}

}  // namespace
}  // namespace plivorant::unfold
