#pragma once

#include <filesystem>
#include <string>

#include "plivorant/step/model.hpp"

namespace plivorant::step {

// Reads a STEP file, or a STEP payload, into its model alone.
class StepReader {
 public:
  StepModel read_file(const std::filesystem::path& path) const;
  StepModel read_bytes(const std::string& source_name, const std::string& payload) const;
};

}  // namespace plivorant::step
