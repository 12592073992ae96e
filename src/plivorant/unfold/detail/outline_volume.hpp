#pragma once

#include <optional>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// The flat itself against the solid: the area that the cut outline encloses, times the thickness,
// holds the solid's volume but for what is machined after the blank is cut. The face-area
// comparisons before it hold whatever the outline is; this one sees a hole or notch that the
// outline lost, or material it gained, beyond kSheetVolumeTolerance.

// The refusal of a flat whose outline does not hold the solid's volume.
inline constexpr char kOutlineMissesVolume[] =
    "STEP exact flattening failed: the area of the unfolded outline times the sheet thickness does not "
    "account for the component's volume, so the flat pattern would misstate the part.";

// The area inside the cut lines, outer loops less their holes (even-odd); none when the lines do
// not join end to end into closed loops.
std::optional<double> enclosed_outline_area(const std::vector<Segment2D>& cut);

// The volume that cones about a flat's normal (countersinks, chamfered holes, drill points),
// counterbore floors and edge chamfers take from the outline's prism, each between itself and the
// side of the sheet it opens on. Slanted sides take none, as the outline follows them on the mid
// surface.
double machined_volume(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces,
                       double thickness);

// Whether the outline's area times the thickness, less the machined volume, is the volume within
// kSheetVolumeTolerance; true for open shells (no volume) to compare with.
bool outline_holds_volume(const std::vector<Segment2D>& cut, double thickness, double volume,
                          double machined);

}  // namespace plivorant::unfold
