#include "plivorant/unfold/detail/bent_part.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "plivorant/unfold/detail/bend_records.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/countersinks.hpp"
#include "plivorant/unfold/detail/cut_outline.hpp"
#include "plivorant/unfold/detail/debug_dump.hpp"
#include "plivorant/unfold/detail/dxf_writer.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/flat_layout.hpp"
#include "plivorant/unfold/detail/loop_splitting.hpp"
#include "plivorant/unfold/detail/outline_volume.hpp"
#include "plivorant/unfold/detail/patch_geometry.hpp"
#include "plivorant/unfold/detail/seam_graph.hpp"
#include "plivorant/unfold/detail/sheet_envelope.hpp"
#include "plivorant/unfold/detail/sheet_view.hpp"
#include "plivorant/unfold/detail/slanted_sides.hpp"
#include "plivorant/unfold/detail/split_bends.hpp"
#include "plivorant/unfold/detail/thickness_pairing.hpp"

namespace plivorant::unfold {
namespace {

FlatPattern unfold_sheet(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces, double t,
                         std::vector<Patch> patches, const std::string& stem);
bool patches_account_for_volume(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces,
                                double volume, double thickness);
bool has_sharp_fold(const std::vector<Patch>& patches);
bool cut_lines_close(const std::vector<Segment2D>& cut);
std::vector<Segment2D> open_pattern_cut(const std::vector<Patch>& patches);
std::vector<Segment2D> bend_seam_cutters(const std::vector<Patch>& patches,
                                         const std::vector<PolygonList>& sheets);

}  // namespace

FlatPattern unfold_bent_part(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces,
                             const std::string& stem) {
  const std::optional<double> thickness = estimate_sheet_thickness(faces);
  if (!thickness) {
    throw std::runtime_error(
        "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so the "
        "native unfold kernel cannot derive a precise flat pattern.");
  }
  std::vector<Patch> patches = build_patches(faces, *thickness);
  if (const std::optional<TopoDS_Shape> joined = join_split_bends(shape, patches)) {
    const std::vector<FaceRecord> joined_faces = build_face_records(*joined);
    std::vector<Patch> joined_patches = build_patches(joined_faces, *thickness);
    if (join_split_bends(*joined, joined_patches)) {
      throw std::runtime_error(
          "STEP exact flattening failed: the faces of a bend that the file splits in several could not be "
          "joined into one bend.");
    }
    return unfold_sheet(*joined, joined_faces, *thickness, std::move(joined_patches), stem);
  }
  return unfold_sheet(shape, faces, *thickness, std::move(patches), stem);
}

namespace {

FlatPattern unfold_sheet(const TopoDS_Shape& shape, const std::vector<FaceRecord>& faces, double t,
                         std::vector<Patch> patches, const std::string& stem) {
  const double volume = enclosed_volume(shape, faces);
  if (patches.empty() || !patches_account_for_volume(patches, faces, volume, t) ||
      !faces_lie_within_sheet(patches, faces)) {
    throw std::runtime_error(kNoSurfaceGraph);
  }
  record_slanted_sides(patches, faces);

  build_seams(shape, patches, t);
  // A fold without a bend cylinder would be laid flat with no bend line to press along.
  if (has_sharp_fold(patches)) {
    throw std::runtime_error(kNoSurfaceGraph);
  }
  const bool closed = split_closed_loops(patches);
  anchor_single_seam_planes(patches);
  compute_patch_centroids(patches, faces);
  layout_patches(patches);
  show_up_side(patches, faces);
  dump_debug(stem, patches);

  // A split ring's boxed outline already closes across its cut wall.
  const std::vector<Segment2D> cut = closed ? closed_cut_segments(patches) : open_pattern_cut(patches);
  // An outline that does not close cannot be cut. Real parts show it where the removal of the bend
  // seam lines takes away a stretch of true outline.
  if (cut.empty() || !cut_lines_close(cut)) {
    throw std::runtime_error(
        "STEP exact flattening failed: no supported cut geometry was detected after unfolding the "
        "component.");
  }
  if (!outline_holds_volume(cut, t, volume, machined_volume(patches, faces, t))) {
    throw std::runtime_error(kOutlineMissesVolume);
  }

  std::vector<step::BendInfo> bends = build_bend_infos(patches);
  std::vector<Segment2D> bend_segments;
  bend_segments.reserve(bends.size());
  for (const step::BendInfo& bend : bends) {
    bend_segments.push_back({bend.start.x, bend.start.y, bend.end.x, bend.end.y});
  }

  FlatPattern pattern;
  pattern.dxf = build_dxf(cut, bend_segments);
  pattern.thickness = t;
  pattern.bends = std::move(bends);
  pattern.has_bends = !bend_segments.empty();
  return pattern;
}

bool patches_account_for_volume(const std::vector<Patch>& patches, const std::vector<FaceRecord>& faces,
                                double volume, double thickness) {
  // Open shells bound no volume to compare with.
  if (!(volume > 0.0)) {
    return true;
  }
  double mid_surface_area = 0.0;
  for (const Patch& patch : patches) {
    mid_surface_area += 0.5 * (faces.at(patch.face_a - 1).area + faces.at(patch.face_b - 1).area);
  }
  const std::optional<double> beside_cones = volume_beside_cones(patches, faces);
  return beside_cones && sheet_holds_volume(mid_surface_area * thickness + *beside_cones, volume);
}

bool has_sharp_fold(const std::vector<Patch>& patches) {
  std::map<int, const Patch*> by_id;
  for (const Patch& patch : patches) {
    by_id.try_emplace(patch.id, &patch);
  }
  for (const Patch& patch : patches) {
    if (patch.kind != PatchKind::PLANE) {
      continue;
    }
    for (const Seam& seam : patch.seams) {
      const Patch& neighbour = *by_id.at(seam.to);
      // Coplanar neighbours are one face split in two; the parallel test matches the pairing's.
      if (neighbour.kind == PatchKind::PLANE &&
          std::abs(patch.mid_plane.Axis().Direction().Dot(neighbour.mid_plane.Axis().Direction())) < 0.999) {
        return true;
      }
    }
  }
  return false;
}

// Every end point of a closed outline, on the segment-key grid, ends an even number of lines.
bool cut_lines_close(const std::vector<Segment2D>& cut) {
  std::map<std::pair<std::int64_t, std::int64_t>, int> line_ends;
  for (const Segment2D& segment : cut) {
    const SegmentKey key = make_segment_key(segment);
    ++line_ends[{key.ax, key.ay}];
    ++line_ends[{key.bx, key.by}];
  }
  return std::ranges::all_of(line_ends, [](const auto& end) { return end.second % 2 == 0; });
}

// The union outline without the stretches on bend seam lines, merged with the patches' own cut
// lines; a patch line replaces an outline segment of the same key.
std::vector<Segment2D> open_pattern_cut(const std::vector<Patch>& patches) {
  std::vector<PolygonList> sheets;
  sheets.reserve(patches.size());
  PolygonList all;
  for (const Patch& patch : patches) {
    sheets.push_back(to_sheet_polygons(patch));
    all.insert(all.end(), sheets.back().begin(), sheets.back().end());
  }
  const std::vector<Segment2D> outline =
      subtract_collinear_overlaps(outline_segments(all, true), bend_seam_cutters(patches, sheets));
  const std::vector<Segment2D> extra = collect_patch_segments(patches);

  std::map<SegmentKey, Segment2D> merged;
  for (const std::vector<Segment2D>* list : {&outline, &extra}) {
    for (const Segment2D& segment : *list) {
      if (segment_length(segment) > 1e-6) {
        merged.insert_or_assign(make_segment_key(segment), segment);
      }
    }
  }
  return key_ordered(merged);
}

// Sheet images of the seam lines of every placed bend, also of one that a flange cut in two meets
// along two seams on one side; the first line of a key wins. A seam line cuts only where the bend
// and its neighbour meet: where the seam runs on past one of them (a bend end cut on a slant), the
// other's edge there is true outline.
std::vector<Segment2D> bend_seam_cutters(const std::vector<Patch>& patches,
                                         const std::vector<PolygonList>& sheets) {
  std::map<int, std::size_t> positions;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    positions.try_emplace(patches[k].id, k);
  }
  std::map<SegmentKey, Segment2D> cutters;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const Patch& patch = patches[k];
    if (patch.kind != PatchKind::CYLINDER || patch.seams.size() < 2 || !patch.placed) {
      continue;
    }
    for (const Seam& seam : patch.seams) {
      const Point2D a = apply_transform(patch.transform, seam.start_2d);
      const Point2D b = apply_transform(patch.transform, seam.end_2d);
      const Segment2D line{a.x, a.y, b.x, b.y};
      if (segment_length(line) <= 1e-6) {
        continue;
      }
      for (const Segment2D& piece : shared_border(line, sheets[k], sheets[positions.at(seam.to)])) {
        cutters.try_emplace(make_segment_key(piece), piece);
      }
    }
  }
  return key_ordered(cutters);
}

}  // namespace
}  // namespace plivorant::unfold
