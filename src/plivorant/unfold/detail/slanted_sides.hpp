#pragma once

#include <vector>

#include <TopAbs_Orientation.hxx>
#include <TopoDS_Edge.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Edges cut on a slant through the sheet: the flat is the unrolled mid surface, so an edge whose
// side face runs through the thickness on a slant is outlined where that face crosses the mid
// surface, not where it leaves the side the patch is outlined from.

// Records, for every patch, the edges of its reference face that lie on a planar side face cutting
// through the sheet on a slant, so that its outline there runs where that face crosses the mid
// surface. Side faces square to the sheet, and faces of other patches, are left out.
void record_slanted_sides(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces);

// One edge of a wire in patch coordinates, in wire direction; moved where it lies on a slanted side.
struct EdgeTrace {
  std::vector<Point2D> points;
  bool moved = false;
};

EdgeTrace edge_trace(const Patch& patch, const TopoDS_Edge& edge, TopAbs_Orientation orientation);

// Ends of moved edges, met at the crossings with their neighbours; every crossing is taken from
// the traces as they were.
void join_moved_corners(std::vector<EdgeTrace>& traces);

}  // namespace plivorant::unfold
