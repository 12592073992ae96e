#pragma once

#include <string>

#include <XSControl_Reader.hxx>

namespace plivorant::step {

// The bound of every position the geometry takes, in the file's units: coordinates, knots and
// other curve and surface parameters. OpenCASCADE itself writes pcurves at 1e7 on the planes of a
// thickened solid, and parts placed in site coordinates lie beyond 1e6 and may reach 1e9, while
// coordinates hang it only from 1.4e154, where their squares overflow, and knots of 1e300 on a
// plane's pcurves do no harm: 1e12 leaves a wide margin on either side.
inline constexpr double kMaxModelCoordinate = 1e12;

// The bound of every size the geometry takes, in the file's units: radii, semi-axes, focal and
// offset distances, vector magnitudes and scale factors. From 1.1e6 on, every circle whose ends miss
// it takes a tenth of a second or more to heal, from 1e26 on the transfer hangs, and circles of
// radius 1e200 crash it.
inline constexpr double kMaxModelSize = 1e6;

// Reads the STEP file into the reader's session, as XSControl_Reader::ReadFile does, unless it
// would crash OpenCASCADE 7.6 or hang it: its text is scanned before OpenCASCADE's parser sees it,
// and its entities are looked at before OpenCASCADE builds its entity graph, which is where the
// first crashes of a parsed file happen. What the transfer uses must be sound; what it does not
// use only has to survive that graph. False when the file cannot be read or is refused.
bool read_sound_model(XSControl_Reader& reader, const std::string& path);

}  // namespace plivorant::step
