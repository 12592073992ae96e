#pragma once

#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Parallel planar faces one sheet apart, and coaxial cylinders whose radii differ by one sheet, are
// either the two sides of the sheet or two walls that stand across it: the walls of a slot or a
// notch, of a web between two cut-outs, of a rim around a hole. These tell them apart.

// Whether two parallel planar faces look away from each other with material between them, as the
// two sides of a sheet do. The walls of a slot look at each other across air; a step's faces look
// the same way.
bool faces_bound_sheet(const FaceRecord& a, const FaceRecord& b);

// The cylinder pairs, in order, but those whose two faces both reach from one side of one of the
// sheets (planar pairs) to its other side: a rim around a hole or two arcs of a cut-out. A bend's
// faces leave the sheet's sides instead.
std::vector<FacePair> without_cylinder_walls(const std::vector<FaceRecord>& faces,
                                             const std::vector<FacePair>& cylinder_pairs,
                                             const std::vector<FacePair>& sheets);

// The planar pairs, in order, but the walls of webs: pairs whose two faces both reach across the
// sheet of another pair that does not reach across theirs. Where two pairs reach across each other
// (a bar as thick as it is wide) neither is dropped.
std::vector<FacePair> without_web_walls(const std::vector<FaceRecord>& faces,
                                        const std::vector<FacePair>& pairs);

}  // namespace plivorant::unfold
