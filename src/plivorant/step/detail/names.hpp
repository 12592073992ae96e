#pragma once

#include <optional>
#include <string>
#include <vector>

#include <Standard_Handle.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <XCAFDoc_MaterialTool.hxx>

#include "plivorant/step/model.hpp"

namespace plivorant::step {

// The one rule that turns any name into a file-safe name; never empty.
std::string sanitize_identifier(const std::string& text);

// The file-safe stem of a file name or path; never empty.
std::string sanitize_file_stem(const std::string& name);

// Sets component_name of every component, numbered per base name and distinct from all others.
void assign_component_names(std::vector<SourceComponent>& components);

std::string trim_whitespace(const std::string& text);

std::string label_name(const TDF_Label& label);

std::string label_entry_string(const TDF_Label& label);

std::string hascii_to_string(const Handle(TCollection_HAsciiString) & text);

std::optional<MaterialInfo> material_from_label(const Handle(XCAFDoc_MaterialTool) & tool,
                                                const TDF_Label& material_label);

std::optional<MaterialInfo> material_for_shape_label(const Handle(XCAFDoc_MaterialTool) & tool,
                                                     const TDF_Label& shape_label);

}  // namespace plivorant::step
