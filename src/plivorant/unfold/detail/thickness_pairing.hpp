#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <gp_Ax1.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

struct ThicknessCandidate {
  double value = 0.0;
  double weight = 0.0;
};

double axis_distance(const gp_Ax1& a, const gp_Ax1& b);

std::optional<ThicknessCandidate> dominant_weighted_value(std::vector<ThicknessCandidate> samples);

std::optional<double> estimate_sheet_thickness(const std::vector<FaceRecord>& faces);

std::pair<double, double> axial_extent(const TopoDS_Face& face, const gp_Ax1& axis);

std::vector<FacePair> pair_cylinder_faces(const std::vector<FaceRecord>& faces, double thickness);

std::vector<Patch> build_patches(const std::vector<FaceRecord>& faces, double thickness);

// |a - b| / max(a, b); infinite when neither area is positive, so such faces never pair.
double area_ratio(double a, double b);

// Distance from plane `from` to the location of plane `to`, along the normal of `from`.
double signed_plane_distance(const gp_Pln& from, const gp_Pln& to);

// Length of the part of (to - from) that lies within the plane.
double lateral_offset(const gp_Pnt& from, const gp_Pnt& to, const gp_Pln& plane);

// The mid-surface patch of two parallel planar faces, framed and outlined by the first face.
Patch make_plane_patch(const FaceRecord& first, const FaceRecord& second, int id, double thickness);

}  // namespace plivorant::unfold
