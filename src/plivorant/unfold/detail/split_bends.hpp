#pragma once

#include <optional>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// CAD exporters split a cylinder face where its parameter wraps round, or along a plane through its
// axis, so that one bend arrives as several bend patches side by side. The shape with the faces of
// each such bend (coaxial, of equal radius, sharing an edge on both sides of the sheet) joined into
// one face per side, every other face and edge kept as it is; nothing when no bend is split.
std::optional<TopoDS_Shape> join_split_bends(const TopoDS_Shape& shape, const std::vector<Patch>& patches);

}  // namespace plivorant::unfold
