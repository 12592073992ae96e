#pragma once

#include <functional>
#include <vector>

#include "plivorant/step/step_unpacker.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::step {

UnpackedComponent to_unpacked_component(const unfold::UnfoldedComponent& unfolded);

// Runs one unfolding step so that its callers see the library's own error type for every
// standard failure: PlivorantError passes as it is, any other std::exception becomes
// UNFOLD_FAILED with the same text, and exceptions of other types (OpenCASCADE's) pass.
std::vector<unfold::UnfoldedComponent> unfold_reporting_failures(
    const std::function<std::vector<unfold::UnfoldedComponent>()>& unfold);

}  // namespace plivorant::step
