#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepBuilderAPI_Transform.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/chiral_parts.hpp"
#include "fixtures/drawing_motions.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/sheet_feature_fixtures.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/component_extractor.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

namespace fs = std::filesystem;
using fixtures::DxfPoint;
using fixtures::PlaneMotion;

struct Subject {
  std::string name;
  TopoDS_Shape shape;
};

// Where a part may lie: turned about axes off the coordinate axes, mirrored through a plane that
// is none of the coordinate planes, and both.
struct Placement {
  const char* name;
  gp_Trsf motion;
  bool mirrors;
};

gp_Trsf turned(const gp_Dir& axis, double degrees) {
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(7.0, -3.0, 11.0), axis), degrees * M_PI / 180.0);
  return turn;
}

gp_Trsf mirrored_through(const gp_Dir& normal) {
  gp_Trsf mirror;
  mirror.SetMirror(gp_Ax2(gp_Pnt(-4.0, 9.0, 2.0), normal));
  return mirror;
}

std::vector<Placement> placements() {
  const gp_Trsf mirror = mirrored_through(gp_Dir(0.3, -0.5, 0.8));
  const gp_Trsf first = turned(gp_Dir(1.0, 2.0, 3.0), 37.0);
  const gp_Trsf second = turned(gp_Dir(-2.0, 0.5, 1.0), 131.0);
  return {
      {"mirrored through a slanted plane", mirror, true},
      {"mirrored through the plane x = 5", fixtures::mirror_across_x_plane(), true},
      {"turned 37 degrees about (1, 2, 3)", first, false},
      {"turned 131 degrees about (-2, 0.5, 1)", second, false},
      {"mirrored, then turned 37 degrees", first * mirror, true},
      {"mirrored, then turned 131 degrees", second * mirror, true},
  };
}

UnfoldedComponent unfold_one(const TopoDS_Shape& shape) {
  return SheetMetalUnfolder().unfold("part.step", {fixtures::solid_component(shape, "part")}).at(0);
}

bool same_line(const DxfPoint& a0, const DxfPoint& a1, const DxfPoint& b0, const DxfPoint& b1) {
  constexpr double kTolerance = 1e-4;
  const auto near = [](const DxfPoint& p, const DxfPoint& q) {
    return std::hypot(p.x - q.x, p.y - q.y) <= kTolerance;
  };
  return (near(a0, b0) && near(a1, b1)) || (near(a0, b1) && near(a1, b0));
}

// Empty when the motion carries every bend line of the first result onto one of the second whose
// record is the same; otherwise the first bend that finds none.
std::string bends_differ(const PlaneMotion& motion, const std::vector<step::BendInfo>& first,
                         const std::vector<step::BendInfo>& second) {
  for (const step::BendInfo& bend : first) {
    const DxfPoint start = motion.apply({bend.start.x, bend.start.y});
    const DxfPoint end = motion.apply({bend.end.x, bend.end.y});
    bool found = false;
    for (const step::BendInfo& other : second) {
      if (same_line(start, end, {other.start.x, other.start.y}, {other.end.x, other.end.y}) &&
          other.direction == bend.direction && std::abs(other.angle_degrees - bend.angle_degrees) <= 1e-6 &&
          std::abs(other.signed_angle_degrees - bend.signed_angle_degrees) <= 1e-6 &&
          other.radius.has_value() == bend.radius.has_value() &&
          (!bend.radius || std::abs(*other.radius - *bend.radius) <= 1e-6) &&
          other.inside_radius.has_value() == bend.inside_radius.has_value() &&
          (!bend.inside_radius || std::abs(*other.inside_radius - *bend.inside_radius) <= 1e-6)) {
        found = true;
        break;
      }
    }
    if (!found) {
      return bend.bend_id + " (angle " + std::to_string(bend.signed_angle_degrees) + ")";
    }
  }
  return "";
}

// Empty when the part unfolds where it lies with the records of the part as given, on a drawing
// that a motion of the plane carries onto the given one's, a reflection exactly for a mirror image.
std::string compare_placed(const Subject& subject, const UnfoldedComponent& expected,
                           const Placement& placement) {
  UnfoldedComponent result;
  try {
    result = unfold_one(BRepBuilderAPI_Transform(subject.shape, placement.motion, true).Shape());
  } catch (const std::exception& error) {
    return "fails: " + std::string(error.what());
  } catch (const Standard_Failure& failure) {
    return std::string("fails in OpenCASCADE: ") + failure.GetMessageString();
  }
  if (!result.thickness || std::abs(*result.thickness - *expected.thickness) > 1e-6) {
    return "gives another thickness";
  }
  if (result.bends.size() != expected.bends.size()) {
    return "gives " + std::to_string(result.bends.size()) + " bends, not " +
           std::to_string(expected.bends.size());
  }
  std::string differs = "gives a drawing that no motion of the plane carries onto the given one";
  for (const PlaneMotion& motion : fixtures::motions_between(expected.generated_dxf, result.generated_dxf)) {
    if (motion.reflects != placement.mirrors) {
      differs =
          placement.mirrors ? "gives a drawing that is not the mirror image" : "gives a mirror-image drawing";
      continue;
    }
    const std::string bend = bends_differ(motion, expected.bends, result.bends);
    if (bend.empty()) {
      return "";
    }
    differs = "gives another record for " + bend;
  }
  return differs;
}

void expect_placement_invariance(const std::vector<Subject>& subjects) {
  int bent = 0;
  for (const Subject& subject : subjects) {
    UnfoldedComponent expected;
    try {
      expected = unfold_one(subject.shape);
    } catch (const std::exception&) {
      continue;
    }
    if (expected.bends.empty()) {
      continue;
    }
    ++bent;
    for (const Placement& placement : placements()) {
      EXPECT_EQ(compare_placed(subject, expected, placement), "") << subject.name << ", " << placement.name;
    }
  }
  EXPECT_GT(bent, 0);
}

TEST(PlacementInvarianceTest, BentCorpusComponentsGiveTheirRecordsWhereverTheyLie) {
  if (!fs::exists(PLIVORANT_CORPUS_DIR)) {
    GTEST_SKIP() << "no corpus at " << PLIVORANT_CORPUS_DIR;
  }
  std::vector<Subject> subjects;
  for (const auto& entry : fs::directory_iterator(PLIVORANT_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".step" && extension != ".STEP" && extension != ".stp") {
      continue;
    }
    for (const step::SourceComponent& component :
         step::ComponentExtractor().extract_file(entry.path()).source_components) {
      subjects.push_back({entry.path().filename().string() + " " + component.component_id, component.shape});
    }
  }
  expect_placement_invariance(subjects);
}

TEST(PlacementInvarianceTest, BentFixturesGiveTheirRecordsWhereverTheyLie) {
  std::vector<Subject> subjects;
  for (const fixtures::BentPart& part : fixtures::all_bent_parts()) {
    subjects.push_back({part.name, part.shape});
  }
  for (const auto& [name, shape] : fixtures::sheet_feature_fixtures()) {
    subjects.push_back({name, shape});
  }
  for (const fixtures::HoledProfile& part : {fixtures::chiral_l_bracket(), fixtures::chiral_hat()}) {
    subjects.push_back({part.name, part.shape});
  }
  expect_placement_invariance(subjects);
}

}  // namespace
}  // namespace plivorant::unfold
