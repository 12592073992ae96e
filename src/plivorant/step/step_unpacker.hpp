#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/step/model.hpp"

namespace plivorant::step {

struct UnpackWarning {
  std::string code;
  std::string message;
};

struct UnpackedComponent {
  StepComponent summary;
  std::string generated_dxf_file_name;
  std::string generated_dxf;
  std::optional<double> thickness;
  std::vector<BendInfo> bends;
  std::optional<MaterialInfo> material;
  bool has_bends = false;
  std::vector<UnpackWarning> warnings;
};

struct UnpackResult {
  StepModel model;
  std::vector<UnpackedComponent> components;
};

// Reads a STEP file or payload and unfolds every component into its flat pattern.
class StepUnpacker {
 public:
  UnpackResult unpack_file(const std::filesystem::path& path) const;
  UnpackResult unpack_bytes(const std::string& source_name, const std::string& payload) const;
};

}  // namespace plivorant::step
