#pragma once

#include "plivorant/step/step_unpacker.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::step {

UnpackedComponent to_unpacked_component(const unfold::UnfoldedComponent& unfolded);

}  // namespace plivorant::step
