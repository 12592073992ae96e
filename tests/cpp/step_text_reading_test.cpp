#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>

#include "fixtures/plate_fixtures.hpp"
#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/core/error.hpp"
#include "plivorant/step/step_unpacker.hpp"

namespace plivorant::step {
namespace {

using fixtures::ScratchDirectory;

// Sets the length unit OpenCASCADE writes in, for as long as it lives.
class WrittenLengthUnit {
 public:
  explicit WrittenLengthUnit(const char* unit)
      : previous_((STEPControl_Controller::Init(), Interface_Static::CVal(kSetting))) {
    if (!Interface_Static::SetCVal(kSetting, unit)) {
      throw std::runtime_error("The written length unit could not be set.");
    }
  }
  ~WrittenLengthUnit() { Interface_Static::SetCVal(kSetting, previous_.c_str()); }
  WrittenLengthUnit(const WrittenLengthUnit&) = delete;
  WrittenLengthUnit& operator=(const WrittenLengthUnit&) = delete;

 private:
  static constexpr char kSetting[] = "write.step.unit";
  std::string previous_;
};

constexpr double kThickness = 2.0;

// A plate with two holes as OpenCASCADE writes it in the given length unit.
std::string plate_text(const ScratchDirectory& scratch, const char* unit) {
  const WrittenLengthUnit written(unit);
  const TopoDS_Shape plate = fixtures::with_round_holes(fixtures::rectangular_plate(80.0, 50.0, kThickness),
                                                        kThickness, {{20.0, 25.0, 4.0}, {60.0, 25.0, 6.5}});
  const auto path = scratch.file(std::string("plate-") + unit + ".step");
  fixtures::write_step_file(plate, path);
  return fixtures::read_binary_file(path);
}

// Every complex record of units with its parts rotated by one: the first part written last.
std::string with_unit_parts_rotated(const std::string& text) {
  static const std::regex record(R"((#\d+ = \()((?:\s*[A-Z_]+\([^()]*\))+)(\s*\);))");
  static const std::regex part(R"([A-Z_]+\([^()]*\))");
  std::string rotated;
  auto copied = text.cbegin();
  int changed = 0;
  for (std::sregex_iterator match(text.begin(), text.end(), record), end; match != end; ++match) {
    const std::string body = (*match)[2];
    if (body.find("_UNIT(") == std::string::npos) {
      continue;
    }
    std::vector<std::string> parts;
    for (std::sregex_iterator found(body.begin(), body.end(), part); found != std::sregex_iterator();
         ++found) {
      parts.push_back(found->str());
    }
    std::string joined;
    for (std::size_t k = 1; k <= parts.size(); ++k) {
      joined += parts[k % parts.size()];
    }
    rotated.append(copied, (*match)[0].first);
    rotated += (*match)[1].str() + joined + (*match)[3].str();
    copied = (*match)[0].second;
    ++changed;
  }
  rotated.append(copied, text.cend());
  EXPECT_GE(changed, 3) << "every unit of the plate's context";
  return rotated;
}

void expect_same_unfolding(const UnpackResult& result, const UnpackResult& expected) {
  ASSERT_EQ(result.components.size(), expected.components.size());
  for (std::size_t k = 0; k < expected.components.size(); ++k) {
    const UnpackedComponent& component = result.components[k];
    const UnpackedComponent& want = expected.components[k];
    EXPECT_EQ(component.summary.component_name, want.summary.component_name);
    EXPECT_EQ(component.thickness, want.thickness);
    EXPECT_EQ(component.generated_dxf, want.generated_dxf);
    ASSERT_EQ(component.bends.size(), want.bends.size());
  }
}

class OutOfOrderUnitsTest : public testing::TestWithParam<const char*> {};

// The parts of a complex record are put in alphabetical order before OpenCASCADE reads them, so
// the geometry comes out as from the file written in order, in the file's own unit.
TEST_P(OutOfOrderUnitsTest, GiveTheGeometryOfTheFileWrittenInOrder) {
  const ScratchDirectory scratch;
  const std::string in_order = plate_text(scratch, GetParam());
  const std::string out_of_order = with_unit_parts_rotated(in_order);
  ASSERT_NE(out_of_order, in_order);
  const UnpackResult expected = StepUnpacker().unpack_bytes("plate.step", in_order);
  ASSERT_EQ(expected.components.size(), 1U);
  ASSERT_TRUE(expected.components.front().thickness.has_value());
  EXPECT_NEAR(*expected.components.front().thickness, kThickness, 1e-9);
  expect_same_unfolding(StepUnpacker().unpack_bytes("plate.step", out_of_order), expected);
  const auto path = scratch.file("plate.step");
  fixtures::write_text_file(path, out_of_order);
  expect_same_unfolding(StepUnpacker().unpack_file(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Units, OutOfOrderUnitsTest, testing::Values("MM", "INCH"));

// The plate's plane angle unit replaced by a degree converted from the radian, as Creo writes it.
std::string in_degrees(const std::string& text, const std::string& dimensions, const std::string& factor) {
  static const std::regex radian(
      R"((#\d+) = \( NAMED_UNIT\(\*\) PLANE_ANGLE_UNIT\(\) SI_UNIT\(\$,\.RADIAN\.\) \);)");
  const std::string degree =
      "$1 = ( CONVERSION_BASED_UNIT('DEGREE'," + factor + ") NAMED_UNIT(" + dimensions +
      ") PLANE_ANGLE_UNIT() );\n"
      "#900001 = PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(1.745329251994E-2),#900002);\n"
      "#900002 = ( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );";
  const std::string changed =
      std::regex_replace(text, radian, degree, std::regex_constants::format_first_only);
  EXPECT_NE(changed, text) << "the plate's radian";
  return changed;
}

struct DegreeCase {
  const char* title;
  const char* dimensions;
  const char* factor;
  bool reads;
};

class AngleInDegreesTest : public testing::TestWithParam<DegreeCase> {};

// OpenCASCADE marks the dimensions of a converted unit written as derived as an entity it could not
// read, but the transfer reads only the conversion factor: the file reads as in radians. Without a
// factor the unit stands on nothing, and the file is refused.
TEST_P(AngleInDegreesTest, GivesTheGeometryInRadiansUnlessTheFactorIsMissing) {
  const ScratchDirectory scratch;
  const std::string text = plate_text(scratch, "MM");
  const std::string changed = in_degrees(text, GetParam().dimensions, GetParam().factor);
  if (GetParam().reads) {
    expect_same_unfolding(StepUnpacker().unpack_bytes("plate.step", changed),
                          StepUnpacker().unpack_bytes("plate.step", text));
    return;
  }
  try {
    StepUnpacker().unpack_bytes("plate.step", changed);
    ADD_FAILURE() << "read";
  } catch (const core::PlivorantError& error) {
    EXPECT_STREQ(error.what(), "STEP parse failed: the STEP file could not be read.");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleInDegreesTest,
                         testing::Values(DegreeCase{"DerivedDimensions", "*", "#900001", true},
                                         DegreeCase{"UnsetDimensions", "$", "#900001", true},
                                         DegreeCase{"UnsetFactor", "*", "$", false},
                                         DegreeCase{"FactorOfAnotherType", "*", "#900002", false},
                                         DegreeCase{"DanglingFactor", "*", "#999999", false}),
                         [](const testing::TestParamInfo<DegreeCase>& info) {
                           return std::string(info.param.title);
                         });

// A tessellated mesh of the part, as newer exports add it: its long lists are cut unread.
std::string with_mesh(const std::string& text, std::size_t points) {
  std::string coordinates;
  std::string indices;
  for (std::size_t k = 0; k < points; ++k) {
    coordinates += (k == 0 ? "(" : ",(") + std::to_string(k % 80) + ".," + std::to_string(k % 50) + ".,2.)";
    indices += (k == 0 ? "" : ",") + std::to_string(k + 1);
  }
  const std::string mesh = "#900001 = COORDINATES_LIST(''," + std::to_string(points) + ",(" + coordinates +
                           "));\n#900002 = COMPLEX_TRIANGULATED_FACE('',#900001," + std::to_string(points) +
                           ",((0.,0.,1.)),$,(" + indices + "),((" + indices + ")),());\n";
  const std::size_t data_end = text.rfind("ENDSEC;");
  return text.substr(0, data_end) + mesh + text.substr(data_end);
}

TEST(StepTextReadingTest, ReadsPastAByteOrderMarkAndATessellatedMesh) {
  const ScratchDirectory scratch;
  const std::string text = plate_text(scratch, "MM");
  const UnpackResult expected = StepUnpacker().unpack_bytes("plate.step", text);
  for (const std::string& changed : {"\xEF\xBB\xBF" + text, with_mesh(text, 20000)}) {
    expect_same_unfolding(StepUnpacker().unpack_bytes("plate.step", changed), expected);
    const auto path = scratch.file("plate.step");
    fixtures::write_text_file(path, changed);
    expect_same_unfolding(StepUnpacker().unpack_file(path), expected);
  }
}

}  // namespace
}  // namespace plivorant::step
