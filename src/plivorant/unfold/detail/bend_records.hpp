#pragma once

#include <optional>
#include <vector>

#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

std::vector<step::BendInfo> build_bend_infos(const std::vector<Patch>& patches);

// One side of a bend, where the sheet leaves it along one line: the unrolled arc position at which
// it crosses the bend, and that line in sheet coordinates.
struct BendSide {
  double arc = 0.0;
  Segment2D line;
};

// The record of a bend between two sides, whose line in the sheet runs between the side lines;
// UP or DOWN when the solid tells which way it bends.
step::BendInfo make_bend_info(const Patch& patch, const BendSide& side_0, const BendSide& side_1,
                              const Segment2D& line, std::optional<step::BendDirection> direction);

}  // namespace plivorant::unfold
