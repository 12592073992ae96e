#pragma once

#include <map>
#include <vector>

#include "plivorant/unfold/detail/records.hpp"

namespace plivorant::unfold {

struct LoopCut {
  int patch_id = 0;
  int seam_for_a = 0;
  int seam_for_b = 0;
  Point2D cut_start;
  Point2D cut_end;
  PolygonList part_a;
  PolygonList part_b;
  double oblique = 0.0;
  double area = 0.0;
};

// Cuts every closed ring of patches open through one planar patch; true when one was cut.
bool split_closed_loops(std::vector<Patch>& patches);

void anchor_single_seam_planes(std::vector<Patch>& patches);

std::vector<Point2D> ring_line_intersections(const FlatRing& ring, const Point2D& normal, double offset);

FlatPolygon make_strip_rectangle(const Point2D& u, const Point2D& v, double s0, double s1, double t0,
                                 double t1);

PolygonList keep_polygons_with_area(const PolygonList& polygons);

void relink_seam(const std::map<int, std::size_t>& index_by_id, std::vector<Patch>& patches, int old_id,
                 int neighbour_id, int new_id);

}  // namespace plivorant::unfold
