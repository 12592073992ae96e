#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

struct PlacementCandidate {
  bool valid = false;
  Transform2D transform;
  double cost = 0.0;
};

// A point of the child with the side (+1 or -1) along the child seam that a placement must keep.
struct ReferenceVertex {
  Point2D point;
  int sign = 1;
};

// The quantities of placing child patch Q across one seam of its placed parent P.
struct SeamPlacement {
  Point2D parent_start;      // D, sheet coordinates
  Point2D parent_end;        // C, sheet coordinates
  Point2D parent_direction;  // T, unit direction from D to C
  Point2D child_start;       // S, Q's patch coordinates
  Point2D child_end;         // E, Q's patch coordinates
  Point2D parent_centroid;   // G, sheet coordinates
  Point2D child_centroid;    // Q's patch coordinates; stands in for a missing probe
  std::optional<Point2D> probe;
  std::optional<int> expected_side;
  std::optional<ReferenceVertex> reference_vertex;
};

// Places every patch in the flat sheet from a root, breadth-first over the seams, or throws.
void layout_patches(std::vector<Patch>& patches);

// Position of the root: an end of a strip of bends, else the largest planar patch; ties keep the earlier.
std::size_t layout_root_position(const std::vector<Patch>& patches);

// The seam's ends in the patch's own coordinates: as stored for a cylinder, projected for a plane.
std::pair<Point2D, Point2D> seam_ends_2d(const Patch& patch, const Seam& seam);

// Mode 0 maps the child seam's start towards D, mode 1 its end.
PlacementCandidate bend_placement_candidate(const SeamPlacement& placement, int mode);

}  // namespace plivorant::unfold
