#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFDoc_MaterialTool.hxx>

#include "plivorant/step/detail/assembly_limits.hpp"
#include "plivorant/step/model.hpp"

namespace plivorant::step {

struct ExtractionContext {
  std::uint64_t next_node_index = 1;
  std::uint64_t next_component_index = 1;
  std::vector<SourceComponent> components;
  std::optional<MaterialInfo> default_material;
};

// The reading road shared by the path and the payload entries.
ExtractionResult read_step_document(const std::string& source_name, const std::string& path);

// OpenCASCADE catches its own failures inside the transfer of each entity, but not in what comes
// after it (names, materials, the document); they are no standard exceptions, and leave the read
// as a file that could not be read.
ExtractionResult refusing_opencascade_failures(const std::function<ExtractionResult()>& read);

// The model of a document already transferred, one root per free shape; the components are
// empty when the document yields none, which sends the caller to the single-shape fallback.
ExtractionResult build_document_model(const Handle(TDocStd_Document) & document,
                                      const std::string& source_name);

std::vector<std::pair<TopoDS_Shape, ShapeKind>> classify_shape(const TopoDS_Shape& shape);

ExtractionResult build_single_shape_model(const std::string& source_name, const TopoDS_Shape& shape);

}  // namespace plivorant::step
