#pragma once

#include <string>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Whether PLIVORANT_DEBUG_STEP_COMPONENT names the stem.
bool debug_dump_requested(const std::string& stem);

// Writes the patches to standard error when PLIVORANT_DEBUG_STEP_COMPONENT names the stem.
void dump_debug(const std::string& stem, const std::vector<Patch>& patches);

}  // namespace plivorant::unfold
