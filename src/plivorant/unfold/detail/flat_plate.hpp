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

// The flat pattern of a plate whose two sides are the faces of the pair, or empty when
// the part is not a flat plate.
std::optional<FlatPattern> unfold_flat_plate(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
