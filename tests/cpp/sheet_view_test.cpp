#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Vec.hxx>

#include "fixtures/chiral_parts.hpp"
#include "fixtures/drawing_motions.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/reversed_planes.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

using fixtures::DxfLine;
using fixtures::DxfPoint;
using fixtures::HoledProfile;
using fixtures::PlaneMotion;
using fixtures::solid_component;

int sign_of(double value) { return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0); }

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// The flat's area times its thickness against the solid's volume; the mid surface of these parts
// meets it up to the sampling of the hole.
void expect_flat_holds_the_volume(const UnfoldedComponent& result, const TopoDS_Shape& solid) {
  const fixtures::DxfLoops loops =
      fixtures::join_loops(fixtures::lines_on_layer(fixtures::read_dxf_lines(result.generated_dxf), "CUT"));
  ASSERT_EQ(loops.problem, "");
  ASSERT_TRUE(result.thickness.has_value());
  const double volume = volume_of(solid);
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * *result.thickness, volume, 1e-3 * volume);
}

UnfoldedComponent unfold_one(const TopoDS_Shape& shape) {
  return SheetMetalUnfolder().unfold("part.step", {solid_component(shape, "part")}).at(0);
}

// The ways one solid reaches the unfolder: the mirror images among them make the other hand.
enum class Given { AS_BUILT, MIRRORED_SOLID, MIRRORING_PLACEMENT, THROUGH_STEP, REVERSED_PLANES };

struct GivenCase {
  const char* name;
  Given given;
  bool mirrors;
};

constexpr GivenCase kGivenCases[] = {
    {"as built", Given::AS_BUILT, false},
    {"mirrored solid", Given::MIRRORED_SOLID, true},
    {"mirroring placement in an assembly", Given::MIRRORING_PLACEMENT, true},
    {"through STEP", Given::THROUGH_STEP, false},
    {"through STEP with every plane's axis reversed", Given::REVERSED_PLANES, false},
};

UnfoldedComponent unfold_given(const TopoDS_Shape& shape, Given given) {
  switch (given) {
    case Given::AS_BUILT:
      return unfold_one(shape);
    case Given::MIRRORED_SOLID:
      return unfold_one(fixtures::mirrored_solid(shape));
    case Given::MIRRORING_PLACEMENT: {
      // Next to an instance as built, so that the mirrored one cannot borrow its pattern.
      const TopoDS_Shape mirrored = shape.Moved(TopLoc_Location(fixtures::mirror_across_x_plane()), false);
      return SheetMetalUnfolder()
          .unfold("assembly.step", {solid_component(shape, "part"), solid_component(mirrored, "mirrored")})
          .at(1);
    }
    case Given::THROUGH_STEP:
      return unfold_one(fixtures::through_step(shape, false));
    case Given::REVERSED_PLANES:
      return unfold_one(fixtures::through_step(shape, true));
  }
  throw std::logic_error("unknown way of giving the solid");
}

DxfPoint loop_centroid(const std::vector<DxfPoint>& loop) {
  double twice_area = 0.0;
  DxfPoint sum;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const DxfPoint& a = loop[k];
    const DxfPoint& b = loop[(k + 1) % loop.size()];
    const double w = a.x * b.y - b.x * a.y;
    twice_area += w;
    sum.x += (a.x + b.x) * w;
    sum.y += (a.y + b.y) * w;
  }
  return {sum.x / (3.0 * twice_area), sum.y / (3.0 * twice_area)};
}

// The centres of the drawing's outline and of its one hole (its smallest loop).
struct DrawnFeatures {
  DxfPoint outline_centre;
  DxfPoint hole_centre;
};

DrawnFeatures drawn_features(const std::string& dxf) {
  const fixtures::DxfLoops loops =
      fixtures::join_loops(fixtures::lines_on_layer(fixtures::read_dxf_lines(dxf), "CUT"));
  if (!loops.problem.empty() || loops.loops.size() != 2) {
    throw std::runtime_error("the drawing is not an outline with one hole: " + loops.problem);
  }
  const auto by_area = [](const std::vector<DxfPoint>& a, const std::vector<DxfPoint>& b) {
    return std::abs(fixtures::signed_area(a)) < std::abs(fixtures::signed_area(b));
  };
  const auto [hole, outline] = std::minmax_element(loops.loops.begin(), loops.loops.end(), by_area);
  return {loop_centroid(*outline), loop_centroid(*hole)};
}

// The bend of the part seen from the flange with the hole: the one after it along the profile
// or the one before it.
enum class Beside { AFTER, BEFORE };

const fixtures::ProfileBend& bend_beside(const HoledProfile& part, Beside beside) {
  return part.profile.bends.at(beside == Beside::AFTER ? part.flange : part.flange - 1);
}

// The hole centre's distance from the middle line of that bend, in the flat.
double hole_to_bend_line(const HoledProfile& part, Beside beside) {
  const fixtures::ProfileBend& bend = bend_beside(part, beside);
  const double half_arc = (bend.inner_radius + part.profile.thickness / 2.0) * std::abs(bend.angle_degrees) *
                          std::numbers::pi / 360.0;
  const double to_seam =
      beside == Beside::AFTER ? part.profile.flanges.at(part.flange) - part.hole.x : part.hole.x;
  return to_seam + half_arc;
}

// The hand of the solid at that bend: the sign of (the hole's offset along the bend line) x
// ((bend line direction x direction from the hole's flat to the flange) . direction the flange
// rises). The flange of the hole lies on 0 <= z <= t along +x; its left side, towards which a
// left turn rises, is -z; the bend lines run along +y.
int solid_hand(const HoledProfile& part, Beside beside) {
  const gp_Vec bend_line(0.0, 1.0, 0.0);
  const double offset = part.hole.y - part.profile.width / 2.0;
  const gp_Vec towards_flange = beside == Beside::AFTER ? gp_Vec(1.0, 0.0, 0.0) : gp_Vec(-1.0, 0.0, 0.0);
  const gp_Vec left(0.0, 0.0, -1.0);
  const gp_Vec rises = left * sign_of(bend_beside(part, beside).angle_degrees);
  return sign_of(offset * bend_line.Crossed(towards_flange).Dot(rises));
}

// The same hand of the flat folded back as its records say, seen as the drawing is: the viewer
// on +z, an UP flange folding towards them. Zero when no bend line lies at the distance.
int drawn_hand(const UnfoldedComponent& result, double hole_distance) {
  const DxfPoint hole = drawn_features(result.generated_dxf).hole_centre;
  for (const step::BendInfo& bend : result.bends) {
    const double length = std::hypot(bend.end.x - bend.start.x, bend.end.y - bend.start.y);
    const DxfPoint along{(bend.end.x - bend.start.x) / length, (bend.end.y - bend.start.y) / length};
    const DxfPoint middle{(bend.start.x + bend.end.x) / 2.0, (bend.start.y + bend.end.y) / 2.0};
    const DxfPoint from_middle{hole.x - middle.x, hole.y - middle.y};
    const double across = along.x * from_middle.y - along.y * from_middle.x;
    if (std::abs(std::abs(across) - hole_distance) > 0.01) {
      continue;
    }
    const gp_Vec bend_line(along.x, along.y, 0.0);
    const double offset = along.x * from_middle.x + along.y * from_middle.y;
    // Away from the hole's side of the bend line.
    const gp_Vec towards_flange = gp_Vec(-along.y, along.x, 0.0) * -sign_of(across);
    const gp_Vec rises(0.0, 0.0, bend.direction == step::BendDirection::UP ? 1.0 : -1.0);
    return sign_of(offset * bend_line.Crossed(towards_flange).Dot(rises));
  }
  return 0;
}

class FoldedHandTest : public testing::TestWithParam<HoledProfile> {};

// Folded back as its records say, the drawing makes the part that was drawn, not its mirror image,
// at every bend beside the holed flange and however the solid reaches the unfolder.
TEST_P(FoldedHandTest, TheFlatFoldsBackIntoTheSolidsHand) {
  const HoledProfile& part = GetParam();
  for (const GivenCase& c : kGivenCases) {
    SCOPED_TRACE(c.name);
    const UnfoldedComponent result = unfold_given(part.shape, c.given);
    expect_flat_holds_the_volume(result, part.shape);
    for (const Beside beside : {Beside::AFTER, Beside::BEFORE}) {
      if ((beside == Beside::AFTER && part.flange >= part.profile.bends.size()) ||
          (beside == Beside::BEFORE && part.flange == 0)) {
        continue;
      }
      SCOPED_TRACE(beside == Beside::AFTER ? "bend after the holed flange" : "bend before the holed flange");
      const int expected = solid_hand(part, beside) * (c.mirrors ? -1 : 1);
      ASSERT_NE(expected, 0);
      EXPECT_EQ(drawn_hand(result, hole_to_bend_line(part, beside)), expected);
    }
  }
}

// The records of two drawings of one part, each record found at the image of its bend line under
// the motion with the same direction, angles and radii. Empty when all are found.
std::string records_differ_under(const PlaneMotion& motion, const std::vector<step::BendInfo>& first,
                                 const std::vector<step::BendInfo>& second) {
  if (first.size() != second.size()) {
    return std::to_string(first.size()) + " records against " + std::to_string(second.size());
  }
  const auto near = [](const step::Point2D& a, const DxfPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y) <= 1e-4;
  };
  const auto same = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); };
  for (const step::BendInfo& bend : first) {
    const DxfPoint start = motion.apply({bend.start.x, bend.start.y});
    const DxfPoint end = motion.apply({bend.end.x, bend.end.y});
    const bool found = std::ranges::any_of(second, [&](const step::BendInfo& other) {
      return ((near(other.start, start) && near(other.end, end)) ||
              (near(other.start, end) && near(other.end, start))) &&
             other.direction == bend.direction && same(other.angle_degrees, bend.angle_degrees) &&
             same(other.signed_angle_degrees, bend.signed_angle_degrees) &&
             same(other.radius.value_or(-1.0), bend.radius.value_or(-1.0)) &&
             same(other.inside_radius.value_or(-1.0), bend.inside_radius.value_or(-1.0));
    });
    if (!found) {
      return bend.bend_id + " has no counterpart at the image of its line";
    }
  }
  return "";
}

// Mirror images give the same records and the mirror-image drawing; a file whose planes all carry
// reversed axes gives the same records and a drawing turned at most within its plane.
TEST_P(FoldedHandTest, MirrorImagesGiveMirrorImageDrawingsAndReversedAxesTurnOnlyInThePlane) {
  const HoledProfile& part = GetParam();
  struct Pair {
    const char* name;
    Given reference;
    Given other;
    bool reflects;
  };
  for (const Pair& pair : {Pair{"mirrored solid", Given::AS_BUILT, Given::MIRRORED_SOLID, true},
                           Pair{"mirroring placement", Given::AS_BUILT, Given::MIRRORING_PLACEMENT, true},
                           Pair{"reversed plane axes", Given::THROUGH_STEP, Given::REVERSED_PLANES, false}}) {
    SCOPED_TRACE(pair.name);
    const UnfoldedComponent reference = unfold_given(part.shape, pair.reference);
    const UnfoldedComponent other = unfold_given(part.shape, pair.other);
    EXPECT_EQ(other.thickness, reference.thickness);
    const std::vector<PlaneMotion> motions =
        fixtures::motions_between(reference.generated_dxf, other.generated_dxf);
    ASSERT_FALSE(motions.empty());
    for (const PlaneMotion& motion : motions) {
      EXPECT_EQ(motion.reflects, pair.reflects);
      EXPECT_EQ(records_differ_under(motion, reference.bends, other.bends), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ChiralParts, FoldedHandTest,
                         testing::Values(fixtures::chiral_l_bracket(), fixtures::chiral_hat()),
                         [](const testing::TestParamInfo<HoledProfile>& info) { return info.param.name; });

// The hand a plate's drawing shows: the sign of (the hole's offset along the long edge) x (long
// edge direction x hole offset) . viewer, for the drawing's viewer on +z.
int drawn_plate_hand(const std::string& dxf) {
  const DrawnFeatures features = drawn_features(dxf);
  const std::vector<DxfLine> stretches = fixtures::joined_stretches(fixtures::read_dxf_lines(dxf));
  const DxfLine& longest = *std::ranges::max_element(stretches, [](const DxfLine& a, const DxfLine& b) {
    return fixtures::length(a) < fixtures::length(b);
  });
  const gp_Vec edge(longest.end.x - longest.start.x, longest.end.y - longest.start.y, 0.0);
  const gp_Vec offset(features.hole_centre.x - features.outline_centre.x,
                      features.hole_centre.y - features.outline_centre.y, 0.0);
  return sign_of(edge.Dot(offset) * edge.Crossed(offset).Dot(gp_Vec(0.0, 0.0, 1.0)));
}

// A plate is drawn as seen from the outward side of its larger face, the one without the
// countersink: from below when the countersink is on top. Its mirror image gives the mirror-image
// drawing, its planes' axes reversed a drawing turned within its plane.
TEST(FlatPlateViewTest, IsSeenFromTheSolidNotFromAPlanesAxis) {
  struct Case {
    const char* name;
    fixtures::Countersink countersink;
    std::optional<gp_Vec> viewer;
  };
  for (const Case& c : {Case{"plain", fixtures::Countersink::NONE, std::nullopt},
                        Case{"countersunk on top", fixtures::Countersink::TOP, gp_Vec(0.0, 0.0, -1.0)},
                        Case{"countersunk below", fixtures::Countersink::BOTTOM, gp_Vec(0.0, 0.0, 1.0)}}) {
    SCOPED_TRACE(c.name);
    const TopoDS_Shape plate = fixtures::chiral_plate(c.countersink);
    for (const GivenCase& given : kGivenCases) {
      SCOPED_TRACE(given.name);
      const UnfoldedComponent result = unfold_given(plate, given.given);
      // A countersink takes material that the outline, cut at the hole's through size, keeps.
      if (c.countersink == fixtures::Countersink::NONE) {
        expect_flat_holds_the_volume(result, plate);
      }
      if (c.viewer) {
        const gp_Vec long_edge(1.0, 0.0, 0.0);
        const gp_Vec hole_offset(20.0, 8.0, 0.0);
        const int expected =
            sign_of(long_edge.Dot(hole_offset) * long_edge.Crossed(hole_offset).Dot(*c.viewer));
        EXPECT_EQ(drawn_plate_hand(result.generated_dxf), expected * (given.mirrors ? -1 : 1));
      }
    }
    for (const auto& [reference, other, reflects] :
         {std::tuple{Given::AS_BUILT, Given::MIRRORED_SOLID, true},
          std::tuple{Given::AS_BUILT, Given::MIRRORING_PLACEMENT, true},
          std::tuple{Given::THROUGH_STEP, Given::REVERSED_PLANES, false}}) {
      const std::vector<PlaneMotion> motions = fixtures::motions_between(
          unfold_given(plate, reference).generated_dxf, unfold_given(plate, other).generated_dxf);
      ASSERT_FALSE(motions.empty());
      for (const PlaneMotion& motion : motions) {
        EXPECT_EQ(motion.reflects, reflects);
      }
    }
  }
}

}  // namespace
}  // namespace plivorant::unfold
