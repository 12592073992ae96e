#include "plivorant/step/step_reader.hpp"

#include "plivorant/step/component_extractor.hpp"

namespace plivorant::step {

namespace {

// Keeps the model and lets the shapes go with the rest of the result.
StepModel take_model(ExtractionResult result) {
  StepModel model;
  model.file_name = std::move(result.model.file_name);
  model.roots = std::move(result.model.roots);
  model.components = std::move(result.model.components);
  return model;
}

}  // namespace

StepModel StepReader::read_file(const std::filesystem::path& path) const {
  return take_model(ComponentExtractor{}.extract_file(path));
}

StepModel StepReader::read_bytes(const std::string& source_name, const std::string& payload) const {
  return take_model(ComponentExtractor{}.extract_bytes(source_name, payload));
}

}  // namespace plivorant::step
