#include "plivorant/unfold/detail/sheet_walls.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include "plivorant/unfold/detail/countersinks.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

// How far, as a part of a sheet's thickness, a wall's edges may end from the two sides of the sheet
// it stands across. Walls cut through a sheet end on its sides to rounding, while a bend's faces
// leave one side and rise a radius and a flange beyond the other.
constexpr double kWallReachTolerance = 0.1;

// The material between the two sides of a sheet, measured along their normal.
struct Slab {
  gp_XYZ normal;
  double low = 0.0;
  double high = 0.0;
};

Slab slab_of(const FaceRecord& a, const FaceRecord& b) {
  const gp_XYZ normal = a.plane.Axis().Direction().XYZ();
  const double side_a = normal.Dot(a.plane.Location().XYZ());
  const double side_b = normal.Dot(b.plane.Location().XYZ());
  return {normal, std::min(side_a, side_b), std::max(side_a, side_b)};
}

std::vector<Slab> slabs_of(const std::vector<FaceRecord>& faces, const std::vector<FacePair>& sheets) {
  std::vector<Slab> slabs;
  slabs.reserve(sheets.size());
  for (const FacePair& sheet : sheets) {
    slabs.push_back(slab_of(faces[sheet.i], faces[sheet.j]));
  }
  return slabs;
}

// The points sampled along each face's edges, sampled once when first asked for.
class EdgePoints {
 public:
  explicit EdgePoints(const std::vector<FaceRecord>& faces) : faces_(faces), points_(faces.size()) {}

  const std::vector<gp_Pnt>& of(int position) {
    std::optional<std::vector<gp_Pnt>>& points = points_[position];
    if (!points) {
      points.emplace();
      for (TopExp_Explorer edges(faces_[position].face, TopAbs_EDGE); edges.More(); edges.Next()) {
        const std::vector<gp_Pnt> samples = sample_edge_points(TopoDS::Edge(edges.Current()));
        points->insert(points->end(), samples.begin(), samples.end());
      }
    }
    return *points;
  }

 private:
  const std::vector<FaceRecord>& faces_;
  std::vector<std::optional<std::vector<gp_Pnt>>> points_;
};

bool reaches_across(const std::vector<gp_Pnt>& points, const Slab& slab) {
  if (points.empty()) {
    return false;
  }
  const double slack = kWallReachTolerance * (slab.high - slab.low);
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  for (const gp_Pnt& point : points) {
    const double depth = slab.normal.Dot(point.XYZ());
    if (depth < slab.low - slack || depth > slab.high + slack) {
      return false;
    }
    lowest = std::min(lowest, depth);
    highest = std::max(highest, depth);
  }
  return lowest <= slab.low + slack && highest >= slab.high - slack;
}

bool pair_reaches_across(EdgePoints& points, const FacePair& pair, const Slab& slab) {
  return reaches_across(points.of(pair.i), slab) && reaches_across(points.of(pair.j), slab);
}

bool share_a_face(const FacePair& a, const FacePair& b) {
  return a.i == b.i || a.i == b.j || a.j == b.i || a.j == b.j;
}

}  // namespace

bool faces_bound_sheet(const FaceRecord& a, const FaceRecord& b) {
  const gp_Dir outward_a = outward_normal(a);
  return outward_a.Dot(outward_normal(b)) < 0.0 &&
         gp_Vec(a.plane.Location(), b.plane.Location()).Dot(gp_Vec(outward_a)) < 0.0;
}

std::vector<FacePair> without_cylinder_walls(const std::vector<FaceRecord>& faces,
                                             const std::vector<FacePair>& cylinder_pairs,
                                             const std::vector<FacePair>& sheets) {
  const std::vector<Slab> slabs = slabs_of(faces, sheets);
  EdgePoints points(faces);
  const std::vector<std::vector<int>> cones = cones_beside_cylinders(faces);
  // A countersunk hole's wall ends inside the sheet, where its cone takes over up to the side.
  const auto wall_reaches_across = [&](int position, const Slab& slab) {
    if (cones[position].empty()) {
      return reaches_across(points.of(position), slab);
    }
    std::vector<gp_Pnt> wall = points.of(position);
    for (const int cone : cones[position]) {
      const std::vector<gp_Pnt>& cone_points = points.of(cone);
      wall.insert(wall.end(), cone_points.begin(), cone_points.end());
    }
    return reaches_across(wall, slab);
  };
  std::vector<FacePair> kept;
  for (const FacePair& pair : cylinder_pairs) {
    if (std::ranges::none_of(slabs, [&](const Slab& slab) {
          return wall_reaches_across(pair.i, slab) && wall_reaches_across(pair.j, slab);
        })) {
      kept.push_back(pair);
    }
  }
  return kept;
}

std::vector<FacePair> without_web_walls(const std::vector<FaceRecord>& faces,
                                        const std::vector<FacePair>& pairs) {
  const std::vector<Slab> slabs = slabs_of(faces, pairs);
  EdgePoints points(faces);
  std::vector<FacePair> kept;
  for (std::size_t c = 0; c < pairs.size(); ++c) {
    bool web = false;
    for (std::size_t s = 0; s < pairs.size() && !web; ++s) {
      web = !share_a_face(pairs[c], pairs[s]) && pair_reaches_across(points, pairs[c], slabs[s]) &&
            !pair_reaches_across(points, pairs[s], slabs[c]);
    }
    if (!web) {
      kept.push_back(pairs[c]);
    }
  }
  return kept;
}

}  // namespace plivorant::unfold
