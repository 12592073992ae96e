/*
 * Tests dump_debug, which writes a line-oriented description of patches to std::cerr only when an
 * environment variable equals the component stem. Each test sets the variable, runs the dump
 * inside a CerrCapture through DebugDumpTest::dump, and compares the captured text. TearDown
 * unsets the variable so later tests start without it. The expected strings fix the prefix and the
 * layout of the patch, polygon and seam lines. They also fix the global centroid that only placed
 * patches get, the cap on listed outer points, and the box printed when a polygon has no outer
 * ring.
 */
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/patch_builders.hpp"
#include "plivorant/unfold/detail/debug_dump.hpp"

namespace plivorant::unfold {
namespace {

// dump_debug reads this variable, and its value must match the stem exactly for any output to
// appear.
constexpr const char* kVariable = "PLIVORANT_DEBUG_STEP_COMPONENT";

// Collects what is written to std::cerr while it lives.
class CerrCapture {
 public:
  // buffer_ is declared before previous_, so it is already built when std::cerr is pointed at its
  // buffer here.
  CerrCapture() : previous_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  // Restoring the saved buffer keeps std::cerr from pointing at the destroyed string stream once
  // the capture ends.
  ~CerrCapture() { std::cerr.rdbuf(previous_); }
  // Copying is disabled so that two objects can never both restore the same saved buffer.
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;

  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

class DebugDumpTest : public testing::Test {
 protected:
  // Without this, a value set by one test would still enable output in the next one.
  void TearDown() override { unsetenv(kVariable); }

  static std::string dump(const std::string& stem, const std::vector<Patch>& patches) {
    // The capture lives only for this call, so anything the test writes afterwards reaches the
    // real std::cerr.
    const CerrCapture capture;
    dump_debug(stem, patches);
    return capture.text();
  }
};

// A placed 20 x 10 plate with one seam along its right side.
Patch plate() {
  // The frame has its origin at (0,0,0) with axes x and y, so local points equal global ones and
  // the centroid (10, 5) prints again as global=(10,5).
  Patch patch = fixtures::plane_patch(1, gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  patch.area = 200;
  patch.centroid = {10, 5};
  // Only placed patches get the global= centroid; the unplaced bend and holes patches print none.
  patch.placed = true;
  patch.cached_polygons = PolygonList{fixtures::rectangle(0, 0, 20, 10)};
  Seam seam = fixtures::seam_to(2, {}, {});
  seam.start = gp_Pnt(20, 0, 0);
  seam.end = gp_Pnt(20, 10, 0);
  // The ids are printed joined by commas, as edge_ids=7,12; an empty list prints nothing after the
  // equals sign.
  seam.edge_ids = {7, 12};
  patch.seams.push_back(seam);
  return patch;
}

TEST_F(DebugDumpTest, WritesEveryPatchWithItsPolygonsAndSeams) {
  Patch bend = fixtures::cylinder_patch(2, gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, -1), 2.0);
  bend.area = 12.5;
  // The default stream precision gives six significant digits, so 1/3 prints as 0.333333.
  bend.centroid = {0.5, 1.0 / 3.0};
  // The translation shows in the seam ends: the stored (0,0) and (0,5) print as (1,2) and (1,7).
  bend.transform.tx = 1;
  bend.transform.ty = 2;
  // An empty list still produces its polygons=0 line.
  bend.cached_polygons = PolygonList{};
  // Stored ends of a cylinder seam, mapped although the patch is not placed.
  bend.seams.push_back(fixtures::seam_to(1, {0, 0}, {0, 5}));
  setenv(kVariable, "bracket", 1);

  EXPECT_EQ(dump("bracket", {plate(), bend}),
            "[plivorant-step-debug] component=bracket patches=2\n"
            "[plivorant-step-debug] patch id=1 type=plane area=200 seams=1 centroid=(10,5) global=(10,5)\n"
            "[plivorant-step-debug]  polygons=1\n"
            "[plivorant-step-debug]   bbox=(0,0)-(20,10) outer_points=5\n"
            "[plivorant-step-debug]   outer=(0,0) (0,10) (20,10) (20,0) (0,0)\n"
            "[plivorant-step-debug]  seam to=2 start=(20,0) end=(20,10) edge_ids=7,12\n"
            "[plivorant-step-debug] patch id=2 type=cylinder area=12.5 seams=1 centroid=(0.5,0.333333)\n"
            "[plivorant-step-debug]  polygons=0\n"
            "[plivorant-step-debug]  seam to=1 start=(1,2) end=(1,7) edge_ids=\n");
}

TEST_F(DebugDumpTest, WritesNothingUnlessTheVariableIsExactlyTheStem) {
  // Each value differs from the stem only by emptiness, a space, letter case or a suffix, so any
  // match short of exact equality would print.
  for (const char* value : {"", "bracket ", "Bracket", " bracket", "bracket_2"}) {
    SCOPED_TRACE(std::string("value '") + value + "'");
    setenv(kVariable, value, 1);
    EXPECT_EQ(dump("bracket", {plate()}), "");
  }
  unsetenv(kVariable);
  EXPECT_EQ(dump("bracket", {plate()}), "");
  EXPECT_EQ(dump("", {plate()}), "");
}

TEST_F(DebugDumpTest, ListsOuterRingsOfAtMost48Points) {
  setenv(kVariable, "ring", 1);
  // 48 and 49 straddle the limit: both print outer_points, but only the 48-point ring also lists
  // its points.
  for (const int points : {48, 49}) {
    SCOPED_TRACE(points);
    std::vector<Point2D> ring;
    // Places points - 1 distinct points clockwise on the unit circle; the closing copy of the
    // first point makes the ring exactly points long, e.g. 47 + 1 = 48.
    for (int i = 0; i + 1 < points; ++i) {
      const double angle = -2.0 * std::numbers::pi * i / (points - 1);
      ring.push_back({std::cos(angle), std::sin(angle)});
    }
    ring.push_back(ring.front());
    Patch patch = plate();
    patch.seams.clear();
    patch.cached_polygons = PolygonList{fixtures::polygon_of(ring)};
    const std::string text = dump("ring", {patch});
    EXPECT_NE(text.find(" outer_points=" + std::to_string(points) + "\n"), std::string::npos) << text;
    // The outer= line carries three leading spaces, so this finds only the listed ring.
    EXPECT_EQ(text.find("   outer=") != std::string::npos, points == 48) << text;
  }
}

TEST_F(DebugDumpTest, BoxesFallBackToInnerRingsAndThenToTheInvertedBox) {
  FlatPolygon holes_only;
  // holes_only has an empty outer ring and a single inner ring, so its box comes from that inner
  // ring: (1,2)-(3,5).
  holes_only.inners().push_back(fixtures::polygon_of({{1, 2}, {3, 2}, {3, 5}, {1, 2}}).outer());
  Patch patch = plate();
  patch.seams.clear();
  // Unplaced, so the patch line ends at the centroid with no global= part.
  patch.placed = false;
  // The second polygon has no rings at all, so its box keeps the start values of plus and minus
  // the largest double, printed as 1.79769e+308.
  patch.cached_polygons = PolygonList{holes_only, FlatPolygon{}};
  setenv(kVariable, "holes", 1);

  EXPECT_EQ(dump("holes", {patch}),
            "[plivorant-step-debug] component=holes patches=1\n"
            "[plivorant-step-debug] patch id=1 type=plane area=200 seams=0 centroid=(10,5)\n"
            "[plivorant-step-debug]  polygons=2\n"
            "[plivorant-step-debug]   bbox=(1,2)-(3,5) outer_points=0\n"
            "[plivorant-step-debug]   outer=\n"
            "[plivorant-step-debug]   bbox=(1.79769e+308,1.79769e+308)-(-1.79769e+308,-1.79769e+308) "
            "outer_points=0\n"
            "[plivorant-step-debug]   outer=\n");
}

}  // namespace
}  // namespace plivorant::unfold
