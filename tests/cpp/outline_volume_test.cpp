#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gp_Pln.hxx>

#include "fixtures/cone_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/plate_fixtures.hpp"
#include "plivorant/unfold/detail/component_faces.hpp"
#include "plivorant/unfold/detail/enclosed_volume.hpp"
#include "plivorant/unfold/detail/flat_plate.hpp"
#include "plivorant/unfold/detail/outline_volume.hpp"

namespace plivorant::unfold {
namespace {

std::vector<Segment2D> closed_polygon(const std::vector<Point2D>& corners) {
  std::vector<Segment2D> lines;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point2D& a = corners[i];
    const Point2D& b = corners[(i + 1) % corners.size()];
    lines.push_back({a.x, a.y, b.x, b.y});
  }
  return lines;
}

std::vector<Segment2D> square(double x, double y, double side) {
  return closed_polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

std::vector<Segment2D> joined(std::vector<std::vector<Segment2D>> parts) {
  std::vector<Segment2D> all;
  for (const std::vector<Segment2D>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST(EnclosedOutlineArea, TakesOuterLoopsLessTheirHoles) {
  struct Case {
    std::string name;
    std::vector<Segment2D> cut;
    std::optional<double> area;
  };
  std::vector<Segment2D> open = square(0, 0, 10);
  open.pop_back();
  const std::vector<Case> cases{
      {"square", square(0, 0, 10), 100.0},
      {"square with a hole", joined({square(0, 0, 10), square(2, 2, 3)}), 91.0},
      {"island inside a hole", joined({square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}), 68.0},
      {"two flats side by side", joined({square(0, 0, 10), square(20, 0, 5)}), 125.0},
      {"squares meeting at a corner", joined({square(0, 0, 10), square(10, 10, 5)}), 125.0},
      {"lines that do not close", open, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> area = enclosed_outline_area(c.cut);
    ASSERT_EQ(area.has_value(), c.area.has_value()) << c.name;
    if (c.area) {
      EXPECT_NEAR(*area, *c.area, 1e-9) << c.name;
    }
  }
}

std::vector<Segment2D> loop_lines(const std::vector<fixtures::DxfPoint>& loop) {
  std::vector<Point2D> corners;
  for (const fixtures::DxfPoint& point : loop) {
    corners.push_back({point.x, point.y});
  }
  return closed_polygon(corners);
}

// The flat's loops, the outer one first: the largest by area.
std::vector<std::vector<fixtures::DxfPoint>> cut_loops(const std::string& dxf) {
  fixtures::DxfLoops loops =
      fixtures::join_loops(fixtures::lines_on_layer(fixtures::read_dxf_lines(dxf), "CUT"));
  EXPECT_EQ(loops.problem, "");
  std::ranges::sort(loops.loops, [](const auto& a, const auto& b) {
    return std::abs(fixtures::signed_area(a)) > std::abs(fixtures::signed_area(b));
  });
  return loops.loops;
}

struct PlateFlat {
  std::vector<std::vector<fixtures::DxfPoint>> loops;
  double volume = 0.0;
  double machined = 0.0;
};

PlateFlat plate_flat(const TopoDS_Shape& shape, double thickness) {
  const std::vector<FaceRecord> faces = build_face_records(shape);
  const std::optional<FlatPattern> flat = unfold_flat_plate(shape, faces);
  EXPECT_TRUE(flat);
  Patch sheet;
  sheet.mid_plane = gp_Pln(gp_Pnt(0, 0, 0.5 * thickness), gp_Dir(0, 0, 1));
  return {flat ? cut_loops(flat->dxf) : std::vector<std::vector<fixtures::DxfPoint>>{},
          std::abs(enclosed_volume(shape, faces)), machined_volume({sheet}, faces, thickness)};
}

std::vector<Segment2D> all_lines(const std::vector<std::vector<fixtures::DxfPoint>>& loops) {
  std::vector<Segment2D> lines;
  for (const auto& loop : loops) {
    const std::vector<Segment2D> own = loop_lines(loop);
    lines.insert(lines.end(), own.begin(), own.end());
  }
  return lines;
}

// Each plate's own flat holds its volume; the same flat with its smallest hole left out does not,
// while the face-area comparisons that come before hold either way.
TEST(OutlineHoldsVolume, RefusesAFlatThatLostAHole) {
  struct Case {
    std::string name;
    TopoDS_Shape shape;
  };
  const TopoDS_Shape plate = fixtures::rectangular_plate(100.0, 60.0, 2.0);
  const std::vector<Case> cases{
      {"round holes", fixtures::with_round_holes(plate, 2.0, {{20, 30, 5}, {80, 30, 6}})},
      {"countersunk on top",
       fixtures::with_countersunk_holes(plate, 2.0, {{30, 30, 6}, {70, 30, 7}}, 8.5, true)},
      {"countersunk below",
       fixtures::with_countersunk_holes(plate, 2.0, {{30, 30, 6}, {70, 30, 7}}, 8.5, false)},
  };
  for (const Case& c : cases) {
    PlateFlat flat = plate_flat(c.shape, 2.0);
    ASSERT_GE(flat.loops.size(), 3U) << c.name;
    EXPECT_TRUE(outline_holds_volume(all_lines(flat.loops), 2.0, flat.volume, flat.machined)) << c.name;
    flat.loops.pop_back();
    EXPECT_FALSE(outline_holds_volume(all_lines(flat.loops), 2.0, flat.volume, flat.machined)) << c.name;
  }
}

// The countersinks and counterbores take up to several per cent of these plates; the outline
// holds their volume only with what they take counted.
TEST(OutlineHoldsVolume, CountsWhatMachiningTakes) {
  struct Case {
    std::string name;
    TopoDS_Shape shape;
    double thickness = 0.0;
  };
  const std::vector<Case> cases{
      {"counterbored", fixtures::counterbored_plate(4), 8.0},
      {"countersunk",
       fixtures::with_countersunk_holes(fixtures::rectangular_plate(100.0, 60.0, 2.0), 2.0,
                                        {{30, 30, 6}, {70, 30, 7}}, 8.5, true),
       2.0},
  };
  for (const Case& c : cases) {
    const PlateFlat flat = plate_flat(c.shape, c.thickness);
    EXPECT_GT(flat.machined, kSheetVolumeTolerance * flat.volume) << c.name;
    EXPECT_TRUE(outline_holds_volume(all_lines(flat.loops), c.thickness, flat.volume, flat.machined))
        << c.name;
    EXPECT_FALSE(outline_holds_volume(all_lines(flat.loops), c.thickness, flat.volume, 0.0)) << c.name;
  }
}

TEST(OutlineHoldsVolume, RefusesAFlatWhoseNotchIsFilled) {
  // A plate 100 x 60 with a notch 20 x 10 in one long side, and its outline drawn without it.
  const std::vector<fixtures::PlanPoint> notched{{0, 0},  {40, 0},  {40, 10},  {60, 10},
                                                 {60, 0}, {100, 0}, {100, 60}, {0, 60}};
  const TopoDS_Shape shape = fixtures::polygon_plate(notched, 2.0);
  const std::vector<FaceRecord> faces = build_face_records(shape);
  const double volume = std::abs(enclosed_volume(shape, faces));
  std::vector<Point2D> corners;
  for (const fixtures::PlanPoint& point : notched) {
    corners.push_back({point.x, point.y});
  }
  EXPECT_TRUE(outline_holds_volume(closed_polygon(corners), 2.0, volume, 0.0));
  EXPECT_FALSE(
      outline_holds_volume(closed_polygon({{0, 0}, {100, 0}, {100, 60}, {0, 60}}), 2.0, volume, 0.0));
  EXPECT_FALSE(outline_holds_volume(closed_polygon(corners), 2.0, volume * 1.02, 0.0));
  EXPECT_TRUE(outline_holds_volume(closed_polygon(corners), 2.0, 0.0, 0.0));
}

}  // namespace
}  // namespace plivorant::unfold
