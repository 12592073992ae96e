#pragma once

#include <utility>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

void build_seams(const TopoDS_Shape& shape, std::vector<Patch>& patches, double thickness);

std::pair<Point2D, Point2D> patch_bend_line_2d(const Patch& patch, const TopoDS_Edge& first,
                                               const TopoDS_Edge& second);

std::pair<gp_Pnt, gp_Pnt> bend_mid_line_3d(const TopoDS_Edge& first, const TopoDS_Edge& second);

void order_along_direction(const gp_Dir& direction, const gp_Pnt& origin, gp_Pnt& p, gp_Pnt& q);

}  // namespace plivorant::unfold
