#pragma once

#include <string>

#include <XSControl_Reader.hxx>

namespace plivorant::step {

// The bound of every length the geometry takes, in the file's units: the real parts of the corpus
// stay below 1e4, while circles whose radius grows to 2e6 already slow a read down tenfold, and
// lengths of 1e30 and beyond make it take minutes, hang or crash.
inline constexpr double kMaxModelLength = 1e6;

// Reads the STEP file into the reader's session, as XSControl_Reader::ReadFile does, unless it
// would crash OpenCASCADE 7.6 or hang it: its text is scanned before OpenCASCADE's parser sees it,
// and its entities are looked at before OpenCASCADE builds its entity graph, which is where the
// first crashes of a parsed file happen. What the transfer uses must be sound; what it does not
// use only has to survive that graph. False when the file cannot be read or is refused.
bool read_sound_model(XSControl_Reader& reader, const std::string& path);

}  // namespace plivorant::step
