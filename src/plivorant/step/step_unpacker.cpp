#include "plivorant/step/step_unpacker.hpp"

#include <utility>

#include "plivorant/step/component_extractor.hpp"
#include "plivorant/step/detail/unpack_conversion.hpp"

namespace plivorant::step {

namespace {

UnpackResult assemble(StepModel model, const std::vector<unfold::UnfoldedComponent>& unfolded) {
  UnpackResult result;
  result.model = std::move(model);
  result.components.reserve(unfolded.size());
  for (const unfold::UnfoldedComponent& component : unfolded) {
    result.components.push_back(to_unpacked_component(component));
  }
  return result;
}

}  // namespace

UnpackResult StepUnpacker::unpack_file(const std::filesystem::path& path) const {
  ExtractionResult extraction = ComponentExtractor().extract_file(path);
  const std::vector<unfold::UnfoldedComponent> unfolded = unfold_reporting_failures([&] {
    return unfold::SheetMetalUnfolder().unfold(path.filename().string(), extraction.source_components);
  });
  return assemble(std::move(extraction.model), unfolded);
}

UnpackResult StepUnpacker::unpack_bytes(const std::string& source_name, const std::string& payload) const {
  ExtractionResult extraction = ComponentExtractor().extract_bytes(source_name, payload);
  const std::vector<unfold::UnfoldedComponent> unfolded = unfold_reporting_failures(
      [&] { return unfold::SheetMetalUnfolder().unfold(source_name, extraction.source_components); });
  return assemble(std::move(extraction.model), unfolded);
}

}  // namespace plivorant::step
