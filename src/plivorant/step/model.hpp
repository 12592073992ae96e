#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

namespace plivorant::step {

enum class ShapeKind : std::int32_t {
  SOLID = 0,
  SHELL = 1,
  SHAPE = 2,
};

struct MaterialInfo {
  std::string name;
  std::string description;
  std::optional<double> density;
  std::string density_name;
  std::string density_value_type;
};

struct StepComponent {
  std::string component_id;
  std::string source_name;
  std::string component_name;
  std::string assembly_path;
  std::string owning_node_id;
  ShapeKind shape_kind = ShapeKind::SHAPE;
  std::optional<MaterialInfo> material;
};

// A component together with its shape, as the unfolder receives it.
struct SourceComponent : StepComponent {
  TopoDS_Shape shape;
};

struct AssemblyNode {
  std::string node_id;
  std::string label_entry;
  std::string name;
  bool is_reference = false;
  bool is_assembly = false;
  bool has_shape = false;
  std::vector<std::string> component_ids;
  std::vector<AssemblyNode> children;
};

struct StepModel {
  std::string file_name;
  std::vector<AssemblyNode> roots;
  std::vector<StepComponent> components;
};

struct ExtractionResult {
  StepModel model;
  std::vector<SourceComponent> source_components;
};

}  // namespace plivorant::step
