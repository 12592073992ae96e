#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/step/model.hpp"

namespace plivorant::unfold {

struct UnfoldWarning {
  std::string code;
  std::string message;
};

struct UnfoldedComponent {
  std::string component_id;
  std::string source_name;
  std::string component_name;
  std::string assembly_path;
  std::string owning_node_id;
  step::ShapeKind shape_kind = step::ShapeKind::SHAPE;
  std::string generated_dxf_file_name;
  std::string generated_dxf;
  std::optional<double> thickness;
  std::vector<step::BendInfo> bends;
  std::optional<step::MaterialInfo> material;
  bool has_bends = false;
  std::vector<UnfoldWarning> warnings;
};

// Turns every part component into a sheet-metal flat pattern.
class SheetMetalUnfolder {
 public:
  std::vector<UnfoldedComponent> unfold(const std::string& source_name,
                                        const std::vector<step::SourceComponent>& components) const;
};

}  // namespace plivorant::unfold
