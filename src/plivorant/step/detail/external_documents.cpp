#include "plivorant/step/detail/external_documents.hpp"

#include <StepAP214_AppliedDocumentReference.hxx>
#include <StepBasic_Document.hxx>
#include <StepBasic_ProductDefinitionWithAssociatedDocuments.hxx>

namespace plivorant::step {

void detach_external_documents(const Handle(Interface_InterfaceModel) & model) {
  for (int rank = 1; rank <= model->NbEntities(); ++rank) {
    const Handle(Standard_Transient)& entity = model->Value(rank);
    // OpenCASCADE looks for exactly these two types, not their subtypes.
    if (entity->DynamicType() == STANDARD_TYPE(StepAP214_AppliedDocumentReference)) {
      Handle(StepAP214_AppliedDocumentReference)::DownCast(entity)->SetAssignedDocument(nullptr);
    } else if (entity->DynamicType() == STANDARD_TYPE(StepBasic_ProductDefinitionWithAssociatedDocuments)) {
      Handle(StepBasic_ProductDefinitionWithAssociatedDocuments)::DownCast(entity)->SetDocIds(nullptr);
    }
  }
}

}  // namespace plivorant::step
