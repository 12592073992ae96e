#pragma once

#include <optional>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "plivorant/step/flat_pattern.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"

namespace plivorant::unfold {

// What a flat-plate or bent-part path contributes to a component's result.
struct FlatPattern {
  std::string dxf;
  double thickness = 0.0;
  std::vector<step::BendInfo> bends;
  bool has_bends = false;
};

// The refusal of a part whose faces are no sheet of one thickness.
inline constexpr char kNoSurfaceGraph[] =
    "STEP exact flattening failed: the component does not contain a supported planar/cylindrical "
    "sheet-metal surface graph.";

// The flat pattern of a plate, cut from the larger face of its plate pair, or empty when the
// part is not a flat plate (no plate pair, a bend pair at its distance, or a volume outside the
// pair's slab). Throws kNoSurfaceGraph for a plate whose outline times the thickness, less what
// its countersinks, counterbores, chamfers and slanted edges cut away, misses its volume: a pocket,
// step or boss; throws kOutlineMissesVolume where the cut outline's own area does.
std::optional<FlatPattern> unfold_flat_plate(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
