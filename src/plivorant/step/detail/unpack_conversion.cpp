#include "plivorant/step/detail/unpack_conversion.hpp"

#include <exception>

#include "plivorant/core/error.hpp"

namespace plivorant::step {

UnpackedComponent to_unpacked_component(const unfold::UnfoldedComponent& unfolded) {
  UnpackedComponent component;
  component.summary.component_id = unfolded.component_id;
  component.summary.source_name = unfolded.source_name;
  component.summary.component_name = unfolded.component_name;
  component.summary.assembly_path = unfolded.assembly_path;
  component.summary.owning_node_id = unfolded.owning_node_id;
  component.summary.shape_kind = unfolded.shape_kind;
  component.summary.material = unfolded.material;
  component.generated_dxf_file_name = unfolded.generated_dxf_file_name;
  component.generated_dxf = unfolded.generated_dxf;
  component.thickness = unfolded.thickness;
  component.bends = unfolded.bends;
  component.material = unfolded.material;
  component.has_bends = unfolded.has_bends;
  component.warnings.reserve(unfolded.warnings.size());
  for (const unfold::UnfoldWarning& warning : unfolded.warnings) {
    component.warnings.push_back(UnpackWarning{warning.code, warning.message});
  }
  return component;
}

std::vector<unfold::UnfoldedComponent> unfold_reporting_failures(
    const std::function<std::vector<unfold::UnfoldedComponent>()>& unfold) {
  try {
    return unfold();
  } catch (const core::PlivorantError&) {
    throw;
  } catch (const std::exception& error) {
    throw core::PlivorantError(core::ErrorCode::UNFOLD_FAILED, error.what());
  }
}

}  // namespace plivorant::step
