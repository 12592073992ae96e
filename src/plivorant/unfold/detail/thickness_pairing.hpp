#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <gp_Ax1.hxx>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

struct FacePair {
  int i = 0;
  int j = 0;
  double score = 0.0;
};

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

}  // namespace plivorant::unfold
