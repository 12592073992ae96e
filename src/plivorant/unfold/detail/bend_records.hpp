#pragma once

#include <vector>

#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

std::vector<step::BendInfo> build_bend_infos(const std::vector<Patch>& patches);

step::BendInfo make_bend_info(const Patch& patch, const Segment2D& line, const Segment2D& seam_line_0,
                              const Segment2D& seam_line_1, bool has_sign, double sign);

}  // namespace plivorant::unfold
