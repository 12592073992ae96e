#include "plivorant/unfold/sheet_metal_unfolder.hpp"

#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include <BRepBuilderAPI_Transform.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_TShape.hxx>
#include <gp_Trsf.hxx>

#include "plivorant/unfold/detail/bent_part.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/debug_dump.hpp"
#include "plivorant/unfold/detail/flat_plate.hpp"

namespace plivorant::unfold {
namespace {

// Parts placed more than once share one shape definition, and so one flat pattern.
using PatternKey = std::pair<const TopoDS_TShape*, TopAbs_Orientation>;

constexpr char kGeometryFailure[] =
    "STEP exact flattening failed: the geometry of the component could not be evaluated.";

bool is_rigid_motion(const TopLoc_Location& placement);
TopoDS_Shape placed_part(const TopoDS_Shape& shape);
FlatPattern unfold_part(const TopoDS_Shape& part, const std::string& stem);
UnfoldedComponent make_unfolded_component(const step::SourceComponent& component, const std::string& stem,
                                          FlatPattern pattern);

}  // namespace

std::vector<UnfoldedComponent> SheetMetalUnfolder::unfold(
    const std::string& /*source_name*/, const std::vector<step::SourceComponent>& components) const {
  if (components.empty()) {
    throw std::runtime_error(
        "STEP exact flattening failed: the STEP file does not contain any unfoldable components.");
  }
  std::vector<UnfoldedComponent> unfolded;
  unfolded.reserve(components.size());
  std::map<PatternKey, FlatPattern> patterns;
  for (const step::SourceComponent& component : components) {
    const std::string stem = dxf_file_stem(component);
    // The flat pattern depends on the part alone, not on where an assembly places it: in the placed
    // frame, rounding decided between equal flanges and moved the whole pattern. A mirroring or
    // scaling placement changes the part itself, so it stays.
    const bool rigid = is_rigid_motion(component.shape.Location());
    const TopoDS_Shape part = rigid ? component.shape.Located(TopLoc_Location()) : component.shape;
    // The debug dump is written while unfolding, so the component it names is unfolded afresh.
    if (!rigid || debug_dump_requested(stem)) {
      unfolded.push_back(make_unfolded_component(component, stem, unfold_part(part, stem)));
      continue;
    }
    const PatternKey key{part.TShape().get(), part.Orientation()};
    auto cached = patterns.find(key);
    if (cached == patterns.end()) {
      cached = patterns.emplace(key, unfold_part(part, stem)).first;
    }
    unfolded.push_back(make_unfolded_component(component, stem, cached->second));
  }
  return unfolded;
}

namespace {

bool is_rigid_motion(const TopLoc_Location& placement) {
  const gp_Trsf& transformation = placement.Transformation();
  return !transformation.IsNegative() &&
         std::abs(transformation.ScaleFactor() - 1.0) <= TopLoc_Location::ScalePrec();
}

// A mirroring placement turns every face's surface over but leaves its orientation, so the placed
// solid is inside out: its faces' outward sides point into the material. Its geometry is mirrored
// instead, as a new solid.
TopoDS_Shape placed_part(const TopoDS_Shape& shape) {
  const gp_Trsf& transformation = shape.Location().Transformation();
  if (!transformation.IsNegative()) {
    return shape;
  }
  return BRepBuilderAPI_Transform(shape.Located(TopLoc_Location()), transformation, true).Shape();
}

// OpenCASCADE throws its own failures, which are no standard exceptions, on geometry it cannot
// evaluate (an edge without a curve); they leave as the unfolder's sentence.
FlatPattern unfold_part(const TopoDS_Shape& part, const std::string& stem) {
  try {
    const TopoDS_Shape solid = placed_part(part);
    const std::vector<FaceRecord> faces = build_face_records(solid);
    std::optional<FlatPattern> pattern = unfold_flat_plate(solid, faces);
    if (!pattern) {
      pattern = unfold_bent_part(solid, faces, stem);
    }
    return std::move(*pattern);
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    throw std::runtime_error(kGeometryFailure);
  }
}

UnfoldedComponent make_unfolded_component(const step::SourceComponent& component, const std::string& stem,
                                          FlatPattern pattern) {
  UnfoldedComponent unfolded{};
  unfolded.component_id = component.component_id;
  unfolded.source_name = component.source_name;
  unfolded.component_name = stem;
  unfolded.assembly_path = component.assembly_path;
  unfolded.owning_node_id = component.owning_node_id;
  unfolded.shape_kind = component.shape_kind;
  unfolded.generated_dxf_file_name = stem + ".dxf";
  unfolded.generated_dxf = std::move(pattern.dxf);
  unfolded.thickness = pattern.thickness;
  unfolded.bends = std::move(pattern.bends);
  unfolded.material = component.material;
  unfolded.has_bends = pattern.has_bends;
  return unfolded;
}

}  // namespace
}  // namespace plivorant::unfold
