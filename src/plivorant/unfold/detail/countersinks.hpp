#pragma once

#include <optional>
#include <vector>

#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// Cones on a sheet: countersinks and chamfered holes widen a hole on one side, machined after the
// blank is cut. These rules say which side of a flat shows its holes at their through size, how a
// countersunk hole's wall still reaches across the sheet, and what material a cone leaves between
// itself and a flat's mid plane.

// Per edge, the positions of the cone face records (countersinks, chamfered holes) that hold it.
using ConesByEdge = NCollection_DataMap<TopoDS_Shape, std::vector<int>, TopTools_ShapeMapHasher>;

ConesByEdge cones_by_edge(const std::vector<FaceRecord>& faces);

// Per face record, whether it shares an edge with a conical face: a countersink or a chamfered hole.
std::vector<bool> faces_bordering_cones(const std::vector<FaceRecord>& faces);

// Per face record, the positions of the cones that share an edge with it, for cylinders only.
std::vector<std::vector<int>> cones_beside_cylinders(const std::vector<FaceRecord>& faces);

// The face to outline a flat from, of its two sides given by position: the first, unless a cone
// borders it; then the second where none borders that one, else the first with its holes at their
// through size. `countersunk` is faces_bordering_cones of the faces.
TopoDS_Face through_size_side(const std::vector<FaceRecord>& faces, const std::vector<bool>& countersunk,
                              int first, int second);

// The planar side face with every hole that cones widen on it (a countersink, a chamfered hole) cut
// at the cones' far end instead, the size at which the hole goes through the sheet; the face
// itself when no hole of it is widened so.
TopoDS_Face with_holes_at_through_size(const TopoDS_Face& side, const std::vector<FaceRecord>& faces);

// Whether a planar face is the floor of a counterbore about the normal: an annulus between a hole
// and the wider bore around it, each bounded by circles about one axis along the normal.
bool is_counterbore_floor(const FaceRecord& face, const gp_Dir& normal);

// The material between the flats' cones and their mid planes, which the mean of a flat's two sides
// misses where a cone takes area from one side; none where a cone on a flat reaches beyond the
// flat's thickness, standing on the sheet or pressed out of it, which is no sheet.
std::optional<double> volume_beside_cones(const std::vector<Patch>& patches,
                                          const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
