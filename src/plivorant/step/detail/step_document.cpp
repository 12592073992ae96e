#include "plivorant/step/detail/step_document.hpp"

#include <Message_ProgressRange.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>

#include "plivorant/core/error.hpp"
#include "plivorant/step/detail/names.hpp"
#include "plivorant/step/detail/sound_model_reading.hpp"

namespace plivorant::step {

namespace {

using core::ErrorCode;
using core::PlivorantError;

using CycleSet = std::set<std::string>;
using Path = std::vector<std::string>;

constexpr char kXcafFormat[] = "MDTV-XCAF";
constexpr char kNodePrefix[] = "node_";
constexpr char kComponentPrefix[] = "cmp_";
constexpr char kReadFailed[] = "STEP parse failed: the STEP file could not be read.";
constexpr char kNoGeometry[] = "STEP parse failed: the STEP file did not contain transferable geometry.";

// Closes the request's document so that the process-wide application does not keep it.
class DocumentScope {
 public:
  DocumentScope();
  ~DocumentScope();
  DocumentScope(const DocumentScope&) = delete;
  DocumentScope& operator=(const DocumentScope&) = delete;

  const Handle(TDocStd_Document) & document() const { return document_; }

 private:
  Handle(XCAFApp_Application) application_;
  Handle(TDocStd_Document) document_;
};

AssemblyNode build_assembly_node(const Handle(XCAFDoc_MaterialTool) & tool, const TDF_Label& label,
                                 const std::string& parent_name, const Path& parent_path,
                                 CycleSet& cycle_keys, std::uint64_t depth, ExtractionContext& context);
std::vector<std::string> collect_leaf_components(const Handle(XCAFDoc_MaterialTool) & tool,
                                                 const TDF_Label& label, const TDF_Label& referred_label,
                                                 const std::string& name, const Path& path,
                                                 const std::string& node_id, bool& has_shape,
                                                 ExtractionContext& context);
std::string make_source_component(const TopoDS_Shape& part, ShapeKind kind, const std::string& name,
                                  const Path& path, const std::string& node_id,
                                  const std::optional<MaterialInfo>& material, ExtractionContext& context);
std::optional<MaterialInfo> sole_document_material(const Handle(XCAFDoc_MaterialTool) & tool);
ExtractionResult read_single_shape(const std::string& source_name, const std::string& path);
ExtractionResult finish_model(std::string file_name, std::vector<AssemblyNode> roots,
                              ExtractionContext& context);
std::string join_path(const Path& path);

}  // namespace

ExtractionResult read_step_document(const std::string& source_name, const std::string& path) {
  const DocumentScope scope;
  STEPCAFControl_Reader reader;
  reader.SetColorMode(false);
  reader.SetLayerMode(false);
  reader.SetNameMode(true);
  reader.SetPropsMode(false);
  reader.SetMatMode(true);
  // Dimensions, tolerances and views give nothing the model holds; reading them walks every such
  // record of the file, used or not, and crashes on broken ones.
  reader.SetGDTMode(false);
  reader.SetViewMode(false);
  if (!read_sound_model(reader.ChangeReader(), path)) {
    throw PlivorantError(ErrorCode::STEP_READ_FAILED, kReadFailed);
  }
  check_assembly_limits(reader.ChangeReader().WS()->Model());
  return refusing_opencascade_failures([&] {
    Handle(TDocStd_Document) document = scope.document();
    if (!reader.Transfer(document, Message_ProgressRange())) {
      throw PlivorantError(ErrorCode::STEP_READ_FAILED, kNoGeometry);
    }
    ExtractionResult result = build_document_model(document, source_name);
    if (result.source_components.empty()) {
      return read_single_shape(source_name, path);
    }
    return result;
  });
}

ExtractionResult refusing_opencascade_failures(const std::function<ExtractionResult()>& read) {
  try {
    return read();
  } catch (const Standard_Failure&) {
    throw PlivorantError(ErrorCode::STEP_READ_FAILED, kReadFailed);
  }
}

ExtractionResult build_document_model(const Handle(TDocStd_Document) & document,
                                      const std::string& source_name) {
  const Handle(XCAFDoc_ShapeTool) shape_tool = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_MaterialTool) material_tool = XCAFDoc_DocumentTool::MaterialTool(document->Main());
  TDF_LabelSequence free_shapes;
  shape_tool->GetFreeShapes(free_shapes);

  ExtractionContext context;
  context.default_material = sole_document_material(material_tool);
  const std::string stem = sanitize_file_stem(source_name);
  CycleSet cycle_keys;
  std::vector<AssemblyNode> roots;
  for (const TDF_Label& label : free_shapes) {
    roots.push_back(build_assembly_node(material_tool, label, stem, {}, cycle_keys, 0, context));
  }
  return finish_model(source_name, std::move(roots), context);
}

std::vector<std::pair<TopoDS_Shape, ShapeKind>> classify_shape(const TopoDS_Shape& shape) {
  std::vector<std::pair<TopoDS_Shape, ShapeKind>> parts;
  if (shape.IsNull()) {
    return parts;
  }
  for (TopExp_Explorer explorer(shape, TopAbs_SOLID); explorer.More(); explorer.Next()) {
    parts.emplace_back(explorer.Current(), ShapeKind::SOLID);
  }
  if (parts.empty()) {
    for (TopExp_Explorer explorer(shape, TopAbs_SHELL); explorer.More(); explorer.Next()) {
      parts.emplace_back(explorer.Current(), ShapeKind::SHELL);
    }
  }
  if (parts.empty()) {
    parts.emplace_back(shape, ShapeKind::SHAPE);
  }
  return parts;
}

ExtractionResult build_single_shape_model(const std::string& source_name, const TopoDS_Shape& shape) {
  ExtractionContext context;
  const std::string stem = sanitize_file_stem(source_name);
  AssemblyNode root;
  root.node_id = kNodePrefix + std::to_string(context.next_node_index++);
  root.name = stem;
  root.is_assembly = true;
  root.has_shape = !shape.IsNull();
  const Path path{stem};
  const auto parts = classify_shape(shape);
  for (std::size_t k = 1; k <= parts.size(); ++k) {
    const auto& [part, kind] = parts[k - 1];
    AssemblyNode child;
    child.node_id = kNodePrefix + std::to_string(context.next_node_index++);
    child.name = parts.size() == 1 ? stem : stem + "_" + std::to_string(k);
    child.has_shape = true;
    child.component_ids.push_back(
        make_source_component(part, kind, stem, path, child.node_id, std::nullopt, context));
    root.children.push_back(std::move(child));
  }
  std::vector<AssemblyNode> roots;
  roots.push_back(std::move(root));
  return finish_model(source_name, std::move(roots), context);
}

namespace {

DocumentScope::DocumentScope() : application_(XCAFApp_Application::GetApplication()) {
  application_->NewDocument(kXcafFormat, document_);
}

DocumentScope::~DocumentScope() {
  try {
    application_->Close(document_);
  } catch (const Standard_Failure&) {
    // A document that cannot be closed only stays in the application's session.
  }
}

AssemblyNode build_assembly_node(const Handle(XCAFDoc_MaterialTool) & tool, const TDF_Label& label,
                                 const std::string& parent_name, const Path& parent_path,
                                 CycleSet& cycle_keys, std::uint64_t depth, ExtractionContext& context) {
  // The depth test comes first so that a deep chain reports depth, not size.
  if (depth >= kMaxAssemblyDepth) {
    core::throw_unsupported_topology(kDepthExceeded);
  }
  if (context.next_node_index > kMaxAssemblyNodes) {
    core::throw_unsupported_topology(kNodesExceeded);
  }
  std::string name = label_name(label);
  if (name.empty()) {
    name = parent_name;
  }
  TDF_Label referred_label = label;
  bool is_reference = false;
  TDF_Label target;
  if (XCAFDoc_ShapeTool::IsReference(label) && XCAFDoc_ShapeTool::GetReferredShape(label, target) &&
      !target.IsNull()) {
    referred_label = target;
    is_reference = true;
  }

  AssemblyNode node;
  node.node_id = kNodePrefix + std::to_string(context.next_node_index++);
  node.label_entry = label_entry_string(label);
  node.name = name;
  node.is_reference = is_reference;

  std::string cycle_key = label_entry_string(referred_label);
  if (!cycle_keys.insert(cycle_key).second) {
    core::throw_unsupported_topology(kRecursion);
  }
  Path path = parent_path;
  path.push_back(name);

  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(label, components, false);
  if (components.IsEmpty() && referred_label != label) {
    XCAFDoc_ShapeTool::GetComponents(referred_label, components, false);
  }
  node.is_assembly = !components.IsEmpty();
  if (node.is_assembly) {
    for (const TDF_Label& component : components) {
      node.children.push_back(
          build_assembly_node(tool, component, name, path, cycle_keys, depth + 1, context));
    }
  } else {
    node.component_ids = collect_leaf_components(tool, label, referred_label, name, path, node.node_id,
                                                 node.has_shape, context);
  }
  cycle_keys.erase(cycle_key);
  return node;
}

std::vector<std::string> collect_leaf_components(const Handle(XCAFDoc_MaterialTool) & tool,
                                                 const TDF_Label& label, const TDF_Label& referred_label,
                                                 const std::string& name, const Path& path,
                                                 const std::string& node_id, bool& has_shape,
                                                 ExtractionContext& context) {
  TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
  if (shape.IsNull()) {
    shape = XCAFDoc_ShapeTool::GetShape(referred_label);
  }
  has_shape = !shape.IsNull();
  std::optional<MaterialInfo> material = material_for_shape_label(tool, label);
  if (!material && referred_label != label) {
    material = material_for_shape_label(tool, referred_label);
  }
  if (!material) {
    material = context.default_material;
  }
  std::vector<std::string> component_ids;
  for (const auto& [part, kind] : classify_shape(shape)) {
    component_ids.push_back(make_source_component(part, kind, name, path, node_id, material, context));
  }
  return component_ids;
}

std::string make_source_component(const TopoDS_Shape& part, ShapeKind kind, const std::string& name,
                                  const Path& path, const std::string& node_id,
                                  const std::optional<MaterialInfo>& material, ExtractionContext& context) {
  SourceComponent component;
  component.component_id = kComponentPrefix + std::to_string(context.next_component_index++);
  component.source_name = name;
  component.component_name = name;
  component.assembly_path = join_path(path);
  component.owning_node_id = node_id;
  component.shape_kind = kind;
  component.material = material;
  component.shape = part;
  context.components.push_back(std::move(component));
  return context.components.back().component_id;
}

// A material counts as the document's default only when it is the only one.
std::optional<MaterialInfo> sole_document_material(const Handle(XCAFDoc_MaterialTool) & tool) {
  if (tool.IsNull()) {
    return std::nullopt;
  }
  TDF_LabelSequence material_labels;
  tool->GetMaterialLabels(material_labels);
  std::vector<MaterialInfo> materials;
  for (const TDF_Label& material_label : material_labels) {
    if (auto material = material_from_label(tool, material_label)) {
      materials.push_back(std::move(*material));
    }
  }
  if (materials.size() != 1) {
    return std::nullopt;
  }
  return std::move(materials.front());
}

ExtractionResult read_single_shape(const std::string& source_name, const std::string& path) {
  STEPControl_Reader reader;
  if (!read_sound_model(reader, path)) {
    throw PlivorantError(ErrorCode::STEP_READ_FAILED, kReadFailed);
  }
  if (reader.TransferRoots(Message_ProgressRange()) == 0) {
    throw PlivorantError(ErrorCode::STEP_READ_FAILED, kNoGeometry);
  }
  return build_single_shape_model(source_name, reader.OneShape());
}

ExtractionResult finish_model(std::string file_name, std::vector<AssemblyNode> roots,
                              ExtractionContext& context) {
  assign_component_names(context.components);
  ExtractionResult result;
  result.model.file_name = std::move(file_name);
  result.model.roots = std::move(roots);
  result.model.components.reserve(context.components.size());
  for (const SourceComponent& component : context.components) {
    result.model.components.push_back(static_cast<const StepComponent&>(component));
  }
  result.source_components = std::move(context.components);
  return result;
}

std::string join_path(const Path& path) {
  std::string joined;
  for (std::size_t index = 0; index < path.size(); ++index) {
    if (index > 0) {
      joined += '/';
    }
    joined += path[index];
  }
  return joined;
}

}  // namespace

}  // namespace plivorant::step
