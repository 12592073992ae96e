#pragma once

#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "plivorant/unfold/detail/flat_plate.hpp"

namespace plivorant::unfold {

// Unfolds a folded sheet part by its mid-surface patches and seams, or throws.
FlatPattern unfold_bent_part(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces,
                             const std::string& stem);

}  // namespace plivorant::unfold
