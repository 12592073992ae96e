#pragma once

#include <Interface_InterfaceModel.hxx>

namespace plivorant::step {

// Cuts every link from the file's products to documents in other files, so that OpenCASCADE's
// transfer reads nothing but the file it was given: it would open and read whatever file an
// applied document reference or a product definition with associated documents names, an absolute
// path, a FIFO or a file that crashes it included, past every check of the library. A part kept in
// another file is then a product without a shape; the rest of the file reads as before. Runs before
// OpenCASCADE builds its entity graph, from which the transfer finds those links.
void detach_external_documents(const Handle(Interface_InterfaceModel) & model);

}  // namespace plivorant::step
