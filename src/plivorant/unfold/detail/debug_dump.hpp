#pragma once

#include <string>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Writes the patches to standard error when PLIVORANT_DEBUG_STEP_COMPONENT names the stem.
void dump_debug(const std::string& stem, const std::vector<Patch>& patches);

}  // namespace plivorant::unfold
