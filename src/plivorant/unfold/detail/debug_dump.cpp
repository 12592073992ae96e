#include "plivorant/unfold/detail/debug_dump.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <ostream>

#include "plivorant/unfold/detail/flat_layout.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"

namespace plivorant::unfold {
namespace {

constexpr const char* kTag = "[plivorant-step-debug]";
// Longer outer rings are summarised by their box only.
constexpr std::size_t kMaxListedPoints = 48;

void write_patch(std::ostream& out, const Patch& patch);

}  // namespace

bool debug_dump_requested(const std::string& stem) {
  const char* wanted = std::getenv("PLIVORANT_DEBUG_STEP_COMPONENT");
  return wanted != nullptr && stem == wanted;
}

void dump_debug(const std::string& stem, const std::vector<Patch>& patches) {
  if (!debug_dump_requested(stem)) {
    return;
  }
  std::cerr << kTag << " component=" << stem << " patches=" << patches.size() << '\n';
  for (const Patch& patch : patches) {
    write_patch(std::cerr, patch);
  }
}

namespace {

std::ostream& operator<<(std::ostream& out, const Point2D& point) {
  return out << '(' << point.x << ',' << point.y << ')';
}

std::ostream& operator<<(std::ostream& out, const FlatPoint& point) {
  return out << '(' << point.x() << ',' << point.y() << ')';
}

void write_box(std::ostream& out, const FlatPolygon& polygon) {
  // Starts inverted, so a polygon without points shows as such.
  double min_x = std::numeric_limits<double>::max();
  double min_y = std::numeric_limits<double>::max();
  double max_x = -std::numeric_limits<double>::max();
  double max_y = -std::numeric_limits<double>::max();
  const auto expand = [&](const FlatRing& ring) {
    for (const FlatPoint& point : ring) {
      min_x = std::min(min_x, point.x());
      min_y = std::min(min_y, point.y());
      max_x = std::max(max_x, point.x());
      max_y = std::max(max_y, point.y());
    }
  };
  if (!polygon.outer().empty()) {
    expand(polygon.outer());
  } else {
    std::ranges::for_each(polygon.inners(), expand);
  }
  out << kTag << "   bbox=(" << min_x << ',' << min_y << ")-(" << max_x << ',' << max_y
      << ") outer_points=" << polygon.outer().size() << '\n';
}

void write_patch(std::ostream& out, const Patch& patch) {
  out << kTag << " patch id=" << patch.id
      << " type=" << (patch.kind == PatchKind::PLANE ? "plane" : "cylinder") << " area=" << patch.area
      << " seams=" << patch.seams.size() << " centroid=" << patch.centroid;
  if (patch.placed) {
    out << " global=" << apply_transform(patch.transform, patch.centroid);
  }
  out << '\n';

  const PolygonList polygons = to_sheet_polygons(patch);
  out << kTag << "  polygons=" << polygons.size() << '\n';
  for (const FlatPolygon& polygon : polygons) {
    write_box(out, polygon);
    if (polygon.outer().size() <= kMaxListedPoints) {
      out << kTag << "   outer=";
      const char* separator = "";
      for (const FlatPoint& point : polygon.outer()) {
        out << separator << point;
        separator = " ";
      }
      out << '\n';
    }
  }

  for (const Seam& seam : patch.seams) {
    const auto [start, end] = seam_ends_2d(patch, seam);
    out << kTag << "  seam to=" << seam.to << " start=" << apply_transform(patch.transform, start)
        << " end=" << apply_transform(patch.transform, end) << " edge_ids=";
    const char* separator = "";
    for (const int edge_id : seam.edge_ids) {
      out << separator << edge_id;
      separator = ",";
    }
    out << '\n';
  }
}

}  // namespace
}  // namespace plivorant::unfold
