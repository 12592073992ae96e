#pragma once

#include <string>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// DXF text with every cut segment on layer "CUT", then every bend segment on layer "BEND".
std::string build_dxf(const std::vector<Segment2D>& cut_segments,
                      const std::vector<Segment2D>& bend_segments);

// Fixed notation, six decimals, under the global locale.
std::string format_dxf_number(double value);

}  // namespace plivorant::unfold
