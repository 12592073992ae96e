#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

// +1 where the face's surface normal points out of the material, -1 where it points in: a
// left-handed surface frame turns the normal inward, and a reversed face turns it again.
double outward_sense(const FaceRecord& face, const gp_Ax3& frame);

// The unit normal of a planar face record that points out of the material.
gp_Dir outward_normal(const FaceRecord& plane_face);

std::pair<gp_Pnt, gp_Pnt> edge_end_points(const TopoDS_Edge& edge);

// How many evenly spaced samples a curve gets over the parameter range.
int edge_sample_count(const BRepAdaptor_Curve& curve, double range);

std::vector<gp_Pnt> sample_edge_points(const TopoDS_Edge& edge);

gp_Pnt project_to_patch_surface(const Patch& patch, const gp_Pnt& point);

Point2D patch_local_2d(const Patch& patch, const gp_Pnt& point);

// Outline of the patch's reference face in patch coordinates: zero or one polygon.
PolygonList build_patch_polygons(const Patch& patch);

// The cached polygons when present, else build_patch_polygons.
PolygonList patch_polygons(const Patch& patch);

std::vector<Point2D> collect_patch_vertices(const Patch& patch);

std::optional<Point2D> farthest_point_from_line(const Patch& patch, const Point2D& a, const Point2D& b);

PolygonList to_sheet_polygons(const Patch& patch);

void compute_patch_centroids(std::vector<Patch>& patches, const std::vector<FaceRecord>& faces);

}  // namespace plivorant::unfold
