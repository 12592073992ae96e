#pragma once

#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

std::vector<Segment2D> outline_segments(const PolygonList& polygons, bool overlap_fallback);

std::vector<Segment2D> open_cut_segments(const std::vector<Patch>& patches);

// The outline of a ring cut open: the union of the unrolled patches without the overlap fallback,
// or, where that union fails, with every bend entering as its bounding box.
std::vector<Segment2D> closed_cut_segments(const std::vector<Patch>& patches);

std::vector<Segment2D> subtract_collinear_overlaps(const std::vector<Segment2D>& segments,
                                                   const std::vector<Segment2D>& cutters);

std::vector<Segment2D> collect_patch_segments(const std::vector<Patch>& patches);

// The stretches of `line`, in its direction, along which both polygon lists have an edge: where
// two patches meet along it, and not where one of them faces air. The line itself, unchanged, when
// they meet along all of it.
std::vector<Segment2D> shared_border(const Segment2D& line, const PolygonList& first,
                                     const PolygonList& second);

}  // namespace plivorant::unfold
