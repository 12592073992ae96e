/*
 * Tests three layers of unpacking a STEP file: turning an unfolded component into an unpacked one,
 * mapping unfold failures to library errors, and running StepUnpacker end to end. bent_bracket
 * gives the conversion and failure-reporting tests one fully filled component to share. The
 * end-to-end tests write a small assembly into a scratch directory and pass their checks to
 * unpack_both_ways, which runs each check twice: once by path and once by the file's bytes.
 * expect_error requires an unpack to throw PlivorantError with one exact code and message. The
 * failure tests fix the mapping: PlivorantError is rethrown as the very same object, every other
 * standard exception becomes UNFOLD_FAILED carrying its what() text, and an OpenCascade
 * Standard_Failure passes through unwrapped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeSphere.hxx>
#include <Standard_Failure.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/core/error.hpp"
#include "plivorant/step/detail/unpack_conversion.hpp"
#include "plivorant/step/step_unpacker.hpp"

namespace plivorant::step {
namespace {

using core::ErrorCode;
using core::PlivorantError;
using unfold::UnfoldedComponent;

// Every member gets a distinct value that is not its default, so a member the conversion drops,
// swaps or resets shows up in the comparisons. inside_radius is left unset on purpose, so the
// conversion must also keep it empty.
UnfoldedComponent bent_bracket() {
  UnfoldedComponent unfolded;
  unfolded.component_id = "cmp_2";
  unfolded.source_name = "Bracket 1";
  unfolded.component_name = "Bracket_1";
  unfolded.assembly_path = "Top/Bracket 1";
  unfolded.owning_node_id = "node_3";
  unfolded.shape_kind = ShapeKind::SOLID;
  unfolded.generated_dxf_file_name = "Bracket_1.dxf";
  // The explicit length 16 covers the 15 visible bytes plus the literal's own terminating NUL.
  // Without it the const char* constructor would stop at the embedded NUL after "SECTION\n",
  // leaving 10 bytes. The conversion is therefore checked to copy raw bytes, not C strings.
  unfolded.generated_dxf = std::string("0\nSECTION\n\0tail", 16);
  unfolded.thickness = 1.5;
  BendInfo bend;
  bend.bend_id = "bend_1";
  bend.start = {1.0, 2.0};
  bend.end = {1.0, 42.0};
  bend.angle_degrees = 90.0;
  // The signed angle has the opposite sign of angle_degrees, so a conversion that copied one field
  // into the other would fail the checks below.
  bend.signed_angle_degrees = -90.0;
  bend.direction = BendDirection::DOWN;
  bend.radius = 2.25;
  unfolded.bends = {bend};
  // Field order is name, description, density, density name and density value type, matching the
  // five checks in the loop further down.
  unfolded.material = MaterialInfo{"S235", "structural steel", 7.85, "density", "POSITIVE_RATIO_MEASURE"};
  unfolded.has_bends = true;
  unfolded.warnings = {{"W1", "first"}, {"W2", "second"}};
  return unfolded;
}

TEST(UnpackConversionTest, CopiesEveryMemberOfABentComponent) {
  const UnfoldedComponent unfolded = bent_bracket();
  const UnpackedComponent component = to_unpacked_component(unfolded);

  EXPECT_EQ(component.summary.component_id, "cmp_2");
  EXPECT_EQ(component.summary.source_name, "Bracket 1");
  EXPECT_EQ(component.summary.component_name, "Bracket_1");
  EXPECT_EQ(component.summary.assembly_path, "Top/Bracket 1");
  EXPECT_EQ(component.summary.owning_node_id, "node_3");
  EXPECT_EQ(component.summary.shape_kind, ShapeKind::SOLID);
  EXPECT_EQ(component.generated_dxf_file_name, "Bracket_1.dxf");
  EXPECT_EQ(component.generated_dxf, unfolded.generated_dxf);
  EXPECT_EQ(component.thickness, 1.5);
  ASSERT_EQ(component.bends.size(), 1u);
  const BendInfo& bend = component.bends[0];
  EXPECT_EQ(bend.bend_id, "bend_1");
  EXPECT_EQ(bend.start.y, 2.0);
  EXPECT_EQ(bend.end.y, 42.0);
  EXPECT_EQ(bend.signed_angle_degrees, -90.0);
  EXPECT_EQ(bend.direction, BendDirection::DOWN);
  EXPECT_EQ(bend.radius, 2.25);
  // bent_bracket never set inside_radius, so any value here would have come from the conversion
  // itself.
  EXPECT_FALSE(bend.inside_radius.has_value());
  EXPECT_TRUE(component.has_bends);

  // The conversion fills the material twice, on the component and on its summary, and this loop
  // holds both copies to the same five fields.
  for (const auto* material : {&component.material, &component.summary.material}) {
    ASSERT_TRUE(material->has_value());
    EXPECT_EQ((*material)->name, "S235");
    EXPECT_EQ((*material)->description, "structural steel");
    EXPECT_EQ((*material)->density, 7.85);
    EXPECT_EQ((*material)->density_name, "density");
    EXPECT_EQ((*material)->density_value_type, "POSITIVE_RATIO_MEASURE");
  }

  ASSERT_EQ(component.warnings.size(), 2u);
  EXPECT_EQ(component.warnings[0].code, "W1");
  EXPECT_EQ(component.warnings[0].message, "first");
  EXPECT_EQ(component.warnings[1].code, "W2");
  EXPECT_EQ(component.warnings[1].message, "second");
}

// The flags and optionals are cleared on the source, not on the result. The checks then show the
// conversion copies what is stored instead of recomputing it.
TEST(UnpackConversionTest, TakesTheStoredFlagsAndLeavesAbsentValuesEmpty) {
  UnfoldedComponent unfolded = bent_bracket();
  unfolded.bends.clear();
  unfolded.material.reset();
  unfolded.thickness.reset();
  unfolded.warnings.clear();
  const UnpackedComponent component = to_unpacked_component(unfolded);

  EXPECT_TRUE(component.has_bends) << "the flag is copied, not derived from the bend list";
  EXPECT_TRUE(component.bends.empty());
  EXPECT_FALSE(component.material.has_value());
  EXPECT_FALSE(component.summary.material.has_value());
  EXPECT_FALSE(component.thickness.has_value());
  EXPECT_TRUE(component.warnings.empty());
}

// A default-constructed component is the baseline the conversion starts from: generic SHAPE kind,
// empty strings and lists, has_bends false.
TEST(UnpackConversionTest, ADefaultComponentIsAnEmptyShape) {
  const UnpackedComponent component;
  EXPECT_EQ(component.summary.shape_kind, ShapeKind::SHAPE);
  EXPECT_TRUE(component.summary.component_id.empty());
  EXPECT_TRUE(component.generated_dxf.empty());
  EXPECT_FALSE(component.thickness.has_value());
  EXPECT_FALSE(component.material.has_value());
  EXPECT_FALSE(component.summary.material.has_value());
  EXPECT_FALSE(component.has_bends);
  EXPECT_TRUE(component.bends.empty());
  EXPECT_TRUE(component.warnings.empty());
}

// On success the callable's vector comes back with its component intact.
TEST(UnfoldFailureReportingTest, ReturnsTheUnfoldedComponentsOfASuccessfulStep) {
  const auto unfolded =
      unfold_reporting_failures([] { return std::vector<UnfoldedComponent>{bent_bracket()}; });
  ASSERT_EQ(unfolded.size(), 1u);
  EXPECT_EQ(unfolded[0].component_id, "cmp_2");
}

// The library's own error must not be re-created, so the test compares object addresses, not just
// code and text.
TEST(UnfoldFailureReportingTest, RethrowsTheLibrarysOwnErrorAsTheSameObject) {
  const PlivorantError* thrown = nullptr;
  try {
    unfold_reporting_failures([&]() -> std::vector<UnfoldedComponent> {
      try {
        throw PlivorantError(ErrorCode::IO_ERROR, "STEP parse failed: the STEP file does not exist.");
      } catch (const PlivorantError& error) {
        // The address of the live exception object is recorded before the bare throw rethrows that
        // same object. If the outer catch sees the same address, no copy or wrap happened between
        // the two catches.
        thrown = &error;
        throw;
      }
    });
    FAIL() << "no exception";
  } catch (const PlivorantError& error) {
    EXPECT_EQ(&error, thrown);
    EXPECT_EQ(error.code, ErrorCode::IO_ERROR);
    EXPECT_STREQ(error.what(), "STEP parse failed: the STEP file does not exist.");
  }
}

// label names the case in SCOPED_TRACE, raise throws the exception, and text is the what() the
// resulting PlivorantError must carry.
struct StandardFailureCase {
  std::string label;
  std::function<void()> raise;
  std::string text;
};

TEST(UnfoldFailureReportingTest, TurnsEveryOtherStandardExceptionIntoUnfoldFailedWithItsText) {
  const std::vector<StandardFailureCase> cases = {
      {"unfolder sentence",
       [] {
         throw std::runtime_error(
             "STEP exact flattening failed: the STEP file does not contain any unfoldable components.");
       },
       "STEP exact flattening failed: the STEP file does not contain any unfoldable components."},
      {"failed lookup", [] { throw std::out_of_range("map::at"); }, "map::at"},
      {"logic error", [] { throw std::invalid_argument("bad ring"); }, "bad ring"},
      {"allocation", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
  };
  for (const StandardFailureCase& failure : cases) {
    SCOPED_TRACE(failure.label);
    try {
      unfold_reporting_failures([&]() -> std::vector<UnfoldedComponent> {
        failure.raise();
        // This line is never reached. It is there only to give the lambda its declared return
        // type.
        return {};
      });
      // ADD_FAILURE is non-fatal, so one case that fails to throw still lets the remaining cases
      // run. FAIL would return from the whole test.
      ADD_FAILURE() << "no exception";
    } catch (const PlivorantError& error) {
      EXPECT_EQ(error.code, ErrorCode::UNFOLD_FAILED);
      EXPECT_EQ(error.what(), failure.text);
    }
  }
}

// OpenCascade's own failure type must come out as Standard_Failure, not be turned into
// UNFOLD_FAILED.
TEST(UnfoldFailureReportingTest, LetsOpenCascadeFailuresPassUnchanged) {
  EXPECT_THROW(unfold_reporting_failures([]() -> std::vector<UnfoldedComponent> {
                 throw Standard_Failure("BRep_API: command not done");
               }),
               Standard_Failure);
}

// Unpacks the written file by path and by bytes, each under a temporary directory of its own
// that must be empty again afterwards, and hands every outcome to check.
void unpack_both_ways(const std::filesystem::path& file,
                      const std::function<void(const std::function<UnpackResult()>&)>& check) {
  // One scratch directory serves both runs, and the redirect stays alive for the whole function.
  // The emptiness check at the end therefore covers whatever either run staged.
  const fixtures::ScratchDirectory temporary;
  const fixtures::PrivateTemporaryDirectory redirect(temporary.path());
  // The file is read once up front, so the by-bytes run sees exactly the bytes the by-path run
  // parses.
  const std::string payload = fixtures::read_binary_file(file);
  {
    SCOPED_TRACE("by path");
    check([&] { return StepUnpacker().unpack_file(file); });
  }
  {
    SCOPED_TRACE("by bytes");
    // The file's own name is passed as the source name. That is why the model's file_name checks
    // are the same for both runs.
    check([&] { return StepUnpacker().unpack_bytes(file.filename().string(), payload); });
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "a staged payload was left behind";
}

// Any exception that is not PlivorantError escapes this helper and fails the test as an uncaught
// exception.
void expect_error(const std::function<UnpackResult()>& unpack, ErrorCode code, const std::string& message) {
  try {
    unpack();
    ADD_FAILURE() << "no exception";
  } catch (const PlivorantError& error) {
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.what(), message);
  }
}

// Argument and reading problems keep their own codes (INVALID_ARGUMENT, IO_ERROR,
// STEP_READ_FAILED) rather than the UNFOLD_FAILED used for unfold failures. An empty path, an
// empty source name and an empty payload each get a distinct message.
TEST(StepUnpackerTest, ReadingErrorsKeepTheirOwnCodes) {
  const fixtures::ScratchDirectory scratch;
  expect_error([&] { return StepUnpacker().unpack_file(scratch.file("missing.step")); }, ErrorCode::IO_ERROR,
               "STEP parse failed: the STEP file does not exist.");
  expect_error([] { return StepUnpacker().unpack_file(""); }, ErrorCode::INVALID_ARGUMENT,
               "STEP parse failed: a STEP file path is required.");
  expect_error([] { return StepUnpacker().unpack_bytes("", "ISO-10303-21;"); }, ErrorCode::INVALID_ARGUMENT,
               "STEP parse failed: a source file name is required.");
  expect_error([] { return StepUnpacker().unpack_bytes("part.step", ""); }, ErrorCode::INVALID_ARGUMENT,
               "STEP parse failed: the STEP payload is empty.");
  expect_error([] { return StepUnpacker().unpack_bytes("part.step", "no STEP text"); },
               ErrorCode::STEP_READ_FAILED, "STEP parse failed: the STEP file could not be read.");
}

// The box alone would unpack, but one failing component fails the whole request; no partial result
// is returned. Both the by-path and by-bytes runs must report the same sheet-thickness message.
TEST(StepUnpackerTest, APartThatIsNoSheetMetalFailsTheWholeRequestAsUnfoldFailed) {
  const fixtures::ScratchDirectory scratch;
  fixtures::StepAssembly assembly;
  assembly.definitions.push_back({"plate", fixtures::make_box(0.0, 10.0), {}, {}});
  assembly.definitions.push_back({"ball", BRepPrimAPI_MakeSphere(20.0).Shape(), {}, {}});
  const auto file = scratch.file("mixed.step");
  fixtures::write_assembly_step_file(assembly, file);
  unpack_both_ways(file, [](const std::function<UnpackResult()>& unpack) {
    expect_error(
        unpack, ErrorCode::UNFOLD_FAILED,
        "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so "
        "the native unfold kernel cannot derive a precise flat pattern.");
  });
}

// The box is defined first and the bracket second, and the result lists them in that order. Each
// unpacked component is checked against the model component at the same position.
TEST(StepUnpackerTest, UnpacksEveryComponentInModelOrder) {
  const fixtures::ScratchDirectory scratch;
  const fixtures::BentPart bracket =
      fixtures::bent_part_from_profile("bracket", fixtures::l_bracket_profile());
  fixtures::StepAssembly assembly;
  assembly.definitions.push_back({"cube", fixtures::make_box(0.0, 10.0), {}, {}});
  assembly.definitions.push_back(
      {"bracket", bracket.shape, {}, fixtures::StepMaterial{"S235", "steel", 7.85, "density", "g/cm3"}});
  const auto file = scratch.file("Two parts.step");
  fixtures::write_assembly_step_file(assembly, file);

  unpack_both_ways(file, [&](const std::function<UnpackResult()>& unpack) {
    const UnpackResult result = unpack();
    EXPECT_EQ(result.model.file_name, "Two parts.step");
    ASSERT_EQ(result.model.components.size(), 2u);
    ASSERT_EQ(result.components.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const StepComponent& model_component = result.model.components[i];
      const UnpackedComponent& component = result.components[i];
      EXPECT_EQ(component.summary.component_id, model_component.component_id);
      EXPECT_EQ(component.summary.owning_node_id, model_component.owning_node_id);
      // The DXF name is the unique component name plus ".dxf".
      EXPECT_EQ(component.generated_dxf_file_name, component.summary.component_name + ".dxf");
      EXPECT_EQ(component.material.has_value(), model_component.material.has_value());
      EXPECT_TRUE(component.warnings.empty());
    }
    const UnpackedComponent& cube = result.components[0];
    // The box unpacks as a flat part 10 thick with no bends, while the bent part's thickness and
    // its single 90 degree bend come from the fixture.
    EXPECT_EQ(cube.thickness, 10.0);
    EXPECT_FALSE(cube.has_bends);
    EXPECT_TRUE(cube.bends.empty());
    const UnpackedComponent& bent = result.components[1];
    ASSERT_TRUE(bent.thickness.has_value());
    EXPECT_NEAR(*bent.thickness, bracket.thickness, 1e-6);
    EXPECT_TRUE(bent.has_bends);
    ASSERT_EQ(bent.bends.size(), 1u);
    EXPECT_NEAR(bent.bends[0].angle_degrees, 90.0, 1e-6);
    ASSERT_TRUE(bent.material.has_value());
    EXPECT_EQ(bent.material->name, "S235");
    // The material given to the bracket's definition reaches both copies on the unpacked
    // component.
    EXPECT_EQ(bent.summary.material->name, "S235");
  });
}

// One DXF file per component: a base that equals a name given before takes a suffix of its own.
TEST(StepUnpackerTest, EveryComponentAndDxfFileHasItsOwnName) {
  const fixtures::ScratchDirectory scratch;
  fixtures::StepAssembly assembly;
  // Trace: the first "x" stays "x", and the second becomes "x_2". The third asks for "x_2", which
  // is already taken, so it becomes "x_2_2". The DXF names follow the component names.
  for (const char* name : {"x", "x", "x_2"}) {
    // The box argument grows with the number of definitions already added (0, 20 and 40), so no
    // two definitions share a shape.
    assembly.definitions.push_back({name, fixtures::make_box(20.0 * assembly.definitions.size()), {}, {}});
  }
  const auto file = scratch.file("names.step");
  fixtures::write_assembly_step_file(assembly, file);

  unpack_both_ways(file, [&](const std::function<UnpackResult()>& unpack) {
    const UnpackResult result = unpack();
    std::vector<std::string> names;
    std::vector<std::string> dxf_names;
    for (const UnpackedComponent& component : result.components) {
      names.push_back(component.summary.component_name);
      dxf_names.push_back(component.generated_dxf_file_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"x", "x_2", "x_2_2"}));
    EXPECT_EQ(dxf_names, (std::vector<std::string>{"x.dxf", "x_2.dxf", "x_2_2.dxf"}));
  });
}

}  // namespace
}  // namespace plivorant::step
