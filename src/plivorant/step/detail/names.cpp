#include "plivorant/step/detail/names.hpp"

#include <cctype>
#include <map>
#include <set>

#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDF_Attribute.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_TreeNode.hxx>
#include <XCAFDoc.hxx>

namespace plivorant::step {

namespace {

constexpr char kEmptyIdentifier[] = "component";
constexpr char kWhitespace[] = " \t\n\r";

bool is_file_safe(char byte) {
  // isalnum is undefined for negative values other than EOF, so it gets the unsigned byte.
  return std::isalnum(static_cast<unsigned char>(byte)) != 0 || byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

std::string sanitize_identifier(const std::string& text) {
  std::string result = text;
  for (char& byte : result) {
    if (!is_file_safe(byte)) {
      byte = '_';
    }
  }
  while (!result.empty() && result.back() == '_') {
    result.pop_back();
  }
  return result.empty() ? std::string(kEmptyIdentifier) : result;
}

std::string sanitize_file_stem(const std::string& name) {
  std::string stem = name;
  if (const auto separator = stem.find_last_of("/\\"); separator != std::string::npos) {
    stem.erase(0, separator + 1);
  }
  if (const auto dot = stem.rfind('.'); dot != std::string::npos) {
    stem.erase(dot);
  }
  return sanitize_identifier(stem);
}

void assign_component_names(std::vector<SourceComponent>& components) {
  std::map<std::string, int> base_counts;
  std::set<std::string> taken;
  for (auto& component : components) {
    const std::string base = sanitize_identifier(component.source_name);
    int& count = base_counts[base];
    // A base may equal a name given before ("x", "x", "x_2"): the count goes on until the name is
    // free, so that no two components, and no two DXF files, share a name.
    std::string name;
    do {
      ++count;
      name = count == 1 ? base : base + "_" + std::to_string(count);
    } while (!taken.insert(name).second);
    component.component_name = std::move(name);
  }
}

std::string trim_whitespace(const std::string& text) {
  const auto first = text.find_first_not_of(kWhitespace);
  if (first == std::string::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(kWhitespace);
  return text.substr(first, last - first + 1);
}

std::string label_name(const TDF_Label& label) {
  Handle(TDF_Attribute) attribute;
  if (!label.FindAttribute(TDataStd_Name::GetID(), attribute)) {
    return {};
  }
  const Handle(TDataStd_Name) name = Handle(TDataStd_Name)::DownCast(attribute);
  if (name.IsNull()) {
    return {};
  }
  const TCollection_ExtendedString& text = name->Get();
  std::string result;
  result.reserve(static_cast<std::size_t>(text.Length()));
  // One byte per UTF-16 unit: each half of a surrogate pair becomes its own '_'.
  for (Standard_Integer index = 1; index <= text.Length(); ++index) {
    const Standard_ExtCharacter unit = text.Value(index);
    result.push_back(unit >= 32 && unit <= 126 ? static_cast<char>(unit) : '_');
  }
  return trim_whitespace(result);
}

std::string label_entry_string(const TDF_Label& label) {
  TCollection_AsciiString entry;
  TDF_Tool::Entry(label, entry);
  if (entry.Length() == 0) {
    return {};
  }
  return std::string(entry.ToCString());
}

std::string hascii_to_string(const Handle(TCollection_HAsciiString) & text) {
  if (text.IsNull()) {
    return {};
  }
  return trim_whitespace(std::string(text->ToCString()));
}

std::optional<MaterialInfo> material_from_label(const Handle(XCAFDoc_MaterialTool) & tool,
                                                const TDF_Label& material_label) {
  if (tool.IsNull() || material_label.IsNull()) {
    return std::nullopt;
  }
  Handle(TCollection_HAsciiString) name;
  Handle(TCollection_HAsciiString) description;
  Handle(TCollection_HAsciiString) density_name;
  Handle(TCollection_HAsciiString) density_value_type;
  Standard_Real density = 0.0;
  if (!tool->GetMaterial(material_label, name, description, density, density_name, density_value_type)) {
    return std::nullopt;
  }
  MaterialInfo material;
  material.name = hascii_to_string(name);
  material.description = hascii_to_string(description);
  material.density_name = hascii_to_string(density_name);
  material.density_value_type = hascii_to_string(density_value_type);
  // The comparison is false for NaN, which therefore leaves the density empty.
  if (density > 0.0) {
    material.density = density;
  }
  if (material.name.empty() && material.description.empty() && !material.density) {
    return std::nullopt;
  }
  return material;
}

std::optional<MaterialInfo> material_for_shape_label(const Handle(XCAFDoc_MaterialTool) & tool,
                                                     const TDF_Label& shape_label) {
  if (tool.IsNull() || shape_label.IsNull()) {
    return std::nullopt;
  }
  Handle(TDF_Attribute) attribute;
  if (shape_label.FindAttribute(XCAFDoc::MaterialRefGUID(), attribute)) {
    const Handle(TDataStd_TreeNode) node = Handle(TDataStd_TreeNode)::DownCast(attribute);
    if (!node.IsNull() && node->HasFather()) {
      const Handle(TDataStd_TreeNode) father = node->Father();
      if (!father.IsNull()) {
        if (auto material = material_from_label(tool, father->Label())) {
          return material;
        }
      }
    }
  }
  const Standard_Real density = XCAFDoc_MaterialTool::GetDensityForShape(shape_label);
  if (density > 0.0) {
    MaterialInfo material;
    material.density = density;
    return material;
  }
  return std::nullopt;
}

}  // namespace plivorant::step
