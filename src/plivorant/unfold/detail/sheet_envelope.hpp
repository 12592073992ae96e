#pragma once

#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// How far, as a part of the thickness, a face may reach beyond the sides of the sheet it belongs
// to. Faces of sound parts end on the sides to rounding; material standing on the sheet (a cone, a
// boss, a formed lip) rises a good part of the thickness or more above it.
inline constexpr double kEnvelopeTolerance = 0.1;

// Whether every face of the solid but the patches' sides lies within the sheet: every point sampled
// along its edges within half the thickness, and kEnvelopeTolerance of it, of the mid surface of a
// patch whose sides the face meets along an edge, or of any patch where it meets none. A wall
// across the sheet ends on both sides; what the volume comparisons cannot see, material outside
// the sheet that they count as sheet, is refused here, however the flat would be outlined.
bool faces_lie_within_sheet(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
