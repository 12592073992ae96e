#pragma once

#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// The flat whose first face looks out of the side of the sheet that UP folds towards: the first of
// the largest planar patches; null without one.
const Patch* sheet_side_root(const std::vector<Patch>& patches);

// Turns the laid-out sheet over where a viewer looking down on it, as on a drawing, would see the
// side opposite the one that UP folds towards: the outward side of the sheet-side root's first
// face. A sheet without a placed flat stays as laid out.
void show_up_side(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
