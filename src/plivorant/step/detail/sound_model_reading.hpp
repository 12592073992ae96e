#pragma once

#include <string>

#include <XSControl_Reader.hxx>

namespace plivorant::step {

// Reads the STEP file into the reader's session, as XSControl_Reader::ReadFile does, unless its
// entities would crash OpenCASCADE 7.6 or hang it: the entities are looked at before OpenCASCADE
// builds its entity graph, which is where the first such crashes happen. False when the file
// cannot be read or is refused.
bool read_sound_model(XSControl_Reader& reader, const std::string& path);

}  // namespace plivorant::step
