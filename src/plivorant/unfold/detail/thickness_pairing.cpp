#include "plivorant/unfold/detail/thickness_pairing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <BRepTools.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/countersinks.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/sheet_walls.hpp"

namespace plivorant::unfold {
namespace {

constexpr int kPlaneKind = 0;
constexpr int kCylinderKind = 1;

// How far a pair's distance may be from the sheet thickness.
constexpr double kThicknessTolerance = 0.2;

bool parallel(const gp_Dir& a, const gp_Dir& b);
bool within_sample_range(double distance);
double plane_distance(const FaceRecord& a, const FaceRecord& b);
double radius_difference(const FaceRecord& a, const FaceRecord& b);
bool face_each_other(const std::pair<double, double>& a, const std::pair<double, double>& b);
std::vector<FacePair> coaxial_pairs(const std::vector<FaceRecord>& faces, double thickness);
std::vector<FacePair> sheet_plane_pairs(const std::vector<FaceRecord>& faces, double thickness);
void sort_by_score(std::vector<FacePair>& pairs);
Patch make_cylinder_patch(const FaceRecord& first, const FaceRecord& second, int id, double thickness);
gp_Dir reference_within_span(const FaceRecord& face);

}  // namespace

double axis_distance(const gp_Ax1& a, const gp_Ax1& b) {
  const gp_Vec da(a.Direction());
  const gp_Vec c = da.Crossed(gp_Vec(b.Direction()));
  const gp_Vec w(a.Location(), b.Location());
  const double h = c.Magnitude();
  if (h > 1e-6) {
    return std::abs(c.Dot(w)) / h;
  }
  return da.Crossed(w).Magnitude();
}

std::optional<ThicknessCandidate> dominant_weighted_value(std::vector<ThicknessCandidate> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const ThicknessCandidate& a, const ThicknessCandidate& b) { return a.value < b.value; });

  // Clusters chain through gaps of at most 0.2; the first of equally heavy clusters wins.
  std::size_t best_begin = 0;
  std::size_t best_end = 0;
  double best_weight = 0.0;
  std::size_t begin = 0;
  while (begin < samples.size()) {
    std::size_t end = begin + 1;
    while (end < samples.size() && samples[end].value - samples[end - 1].value <= 0.2) {
      ++end;
    }
    double weight = 0.0;
    for (std::size_t k = begin; k < end; ++k) {
      weight += samples[k].weight;
    }
    if (weight > best_weight) {
      best_weight = weight;
      best_begin = begin;
      best_end = end;
    }
    begin = end;
  }
  if (best_begin == best_end) {
    return std::nullopt;
  }

  double total_weight = 0.0;
  double weighted_sum = 0.0;
  for (std::size_t k = best_begin; k < best_end; ++k) {
    total_weight += samples[k].weight;
    weighted_sum += samples[k].value * samples[k].weight;
  }
  if (total_weight <= 1e-9) {
    return std::nullopt;
  }
  return ThicknessCandidate{weighted_sum / total_weight, total_weight};
}

std::optional<double> estimate_sheet_thickness(const std::vector<FaceRecord>& faces) {
  std::vector<ThicknessCandidate> planar;
  std::vector<FacePair> planar_pairs;
  std::vector<FacePair> cylinder_pairs;
  planar.reserve(2 * faces.size());
  cylinder_pairs.reserve(faces.size());

  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const FaceRecord& a = faces[i];
      const FaceRecord& b = faces[j];
      if (a.kind == kPlaneKind && b.kind == kPlaneKind) {
        if (!parallel(a.plane.Axis().Direction(), b.plane.Axis().Direction()) ||
            area_ratio(a.area, b.area) > 0.1 || !faces_bound_sheet(a, b)) {
          continue;
        }
        const double h = plane_distance(a, b);
        if (within_sample_range(h)) {
          planar.push_back({h, std::max(a.area, b.area)});
          planar_pairs.push_back({static_cast<int>(i), static_cast<int>(j), 0.0});
        }
      } else if (a.kind == kCylinderKind && b.kind == kCylinderKind) {
        const gp_Ax1 axis = a.cylinder.Axis();
        if (!parallel(axis.Direction(), b.cylinder.Axis().Direction()) ||
            axis_distance(axis, b.cylinder.Axis()) > 0.25 || !within_sample_range(radius_difference(a, b))) {
          continue;
        }
        if (face_each_other(axial_extent(a.face, axis), axial_extent(b.face, axis))) {
          cylinder_pairs.push_back({static_cast<int>(i), static_cast<int>(j), 0.0});
        }
      }
    }
  }

  const std::optional<ThicknessCandidate> planes = dominant_weighted_value(planar);
  if (planes && !cylinder_pairs.empty()) {
    // Coaxial walls across the sheet the planes measure (a rim, a cut-out's arcs) are no bend.
    std::vector<FacePair> sheets;
    for (const FacePair& pair : planar_pairs) {
      if (std::abs(plane_distance(faces[pair.i], faces[pair.j]) - planes->value) <= kThicknessTolerance) {
        sheets.push_back(pair);
      }
    }
    cylinder_pairs = without_cylinder_walls(faces, cylinder_pairs, sheets);
  }
  std::vector<ThicknessCandidate> cylindrical;
  cylindrical.reserve(cylinder_pairs.size());
  for (const FacePair& pair : cylinder_pairs) {
    const FaceRecord& a = faces[pair.i];
    const FaceRecord& b = faces[pair.j];
    cylindrical.push_back({radius_difference(a, b), std::max(a.area, b.area)});
  }

  // One real bend pair measures the sheet better than any number of parallel planes.
  if (const auto bends = dominant_weighted_value(std::move(cylindrical))) {
    return bends->value;
  }
  if (planes) {
    return planes->value;
  }
  return std::nullopt;
}

std::pair<double, double> axial_extent(const TopoDS_Face& face, const gp_Ax1& axis) {
  const gp_Vec direction(axis.Direction());
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    for (const gp_Pnt& point : sample_edge_points(TopoDS::Edge(edges.Current()))) {
      const double t = gp_Vec(axis.Location(), point).Dot(direction);
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
  }
  if (lowest > highest) {
    return {0.0, 0.0};
  }
  return {lowest, highest};
}

std::vector<FacePair> pair_cylinder_faces(const std::vector<FaceRecord>& faces, double thickness) {
  std::vector<FacePair> pairs = coaxial_pairs(faces, thickness);
  if (!pairs.empty()) {
    pairs = without_cylinder_walls(faces, pairs, sheet_plane_pairs(faces, thickness));
  }
  sort_by_score(pairs);
  return pairs;
}

std::vector<Patch> build_patches(const std::vector<FaceRecord>& faces, double thickness) {
  std::vector<FacePair> planar = sheet_plane_pairs(faces, thickness);
  std::vector<FacePair> cylindrical = coaxial_pairs(faces, thickness);
  if (!cylindrical.empty()) {
    cylindrical = without_cylinder_walls(faces, cylindrical, planar);
  }
  sort_by_score(planar);
  sort_by_score(cylindrical);

  std::vector<Patch> patches;
  std::vector<bool> used(faces.size(), false);
  int next_id = 1;
  const auto take = [&](const std::vector<FacePair>& pairs, auto make_patch) {
    for (const FacePair& pair : pairs) {
      if (used[pair.i] || used[pair.j]) {
        continue;
      }
      used[pair.i] = true;
      used[pair.j] = true;
      patches.push_back(make_patch(pair, next_id++));
    }
  };
  const std::vector<bool> countersunk = faces_bordering_cones(faces);
  take(planar, [&](const FacePair& pair, int id) {
    Patch patch = make_plane_patch(faces[pair.i], faces[pair.j], id, thickness);
    patch.reference_face = through_size_side(faces, countersunk, pair.i, pair.j);
    return patch;
  });
  take(cylindrical, [&](const FacePair& pair, int id) {
    return make_cylinder_patch(faces[pair.i], faces[pair.j], id, thickness);
  });
  return patches;
}

double area_ratio(double a, double b) {
  const double larger = std::max(a, b);
  if (!(larger > 0.0)) {
    return std::numeric_limits<double>::infinity();
  }
  return std::abs(a - b) / larger;
}

double signed_plane_distance(const gp_Pln& from, const gp_Pln& to) {
  return gp_Vec(from.Location(), to.Location()).Dot(gp_Vec(from.Axis().Direction()));
}

double lateral_offset(const gp_Pnt& from, const gp_Pnt& to, const gp_Pln& plane) {
  const gp_Vec normal(plane.Axis().Direction());
  const gp_Vec v(from, to);
  return (v - normal * v.Dot(normal)).Magnitude();
}

Patch make_plane_patch(const FaceRecord& first, const FaceRecord& second, int id, double thickness) {
  const gp_Dir& normal = first.plane.Axis().Direction();
  const double s = signed_plane_distance(first.plane, second.plane);
  const gp_Pln mid_plane(first.plane.Location().Translated(gp_Vec(normal) * (s / 2.0)), normal);

  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::PLANE;
  patch.face_a = first.index;
  patch.face_b = second.index;
  patch.face_a_shape = first.face;
  patch.face_b_shape = second.face;
  patch.reference_face = first.face;
  patch.area = std::max(first.area, second.area);
  patch.thickness = thickness;
  patch.mid_plane = mid_plane;
  patch.frame_origin = mid_plane.Location();
  patch.frame_x = mid_plane.Position().XDirection();
  patch.frame_y = mid_plane.Position().YDirection();
  return patch;
}

namespace {

bool parallel(const gp_Dir& a, const gp_Dir& b) { return std::abs(a.Dot(b)) >= 0.999; }

bool within_sample_range(double distance) { return distance >= 0.1 && distance <= 30.0; }

double plane_distance(const FaceRecord& a, const FaceRecord& b) {
  return std::abs(signed_plane_distance(a.plane, b.plane));
}

double radius_difference(const FaceRecord& a, const FaceRecord& b) {
  return std::abs(a.cylinder.Radius() - b.cylinder.Radius());
}

// Whether two coaxial faces, given by their extents along the axis, stand across the sheet from
// each other: they share most of the shorter one's stretch. Holes on one axis through two
// opposite walls share none.
bool face_each_other(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  const double length_a = std::max(a.second - a.first, 0.0);
  const double length_b = std::max(b.second - b.first, 0.0);
  const double overlap = std::max(std::min(a.second, b.second) - std::max(a.first, b.first), 0.0);
  return overlap / std::max(std::min(length_a, length_b), 1e-6) >= 0.6;
}

// Coaxial cylinder pairs whose radii differ by the thickness and that face each other, unsorted.
std::vector<FacePair> coaxial_pairs(const std::vector<FaceRecord>& faces, double thickness) {
  std::vector<FacePair> pairs;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].kind != kCylinderKind) {
      continue;
    }
    const FaceRecord& a = faces[i];
    const gp_Ax1 axis = a.cylinder.Axis();
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const FaceRecord& b = faces[j];
      if (b.kind != kCylinderKind || !parallel(axis.Direction(), b.cylinder.Axis().Direction())) {
        continue;
      }
      const double axis_offset = axis_distance(axis, b.cylinder.Axis());
      if (axis_offset > 0.25) {
        continue;
      }

      const auto [min_a, max_a] = axial_extent(a.face, axis);
      const auto [min_b, max_b] = axial_extent(b.face, axis);
      if (!face_each_other({min_a, max_a}, {min_b, max_b})) {
        continue;
      }

      const double r_a = a.cylinder.Radius();
      const double r_b = b.cylinder.Radius();
      const double thickness_error = std::abs(radius_difference(a, b) - thickness);
      if (thickness_error > kThicknessTolerance) {
        continue;
      }

      // The last term compares angular span times length of the two faces.
      const double score = std::abs((min_a + max_a) / 2.0 - (min_b + max_b) / 2.0) + axis_offset +
                           thickness_error +
                           std::abs(a.area / std::max(r_a, 1e-6) - b.area / std::max(r_b, 1e-6));
      pairs.push_back({static_cast<int>(i), static_cast<int>(j), score});
    }
  }
  return pairs;
}

// Parallel planar pairs one thickness apart that are the two sides of a sheet, unsorted: not the
// walls of a slot or a step, nor the walls of a web.
std::vector<FacePair> sheet_plane_pairs(const std::vector<FaceRecord>& faces, double thickness) {
  std::vector<FacePair> pairs;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (std::size_t j = i + 1; j < faces.size(); ++j) {
      const FaceRecord& a = faces[i];
      const FaceRecord& b = faces[j];
      if (a.kind != kPlaneKind || b.kind != kPlaneKind ||
          !parallel(a.plane.Axis().Direction(), b.plane.Axis().Direction())) {
        continue;
      }
      const double thickness_error = std::abs(plane_distance(a, b) - thickness);
      const double ratio = area_ratio(a.area, b.area);
      if (thickness_error > kThicknessTolerance || ratio > 0.15 || !faces_bound_sheet(a, b)) {
        continue;
      }
      const double score = thickness_error + ratio + lateral_offset(a.centroid, b.centroid, a.plane);
      pairs.push_back({static_cast<int>(i), static_cast<int>(j), score});
    }
  }
  return without_web_walls(faces, pairs);
}

// Pairs of equal score keep no particular order.
void sort_by_score(std::vector<FacePair>& pairs) {
  std::sort(pairs.begin(), pairs.end(),
            [](const FacePair& a, const FacePair& b) { return a.score < b.score; });
}

// The face of larger radius leads; equal radii keep the earlier face first.
Patch make_cylinder_patch(const FaceRecord& first, const FaceRecord& second, int id, double thickness) {
  const bool first_outside = first.cylinder.Radius() >= second.cylinder.Radius();
  const FaceRecord& outer = first_outside ? first : second;
  const FaceRecord& inner = first_outside ? second : first;
  const double mid_radius = (outer.cylinder.Radius() + inner.cylinder.Radius()) / 2.0;

  Patch patch;
  patch.id = id;
  patch.kind = PatchKind::CYLINDER;
  patch.face_a = outer.index;
  patch.face_b = inner.index;
  patch.face_a_shape = outer.face;
  patch.face_b_shape = inner.face;
  patch.reference_face = outer.face;
  patch.area = std::max(first.area, second.area);
  patch.thickness = thickness;
  patch.mid_cylinder = outer.cylinder;
  patch.mid_cylinder.SetRadius(mid_radius);
  patch.axis_location = outer.cylinder.Axis().Location();
  patch.axis_direction = outer.cylinder.Axis().Direction();
  patch.reference_direction = reference_within_span(outer);
  patch.unroll_radius = mid_radius;
  return patch;
}

// Unrolled angles are cut opposite the reference direction (atan2 in (-pi, pi]); a face whose span
// reaches that cut would unroll in two pieces, so its reference moves to the middle of its span.
// Faces clear of the cut keep the X direction of their cylinder.
gp_Dir reference_within_span(const FaceRecord& face) {
  constexpr double pi = std::numbers::pi;
  const gp_Ax3& position = face.cylinder.Position();
  double u_min = 0.0;
  double u_max = 0.0;
  double v_min = 0.0;
  double v_max = 0.0;
  BRepTools::UVBounds(face.face, u_min, u_max, v_min, v_max);
  // The patch angle is u on a right-handed cylinder and -u on a left-handed one; either way the cut
  // falls on the odd multiples of pi.
  const double cut = pi + 2.0 * pi * std::ceil((u_min - 1e-9 - pi) / (2.0 * pi));
  if (cut > u_max + 1e-9) {
    return position.XDirection();
  }
  const double middle = (u_min + u_max) / 2.0;
  return gp_Dir(gp_Vec(position.XDirection()) * std::cos(middle) +
                gp_Vec(position.YDirection()) * std::sin(middle));
}

}  // namespace
}  // namespace plivorant::unfold
