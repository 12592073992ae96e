#pragma once

#include <optional>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

struct PlacementCandidate {
  bool valid = false;
  Transform2D transform;
  double cost = 0.0;
};

struct ReferenceVertex {
  Point2D point;
  double sign = 1.0;
};

// The quantities of placing child patch Q across one seam of its placed parent P.
struct SeamPlacement {
  Point2D parent_start;  // D
  Point2D parent_end;    // C
  Point2D parent_direction;  // T
  Point2D child_start;   // S
  Point2D child_end;     // E
  Point2D parent_centroid;   // G
  Point2D child_centroid;
  std::optional<Point2D> probe;
  std::optional<double> expected_side;
  std::optional<ReferenceVertex> reference_vertex;
};

void layout_patches(std::vector<Patch>& patches);

PlacementCandidate bend_placement_candidate(const SeamPlacement& placement, int mode);

}  // namespace plivorant::unfold
