#include "plivorant/step/detail/sound_model_reading.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_GTool.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_ReportEntity.hxx>
#include <Standard_Failure.hxx>
#include <StepAP203_CcDesignApproval.hxx>
#include <StepAP203_CcDesignDateAndTimeAssignment.hxx>
#include <StepAP203_CcDesignPersonAndOrganizationAssignment.hxx>
#include <StepAP203_CcDesignSecurityClassification.hxx>
#include <StepAP214_AppliedDateAndTimeAssignment.hxx>
#include <StepBasic_DerivedUnit.hxx>
#include <StepBasic_DerivedUnitElement.hxx>
#include <StepBasic_DimensionalExponents.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_NamedUnit.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionRelationship.hxx>
#include <StepData_StepModel.hxx>
#include <StepFEA_FreedomsList.hxx>
#include <StepGeom_Axis1Placement.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_BSplineCurveWithKnots.hxx>
#include <StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve.hxx>
#include <StepGeom_BSplineSurfaceWithKnots.hxx>
#include <StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface.hxx>
#include <StepGeom_BezierCurveAndRationalBSplineCurve.hxx>
#include <StepGeom_BezierSurfaceAndRationalBSplineSurface.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_CartesianTransformationOperator.hxx>
#include <StepGeom_Circle.hxx>
#include <StepGeom_ConicalSurface.hxx>
#include <StepGeom_CylindricalSurface.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_Ellipse.hxx>
#include <StepGeom_HArray1OfTrimmingSelect.hxx>
#include <StepGeom_HArray2OfCartesianPoint.hxx>
#include <StepGeom_Hyperbola.hxx>
#include <StepGeom_OffsetCurve3d.hxx>
#include <StepGeom_OffsetSurface.hxx>
#include <StepGeom_Parabola.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepGeom_PointOnCurve.hxx>
#include <StepGeom_PointOnSurface.hxx>
#include <StepGeom_QuasiUniformCurveAndRationalBSplineCurve.hxx>
#include <StepGeom_QuasiUniformSurfaceAndRationalBSplineSurface.hxx>
#include <StepGeom_RationalBSplineCurve.hxx>
#include <StepGeom_RationalBSplineSurface.hxx>
#include <StepGeom_RectangularTrimmedSurface.hxx>
#include <StepGeom_ReparametrisedCompositeCurveSegment.hxx>
#include <StepGeom_SphericalSurface.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepGeom_ToroidalSurface.hxx>
#include <StepGeom_TrimmedCurve.hxx>
#include <StepGeom_UniformCurveAndRationalBSplineCurve.hxx>
#include <StepGeom_UniformSurfaceAndRationalBSplineSurface.hxx>
#include <StepGeom_Vector.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepRepr_MeasureRepresentationItem.hxx>
#include <StepRepr_ProductDefinitionShape.hxx>
#include <StepRepr_PropertyDefinitionRepresentation.hxx>
#include <StepRepr_ReprItemAndMeasureWithUnit.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_EdgeLoop.hxx>
#include <StepShape_ShapeRepresentation.hxx>
#include <StepShape_ShellBasedSurfaceModel.hxx>
#include <StepShape_TopologicalRepresentationItem.hxx>
#include <StepShape_VertexPoint.hxx>
#include <StepVisual_Invisibility.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColStd_HArray2OfReal.hxx>
#include <XSControl_WorkSession.hxx>

#include "plivorant/step/detail/external_documents.hpp"
#include "plivorant/step/detail/step_record_loading.hpp"
#include "plivorant/step/detail/step_text_scan.hpp"

namespace plivorant::step {
namespace {

// The read failures, as OpenCASCADE's reader words them, that leave a field unread.
constexpr std::array<std::string_view, 12> kUnreadFieldFails = {"Entity has illegal type",
                                                                "reference to another entity is unresolved",
                                                                "Unresolved reference",
                                                                "Count of Parameters is not",
                                                                "illegal parameter type",
                                                                "could not be read",
                                                                "not a quoted String",
                                                                "not a LIST",
                                                                "not a Real",
                                                                "not an Integer",
                                                                "not an Enumeration",
                                                                "Incorrect Enumeration Value"};

template <typename Entity>
Handle(Entity) as(const Handle(Standard_Transient) & entity) {
  return Handle(Entity)::DownCast(entity);
}

// Read failures after which OpenCASCADE keeps the entity with null or unset fields and uses them:
// a dangling "#n", a reference to an entity of the wrong type, "$" where an entity is required, a
// field of another kind than the entity takes (a number for a string, a string for a reference, "$"
// for a list), or a record whose parameters do not parse into the entity's count (a syntax error
// inside it). The corpus's real exports carry none of them.
// One such failure marks sound records: Creo writes the dimensions of a unit converted from
// another, such as a degree, as derived ("NAMED_UNIT(*)"), which OpenCASCADE reads as a missing
// entity; the transfer reads only the conversion factor and the unit it refers to.
bool has_unread_field(const Handle(Standard_Transient) & entity, const Interface_Check& check) {
  for (int k = 1; k <= check.NbFails(); ++k) {
    const std::string fail = check.CFail(k, false);
    const bool unit_dimensions =
        as<StepBasic_NamedUnit>(entity) &&
        std::string(check.CFail(k, true)).find(" (dimensions) ") != std::string::npos;
    if ((fail.find("not an Entity") != std::string::npos && !unit_dimensions) ||
        std::any_of(kUnreadFieldFails.begin(), kUnreadFieldFails.end(),
                    [&](std::string_view mark) { return fail.find(mark) != std::string::npos; })) {
      return true;
    }
  }
  return false;
}

// A row of control points given as "()" or "$" leaves its points null.
bool has_missing_control_point(const Handle(StepGeom_BSplineSurface) & surface) {
  const Handle(StepGeom_HArray2OfCartesianPoint) points = surface->ControlPointsList();
  if (points.IsNull()) {
    return true;
  }
  for (int row = points->LowerRow(); row <= points->UpperRow(); ++row) {
    for (int column = points->LowerCol(); column <= points->UpperCol(); ++column) {
      if (points->Value(row, column).IsNull()) {
        return true;
      }
    }
  }
  return false;
}

// An empty list ("()") or "$" where these entities need a list leaves it null, and OpenCASCADE
// dereferences it without a test, while it builds the graph or transfers the geometry.
bool has_missing_list(const Handle(Standard_Transient) & entity) {
  if (const auto loop = as<StepShape_EdgeLoop>(entity)) return loop->EdgeList().IsNull();
  if (const auto direction = as<StepGeom_Direction>(entity)) return direction->DirectionRatios().IsNull();
  if (const auto curve = as<StepGeom_BSplineCurveWithKnots>(entity)) {
    return curve->ControlPointsList().IsNull() || curve->KnotMultiplicities().IsNull() ||
           curve->Knots().IsNull();
  }
  if (const auto curve = as<StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve>(entity)) {
    return curve->ControlPointsList().IsNull() || curve->BSplineCurveWithKnots().IsNull() ||
           curve->RationalBSplineCurve().IsNull() || curve->KnotMultiplicities().IsNull() ||
           curve->Knots().IsNull() || curve->WeightsData().IsNull();
  }
  if (const auto surface = as<StepGeom_BSplineSurfaceWithKnots>(entity)) {
    return has_missing_control_point(surface) || surface->UMultiplicities().IsNull() ||
           surface->VMultiplicities().IsNull() || surface->UKnots().IsNull() || surface->VKnots().IsNull();
  }
  if (const auto surface = as<StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface>(entity)) {
    return has_missing_control_point(surface) || surface->BSplineSurfaceWithKnots().IsNull() ||
           surface->RationalBSplineSurface().IsNull() || surface->UMultiplicities().IsNull() ||
           surface->VMultiplicities().IsNull() || surface->UKnots().IsNull() || surface->VKnots().IsNull() ||
           surface->WeightsData().IsNull();
  }
  if (const auto curve = as<StepGeom_SurfaceCurve>(entity)) return curve->AssociatedGeometry().IsNull();
  if (const auto representation = as<StepRepr_DefinitionalRepresentation>(entity)) {
    return representation->Items().IsNull();
  }
  if (const auto unit = as<StepBasic_DerivedUnit>(entity)) return unit->Elements().IsNull();
  if (const auto assignment = as<StepAP214_AppliedDateAndTimeAssignment>(entity))
    return assignment->Items().IsNull();
  if (const auto approval = as<StepAP203_CcDesignApproval>(entity)) return approval->Items().IsNull();
  if (const auto assignment = as<StepAP203_CcDesignDateAndTimeAssignment>(entity))
    return assignment->Items().IsNull();
  if (const auto assignment = as<StepAP203_CcDesignPersonAndOrganizationAssignment>(entity)) {
    return assignment->Items().IsNull();
  }
  if (const auto classification = as<StepAP203_CcDesignSecurityClassification>(entity)) {
    return classification->Items().IsNull();
  }
  if (const auto invisibility = as<StepVisual_Invisibility>(entity))
    return invisibility->InvisibleItems().IsNull();
  if (const auto freedoms = as<StepFEA_FreedomsList>(entity)) return freedoms->Freedoms().IsNull();
  if (const auto model = as<StepShape_ShellBasedSurfaceModel>(entity)) return model->SbsmBoundary().IsNull();
  return false;
}

bool is_flat_point(const Handle(Standard_Transient) & entity) {
  const auto point = as<StepGeom_CartesianPoint>(entity);
  return point && point->NbCoordinates() < 3;
}

// A vertex or a placement on a point of fewer than three coordinates (its list left empty reads as
// two) is transferred as a null point and dereferenced.
bool has_flat_point(const Handle(Standard_Transient) & entity) {
  if (const auto vertex = as<StepShape_VertexPoint>(entity)) return is_flat_point(vertex->VertexGeometry());
  if (const auto placement = as<StepGeom_Axis2Placement3d>(entity))
    return is_flat_point(placement->Location());
  if (const auto placement = as<StepGeom_Axis1Placement>(entity)) return is_flat_point(placement->Location());
  return false;
}

// A number that did not parse to a finite value hangs the transfer (a unit's conversion factor of
// 1.E999) or shape healing (a direction ratio of 1.E999), and one below the smallest normal double,
// or equal to it, crashes shape healing (coordinates of 1.E-320): of those, only zero is usable.
bool is_unusable(double number) {
  return !std::isfinite(number) || (number != 0.0 && std::abs(number) <= std::numeric_limits<double>::min());
}

bool is_unusable_coordinate(double coordinate) {
  return is_unusable(coordinate) || std::abs(coordinate) > kMaxModelCoordinate;
}

bool is_unusable_size(double size) { return is_unusable(size) || std::abs(size) > kMaxModelSize; }

bool any_failing(const Handle(TColStd_HArray1OfReal) & numbers, bool (*test)(double)) {
  if (numbers.IsNull()) {
    return false;
  }
  for (int k = numbers->Lower(); k <= numbers->Upper(); ++k) {
    if (test(numbers->Value(k))) {
      return true;
    }
  }
  return false;
}

bool any_unusable_coordinate(const Handle(TColStd_HArray1OfReal) & coordinates) {
  return any_failing(coordinates, is_unusable_coordinate);
}

bool any_unusable(const Handle(TColStd_HArray1OfReal) & numbers) { return any_failing(numbers, is_unusable); }

bool any_unusable(const Handle(TColStd_HArray2OfReal) & numbers) {
  if (numbers.IsNull()) {
    return false;
  }
  for (int row = numbers->LowerRow(); row <= numbers->UpperRow(); ++row) {
    for (int column = numbers->LowerCol(); column <= numbers->UpperCol(); ++column) {
      if (is_unusable(numbers->Value(row, column))) {
        return true;
      }
    }
  }
  return false;
}

bool any_unusable_parameter(const Handle(StepGeom_HArray1OfTrimmingSelect) & trims) {
  if (trims.IsNull()) {
    return false;
  }
  for (int k = trims->Lower(); k <= trims->Upper(); ++k) {
    if (trims->Value(k).CartesianPoint().IsNull() &&
        is_unusable_coordinate(trims->Value(k).ParameterValue())) {
      return true;
    }
  }
  return false;
}

// A measure whose value is "$" holds no number at all.
bool has_unusable_value(const Handle(StepBasic_MeasureWithUnit) & measure) {
  return !measure.IsNull() && !measure->ValueComponentMember().IsNull() &&
         is_unusable(measure->ValueComponent());
}

bool has_unusable_knot(const Handle(StepGeom_BSplineSurfaceWithKnots) & surface) {
  return !surface.IsNull() &&
         (any_unusable_coordinate(surface->UKnots()) || any_unusable_coordinate(surface->VKnots()));
}

// A number the transfer reads that it cannot use: one that is not finite or not normal, anywhere,
// a position or parameter beyond kMaxModelCoordinate, or a size beyond kMaxModelSize.
bool has_unusable_number(const Handle(Standard_Transient) & entity) {
  if (const auto point = as<StepGeom_CartesianPoint>(entity)) {
    for (int k = 1; k <= point->NbCoordinates(); ++k) {
      if (is_unusable_coordinate(point->CoordinatesValue(k))) {
        return true;
      }
    }
    return false;
  }
  if (const auto direction = as<StepGeom_Direction>(entity))
    return any_unusable(direction->DirectionRatios());
  if (const auto circle = as<StepGeom_Circle>(entity)) return is_unusable_size(circle->Radius());
  if (const auto ellipse = as<StepGeom_Ellipse>(entity)) {
    return is_unusable_size(ellipse->SemiAxis1()) || is_unusable_size(ellipse->SemiAxis2());
  }
  if (const auto hyperbola = as<StepGeom_Hyperbola>(entity)) {
    return is_unusable_size(hyperbola->SemiAxis()) || is_unusable_size(hyperbola->SemiImagAxis());
  }
  if (const auto parabola = as<StepGeom_Parabola>(entity)) return is_unusable_size(parabola->FocalDist());
  if (const auto cylinder = as<StepGeom_CylindricalSurface>(entity))
    return is_unusable_size(cylinder->Radius());
  if (const auto cone = as<StepGeom_ConicalSurface>(entity)) {
    return is_unusable_size(cone->Radius()) || is_unusable(cone->SemiAngle());
  }
  if (const auto sphere = as<StepGeom_SphericalSurface>(entity)) return is_unusable_size(sphere->Radius());
  if (const auto torus = as<StepGeom_ToroidalSurface>(entity)) {
    return is_unusable_size(torus->MajorRadius()) || is_unusable_size(torus->MinorRadius());
  }
  if (const auto vector = as<StepGeom_Vector>(entity)) return is_unusable_size(vector->Magnitude());
  if (const auto curve = as<StepGeom_OffsetCurve3d>(entity)) return is_unusable_size(curve->Distance());
  if (const auto surface = as<StepGeom_OffsetSurface>(entity)) return is_unusable_size(surface->Distance());
  if (const auto curve = as<StepGeom_BSplineCurveWithKnots>(entity))
    return any_unusable_coordinate(curve->Knots());
  if (const auto curve = as<StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve>(entity)) {
    return (!curve->BSplineCurveWithKnots().IsNull() &&
            any_unusable_coordinate(curve->BSplineCurveWithKnots()->Knots())) ||
           any_unusable(curve->WeightsData());
  }
  if (const auto curve = as<StepGeom_RationalBSplineCurve>(entity)) return any_unusable(curve->WeightsData());
  if (const auto curve = as<StepGeom_BezierCurveAndRationalBSplineCurve>(entity)) {
    return any_unusable(curve->WeightsData());
  }
  if (const auto curve = as<StepGeom_UniformCurveAndRationalBSplineCurve>(entity)) {
    return any_unusable(curve->WeightsData());
  }
  if (const auto curve = as<StepGeom_QuasiUniformCurveAndRationalBSplineCurve>(entity)) {
    return any_unusable(curve->WeightsData());
  }
  if (const auto surface = as<StepGeom_BSplineSurfaceWithKnots>(entity)) return has_unusable_knot(surface);
  if (const auto surface = as<StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface>(entity)) {
    return has_unusable_knot(surface->BSplineSurfaceWithKnots()) || any_unusable(surface->WeightsData());
  }
  if (const auto surface = as<StepGeom_RationalBSplineSurface>(entity))
    return any_unusable(surface->WeightsData());
  if (const auto surface = as<StepGeom_BezierSurfaceAndRationalBSplineSurface>(entity)) {
    return any_unusable(surface->WeightsData());
  }
  if (const auto surface = as<StepGeom_UniformSurfaceAndRationalBSplineSurface>(entity)) {
    return any_unusable(surface->WeightsData());
  }
  if (const auto surface = as<StepGeom_QuasiUniformSurfaceAndRationalBSplineSurface>(entity)) {
    return any_unusable(surface->WeightsData());
  }
  if (const auto curve = as<StepGeom_TrimmedCurve>(entity)) {
    return any_unusable_parameter(curve->Trim1()) || any_unusable_parameter(curve->Trim2());
  }
  if (const auto surface = as<StepGeom_RectangularTrimmedSurface>(entity)) {
    return is_unusable_coordinate(surface->U1()) || is_unusable_coordinate(surface->U2()) ||
           is_unusable_coordinate(surface->V1()) || is_unusable_coordinate(surface->V2());
  }
  if (const auto segment = as<StepGeom_ReparametrisedCompositeCurveSegment>(entity)) {
    return is_unusable_coordinate(segment->ParamLength());
  }
  if (const auto point = as<StepGeom_PointOnCurve>(entity))
    return is_unusable_coordinate(point->PointParameter());
  if (const auto point = as<StepGeom_PointOnSurface>(entity)) {
    return is_unusable_coordinate(point->PointParameterU()) ||
           is_unusable_coordinate(point->PointParameterV());
  }
  if (const auto operation = as<StepGeom_CartesianTransformationOperator>(entity)) {
    return operation->HasScale() && is_unusable_size(operation->Scale());
  }
  // Unit conversion factors and the uncertainty are such measures, and material densities are held in items.
  if (const auto measure = as<StepBasic_MeasureWithUnit>(entity)) return has_unusable_value(measure);
  if (const auto item = as<StepRepr_MeasureRepresentationItem>(entity))
    return has_unusable_value(item->Measure());
  if (const auto item = as<StepRepr_ReprItemAndMeasureWithUnit>(entity)) {
    return has_unusable_value(item->GetMeasureWithUnit());
  }
  if (const auto element = as<StepBasic_DerivedUnitElement>(entity)) return is_unusable(element->Exponent());
  if (const auto exponents = as<StepBasic_DimensionalExponents>(entity)) {
    return is_unusable(exponents->LengthExponent()) || is_unusable(exponents->MassExponent()) ||
           is_unusable(exponents->TimeExponent()) || is_unusable(exponents->ElectricCurrentExponent()) ||
           is_unusable(exponents->ThermodynamicTemperatureExponent()) ||
           is_unusable(exponents->AmountOfSubstanceExponent()) ||
           is_unusable(exponents->LuminousIntensityExponent());
  }
  return false;
}

// The transfer takes the first item of a pcurve's representation as a 2-D curve without a test.
bool has_pcurve_without_curve(const Handle(Standard_Transient) & entity) {
  const auto pcurve = as<StepGeom_Pcurve>(entity);
  if (!pcurve) {
    return false;
  }
  const Handle(StepRepr_DefinitionalRepresentation) representation = pcurve->ReferenceToCurve();
  return representation.IsNull() || representation->Items().IsNull() || representation->NbItems() < 1 ||
         !as<StepGeom_Curve>(representation->ItemsValue(1));
}

// The entities that OpenCASCADE's transfer starts from, with product structure, shapes and
// materials read; presentation, layers and validation properties are not among them.
bool is_transfer_root(const Handle(Standard_Transient) & entity) {
  return entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinition)) ||
         entity->IsKind(STANDARD_TYPE(StepBasic_ProductDefinitionRelationship)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_ProductDefinitionShape)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_PropertyDefinitionRepresentation)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationship)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_ShapeRepresentation));
}

// The entities each entity refers to, by rank, as OpenCASCADE's entity graph sees them: an entity
// that failed to read counts with its raw content.
struct ReferenceGraph {
  std::vector<std::size_t> starts;
  std::vector<int> targets;

  int size() const { return static_cast<int>(starts.size()) - 2; }
};

ReferenceGraph reference_graph(const Handle(Interface_InterfaceModel) & model) {
  const Handle(Interface_GTool) tool = model->GTool();
  ReferenceGraph graph;
  graph.starts.assign(static_cast<std::size_t>(model->NbEntities()) + 2, 0);
  for (int rank = 1; rank <= model->NbEntities(); ++rank) {
    Handle(Standard_Transient) entity = model->Value(rank);
    if (model->IsRedefinedContent(rank)) {
      entity = model->ReportEntity(rank)->Content();
    }
    Interface_EntityIterator shared;
    Handle(Interface_GeneralModule) module;
    Standard_Integer case_number = 0;
    if (!tool.IsNull() && tool->Select(entity, module, case_number)) {
      module->FillShared(model, case_number, entity, shared);
    }
    for (shared.Start(); shared.More(); shared.Next()) {
      if (const int target = model->Number(shared.Value()); target > 0) {
        graph.targets.push_back(target);
      }
    }
    graph.starts[static_cast<std::size_t>(rank) + 1] = graph.targets.size();
  }
  return graph;
}

// The ranks of the entities whose records hold a dangling reference.
std::vector<bool> dangling_entities(const Handle(StepData_StepModel) & model, const StepText& outline) {
  std::vector<bool> dangling(static_cast<std::size_t>(model->NbEntities()) + 1, false);
  for (int rank = 1; rank <= model->NbEntities(); ++rank) {
    dangling[static_cast<std::size_t>(rank)] =
        std::binary_search(outline.with_dangling_reference.begin(), outline.with_dangling_reference.end(),
                           model->IdentLabel(model->Value(rank)));
  }
  return dangling;
}

bool has_global_fail(const Handle(Interface_InterfaceModel) & model, const char* fail) {
  const Handle(Interface_Check) check = model->GlobalCheck();
  for (int k = 1; k <= check->NbFails(); ++k) {
    if (std::string(check->CFail(k, false)).find(fail) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Everything the transfer can reach: the roots and all that they refer to, directly or not.
std::vector<bool> used_entities(const Handle(Interface_InterfaceModel) & model, const ReferenceGraph& graph) {
  std::vector<bool> used(static_cast<std::size_t>(graph.size()) + 1, false);
  std::vector<int> pending;
  for (int rank = 1; rank <= graph.size(); ++rank) {
    if (is_transfer_root(model->Value(rank))) {
      used[static_cast<std::size_t>(rank)] = true;
      pending.push_back(rank);
    }
  }
  while (!pending.empty()) {
    const auto rank = static_cast<std::size_t>(pending.back());
    pending.pop_back();
    for (std::size_t k = graph.starts[rank]; k < graph.starts[rank + 1]; ++k) {
      const int target = graph.targets[k];
      if (!used[static_cast<std::size_t>(target)]) {
        used[static_cast<std::size_t>(target)] = true;
        pending.push_back(target);
      }
    }
  }
  return used;
}

// A reference cycle recurses without end in the transfer, or, through topology, already in
// OpenCASCADE's check of edge loops (an oriented edge on itself), which runs on every entity.
// Cycles are found as the strongly connected components of the graph (Tarjan, without recursion).
bool has_harmful_cycle(const Handle(Interface_InterfaceModel) & model, const ReferenceGraph& graph,
                       const std::vector<bool>& used) {
  const auto count = static_cast<std::size_t>(graph.size()) + 1;
  std::vector<int> order(count, 0);
  std::vector<int> lowest(count, 0);
  std::vector<bool> on_stack(count, false);
  std::vector<int> component;
  std::vector<std::pair<int, std::size_t>> calls;
  int visited = 0;
  const auto harmful = [&](int rank) {
    return used[static_cast<std::size_t>(rank)] ||
           model->Value(rank)->IsKind(STANDARD_TYPE(StepShape_TopologicalRepresentationItem));
  };
  for (int root = 1; root <= graph.size(); ++root) {
    if (order[static_cast<std::size_t>(root)] != 0) {
      continue;
    }
    calls.emplace_back(root, graph.starts[static_cast<std::size_t>(root)]);
    order[static_cast<std::size_t>(root)] = lowest[static_cast<std::size_t>(root)] = ++visited;
    component.push_back(root);
    on_stack[static_cast<std::size_t>(root)] = true;
    while (!calls.empty()) {
      auto& [rank, next] = calls.back();
      const auto node = static_cast<std::size_t>(rank);
      if (next < graph.starts[node + 1]) {
        const int target = graph.targets[next++];
        const auto target_node = static_cast<std::size_t>(target);
        if (target == rank && harmful(rank)) {
          return true;
        }
        if (order[target_node] == 0) {
          order[target_node] = lowest[target_node] = ++visited;
          component.push_back(target);
          on_stack[target_node] = true;
          calls.emplace_back(target, graph.starts[target_node]);
        } else if (on_stack[target_node]) {
          lowest[node] = std::min(lowest[node], order[target_node]);
        }
        continue;
      }
      if (lowest[node] == order[node]) {
        bool cyclic = component.back() != rank;
        bool any_harmful = false;
        int member = 0;
        do {
          member = component.back();
          component.pop_back();
          on_stack[static_cast<std::size_t>(member)] = false;
          any_harmful = any_harmful || harmful(member);
        } while (member != rank);
        if (cyclic && any_harmful) {
          return true;
        }
      }
      const int finished = rank;
      calls.pop_back();
      if (!calls.empty()) {
        const auto parent = static_cast<std::size_t>(calls.back().first);
        lowest[parent] = std::min(lowest[parent], lowest[static_cast<std::size_t>(finished)]);
      }
    }
  }
  return false;
}

// What the transfer uses must be whole; what it does not use may be broken, as long as
// OpenCASCADE's graph and check of every entity survive it.
bool model_is_sound(const Handle(StepData_StepModel) & model, const StepText& outline) {
  // A list left empty records no failure, so OpenCASCADE takes the entity as whole and dereferences
  // the list while it builds its graph; an entity that failed to read only shows its raw content.
  for (int number = 1; number <= model->NbEntities(); ++number) {
    if (has_missing_list(model->Value(number)) && !model->Check(number, true)->HasFailed()) {
      return false;
    }
  }
  // Where OpenCASCADE's parser lost track of the text, the scan's view of its references is not
  // OpenCASCADE's, and none of them may dangle.
  if (has_global_fail(model, "Undefined Parsing") && has_global_fail(model, "Unresolved Reference")) {
    return false;
  }
  const ReferenceGraph graph = reference_graph(model);
  const std::vector<bool> used = used_entities(model, graph);
  const std::vector<bool> dangling = dangling_entities(model, outline);
  for (int number = 1; number <= model->NbEntities(); ++number) {
    const Handle(Standard_Transient)& entity = model->Value(number);
    if (used[static_cast<std::size_t>(number)] &&
        (has_unread_field(entity, *model->Check(number, true)) || has_missing_list(entity) ||
         dangling[static_cast<std::size_t>(number)] || has_flat_point(entity) ||
         has_unusable_number(entity) || has_pcurve_without_curve(entity))) {
      return false;
    }
  }
  return !has_harmful_cycle(model, graph, used);
}

}  // namespace

bool read_sound_model(XSControl_Reader& reader, const std::string& path) {
  std::optional<StepText> scanned = read_step_text(path);
  if (!scanned) {
    return false;
  }
  const Handle(XSControl_WorkSession)& session = reader.WS();
  Handle(Interface_InterfaceModel) model;
  try {
    // OpenCASCADE reads the records of the very text the scan saw, or, where that text breaks the
    // parser's grammar and only its error recovery knows the records, parses that text.
    if (scanned->records) {
      const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(session->Protocol());
      if (protocol.IsNull()) {
        return false;
      }
      std::string().swap(scanned->text);
      model = load_step_records(*scanned->records, protocol);
      scanned->records.reset();
    } else {
      std::istringstream text(std::move(scanned->text));
      if (session->WorkLibrary()->ReadStream(path.c_str(), text, model, session->Protocol()) != 0) {
        return false;
      }
    }
  } catch (const Standard_Failure&) {
    return false;
  }
  const Handle(StepData_StepModel) step_model = Handle(StepData_StepModel)::DownCast(model);
  if (step_model.IsNull() || !model_is_sound(step_model, *scanned)) {
    return false;
  }
  detach_external_documents(model);
  session->SetModel(model);
  session->SetLoadedFile(path.c_str());
  session->InitTransferReader(4);
  return true;
}

}  // namespace plivorant::step
