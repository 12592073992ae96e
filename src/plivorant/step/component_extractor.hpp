#pragma once

#include <filesystem>
#include <string>

#include "plivorant/step/model.hpp"

namespace plivorant::step {

// Reads a STEP file, or a STEP payload, into the model and the shapes of its components.
class ComponentExtractor {
 public:
  ExtractionResult extract_file(const std::filesystem::path& path) const;
  ExtractionResult extract_bytes(const std::string& source_name, const std::string& payload) const;
};

}  // namespace plivorant::step
