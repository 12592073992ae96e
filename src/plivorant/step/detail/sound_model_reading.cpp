#include "plivorant/step/detail/sound_model_reading.hpp"

#include <cmath>

#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <StepAP203_CcDesignApproval.hxx>
#include <StepAP203_CcDesignDateAndTimeAssignment.hxx>
#include <StepAP203_CcDesignPersonAndOrganizationAssignment.hxx>
#include <StepAP203_CcDesignSecurityClassification.hxx>
#include <StepAP214_AppliedDateAndTimeAssignment.hxx>
#include <StepBasic_DerivedUnit.hxx>
#include <StepGeom_BSplineCurveWithKnots.hxx>
#include <StepGeom_BSplineCurveWithKnotsAndRationalBSplineCurve.hxx>
#include <StepGeom_BSplineSurfaceWithKnots.hxx>
#include <StepGeom_BSplineSurfaceWithKnotsAndRationalBSplineSurface.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_HArray2OfCartesianPoint.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepShape_EdgeLoop.hxx>
#include <StepShape_VertexPoint.hxx>
#include <XSControl_WorkSession.hxx>

namespace plivorant::step {
namespace {

// Read failures after which OpenCASCADE keeps the entity with null fields and dereferences them:
// a dangling "#n", a reference to an entity of the wrong type, "$" where an entity is required,
// or a record whose parameters do not parse into the entity's count (a syntax error inside it).
bool has_unread_field(const Interface_Check& check) {
  for (int k = 1; k <= check.NbFails(); ++k) {
    const std::string fail = check.CFail(k, false);
    if (fail.find("Entity has illegal type") != std::string::npos ||
        fail.find("reference to another entity is unresolved") != std::string::npos ||
        fail.find("not an Entity") != std::string::npos ||
        fail.find("Count of Parameters is not") != std::string::npos) {
      return true;
    }
  }
  return false;
}

template <typename Entity>
Handle(Entity) as(const Handle(Standard_Transient) & entity) {
  return Handle(Entity)::DownCast(entity);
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
  return false;
}

// A vertex on a point of fewer than three coordinates (its list left empty reads as two) is
// transferred as a null point and dereferenced.
bool has_flat_vertex(const Handle(Standard_Transient) & entity) {
  const auto vertex = as<StepShape_VertexPoint>(entity);
  if (!vertex) {
    return false;
  }
  const auto point = as<StepGeom_CartesianPoint>(vertex->VertexGeometry());
  return point && point->NbCoordinates() < 3;
}

// A coordinate at or beyond OpenCASCADE's infinity sends the transfer into an endless loop.
bool has_infinite_coordinate(const Handle(Standard_Transient) & entity) {
  const auto point = as<StepGeom_CartesianPoint>(entity);
  if (!point) {
    return false;
  }
  for (int k = 1; k <= point->NbCoordinates(); ++k) {
    if (!(std::abs(point->CoordinatesValue(k)) < Precision::Infinite())) {
      return true;
    }
  }
  return false;
}

bool model_is_sound(const Handle(Interface_InterfaceModel) & model) {
  for (int number = 1; number <= model->NbEntities(); ++number) {
    const Handle(Standard_Transient)& entity = model->Value(number);
    if (has_unread_field(*model->Check(number, true)) || has_missing_list(entity) ||
        has_infinite_coordinate(entity) || has_flat_vertex(entity)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool read_sound_model(XSControl_Reader& reader, const std::string& path) {
  const Handle(XSControl_WorkSession)& session = reader.WS();
  Handle(Interface_InterfaceModel) model;
  try {
    if (session->WorkLibrary()->ReadFile(path.c_str(), model, session->Protocol()) != 0) {
      return false;
    }
  } catch (const Standard_Failure&) {
    return false;
  }
  if (model.IsNull() || !model_is_sound(model)) {
    return false;
  }
  session->SetModel(model);
  session->SetLoadedFile(path.c_str());
  session->InitTransferReader(4);
  return true;
}

}  // namespace plivorant::step
