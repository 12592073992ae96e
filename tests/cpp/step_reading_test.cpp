/*
 * Tests reading STEP files into assembly models through ComponentExtractor and StepReader. Most
 * input files are written on the fly into a scratch directory by fixture helpers, and many are
 * edited as text before they are read. Parameterized suites cover four kinds of input: files that
 * must fail with a given error code and sentence, unused broken records that must leave the model
 * unchanged, the depth and node limits checked on the loaded model before transfer, and usage or
 * representation loops that must be refused before the transfer follows them. Plain tests pin the
 * pre-order tree, node and component naming, shape kinds, material defaults, the unfolding of a
 * shelled solid, and models built straight from an XCAF document or a single shape. Expected trees
 * and component lists are compared as text rendered by the fixtures' model_outline and
 * component_lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <numbers>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_NullObject.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <XSControl_WorkSession.hxx>

#include "fixtures/bent_part_fixtures.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/extraction_checks.hpp"
#include "fixtures/model_outline.hpp"
#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/core/error.hpp"
#include "plivorant/step/component_extractor.hpp"
#include "plivorant/step/detail/assembly_limits.hpp"
#include "plivorant/step/detail/sound_model_reading.hpp"
#include "plivorant/step/detail/step_document.hpp"
#include "plivorant/step/step_reader.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::step {
namespace {

using core::ErrorCode;
using core::PlivorantError;
using fixtures::component_lines;
using fixtures::expect_consistent;
using fixtures::expect_parse_error;
using fixtures::instance_placement;
using fixtures::kDepthLimit;
using fixtures::kNodeLimit;
using fixtures::kNoGeometry;
using fixtures::kReadFailed;
using fixtures::kRecursion;
using fixtures::ScratchDirectory;
using fixtures::StepAssembly;
using fixtures::StepMaterial;

// Builds a new extractor on each call; the tests use it for the extractor side of each comparison
// and StepReader for the reader side.
ExtractionResult extract(const std::filesystem::path& path) {
  return ComponentExtractor{}.extract_file(path);
}

void write_assembly(const StepAssembly& assembly, const std::filesystem::path& path) {
  fixtures::write_assembly_step_file(assembly, path);
}

// One failing input. make_path builds the input inside the test's scratch directory and returns
// the path to read. code and message are what both read entry points must raise, and title becomes
// the test name.
struct ReadFailureCase {
  const char* title;
  std::function<std::filesystem::path(const ScratchDirectory&)> make_path;
  ErrorCode code;
  std::string message;
};

// Always writes to input.step, so a second call in the same scratch directory replaces the first
// file; a caller that needs both must read the first before writing again.
std::filesystem::path write_text(const ScratchDirectory& scratch, const std::string& text) {
  const auto path = scratch.file("input.step");
  fixtures::write_text_file(path, text);
  return path;
}

// Produces the bytes of a valid STEP file for one box by writing it with the fixture writer and
// reading it back. It uses valid.step, which is separate from the input.step that write_text
// fills.
std::string valid_step_text(const ScratchDirectory& scratch) {
  const auto path = scratch.file("valid.step");
  fixtures::write_step_file(fixtures::make_box(), path);
  return fixtures::read_binary_file(path);
}

class ReadFailureTest : public testing::TestWithParam<ReadFailureCase> {};

// Both entry points read the same path, so the extractor and the reader must raise the same code
// and sentence in each case.
TEST_P(ReadFailureTest, RaisesItsCodeAndSentence) {
  const ScratchDirectory scratch;
  const auto path = GetParam().make_path(scratch);
  expect_parse_error([&] { extract(path); }, GetParam().code, GetParam().message);
  expect_parse_error([&] { StepReader{}.read_file(path); }, GetParam().code, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    testing::Values(
        ReadFailureCase{"EmptyPath", [](const ScratchDirectory&) { return std::filesystem::path(); },
                        ErrorCode::INVALID_ARGUMENT, "STEP parse failed: a STEP file path is required."},
        ReadFailureCase{"MissingFile", [](const ScratchDirectory& s) { return s.file("missing.step"); },
                        ErrorCode::IO_ERROR, "STEP parse failed: the STEP file does not exist."},
        // The file system would take the path up to the zero byte: good.step, read as other.step.
        ReadFailureCase{"ZeroByteInPath",
                        [](const ScratchDirectory& s) {
                          // The valid file is written as input.step and renamed, so good.step
                          // exists and is readable; only the zero byte in the path can cause the
                          // failure.
                          write_text(s, valid_step_text(s));
                          std::filesystem::rename(s.file("input.step"), s.file("good.step"));
                          // The length is passed because the char-pointer constructor would stop
                          // at the embedded zero byte and drop the rest of the suffix.
                          return std::filesystem::path(s.file("good.step").string() +
                                                       std::string("\0/../other.step", 15));
                        },
                        ErrorCode::INVALID_ARGUMENT,
                        "STEP parse failed: the STEP file path holds a zero byte."},
        ReadFailureCase{"Directory", [](const ScratchDirectory& s) { return s.path(); },
                        ErrorCode::STEP_READ_FAILED, kReadFailed},
        ReadFailureCase{"PathEndingInSeparator", [](const ScratchDirectory& s) { return s.path() / ""; },
                        ErrorCode::STEP_READ_FAILED, kReadFailed},
        ReadFailureCase{"NotStep",
                        [](const ScratchDirectory& s) { return write_text(s, "solid cube\nendsolid\n"); },
                        ErrorCode::STEP_READ_FAILED, kReadFailed},
        ReadFailureCase{"GarbageWithNulBytes",
                        [](const ScratchDirectory& s) {
                          // The explicit length keeps the zero bytes in the string. A char-pointer
                          // constructor would end the text at the first character, which is a zero
                          // byte, and leave it empty.
                          return write_text(s, std::string("\x00\xff\x13ISO-10303-21;\x00#1=\x80", 16));
                        },
                        ErrorCode::STEP_READ_FAILED, kReadFailed},
        ReadFailureCase{"Truncated",
                        [](const ScratchDirectory& s) {
                          const std::string text = valid_step_text(s);
                          // Keeps the first half of a valid file, so the text ends partway through
                          // and lacks its closing lines.
                          return write_text(s, text.substr(0, text.size() / 2));
                        },
                        ErrorCode::STEP_READ_FAILED, kReadFailed},
        ReadFailureCase{"NoGeometry",
                        [](const ScratchDirectory& s) {
                          // A well-formed file whose only record is a point. It loads, but nothing
                          // in it yields a shape, so the failure is kNoGeometry rather than
                          // kReadFailed.
                          return write_text(s, fixtures::step_text("#1 = CARTESIAN_POINT('',(0.,0.,0.));"));
                        },
                        ErrorCode::STEP_READ_FAILED, kNoGeometry},
        ReadFailureCase{"ProductWithoutShape",
                        [](const ScratchDirectory& s) {
                          // A complete product with its definition, formation and contexts but no
                          // shape representation attached; a product alone yields no geometry.
                          return write_text(
                              s, fixtures::step_text(
                                     "#1 = APPLICATION_CONTEXT('core data');\n"
                                     "#2 = PRODUCT_DEFINITION('design','',#3,#6);\n"
                                     "#3 = PRODUCT_DEFINITION_FORMATION('','',#4);\n"
                                     "#4 = PRODUCT('Bare','Bare','',(#5));\n"
                                     "#5 = PRODUCT_CONTEXT('',#1,'mechanical');\n"
                                     "#6 = PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');"));
                        },
                        ErrorCode::STEP_READ_FAILED, kNoGeometry},
        ReadFailureCase{"DepthLimit",
                        [](const ScratchDirectory& s) {
                          const auto path = s.file("deep.step");
                          // A chain of 129 levels; the 128-level chain in AssemblyLimitsTest is
                          // the deepest accepted.
                          write_assembly(fixtures::make_assembly_chain(129), path);
                          return path;
                        },
                        ErrorCode::UNSUPPORTED_TOPOLOGY, kDepthLimit},
        ReadFailureCase{"NodeLimit",
                        [](const ScratchDirectory& s) {
                          const auto path = s.file("wide.step");
                          // Seven groups of 2856 leaves end at node_20000 in
                          // AcceptsTheDeepestAndTheLargestTraversal. A root, 100 groups and 19900
                          // leaves therefore come to 20001 nodes, one more than the largest
                          // accepted tree.
                          write_assembly(fixtures::make_wide_assembly(100, 199), path);
                          return path;
                        },
                        ErrorCode::UNSUPPORTED_TOPOLOGY, kNodeLimit},
        ReadFailureCase{"DepthTestedBeforeNodes",
                        [](const ScratchDirectory& s) {
                          // The 20001st node is also the first one at depth 129.
                          StepAssembly assembly = fixtures::make_assembly_chain(128);
                          // Index of the chain's top definition. The wide definitions are appended
                          // after it, so their indices move up by chain_top + 1.
                          const std::size_t chain_top = assembly.definitions.size() - 1;
                          // Ten groups of 1986 leaves. Root, groups and leaves come to 1 + 10 +
                          // 19860 = 19871 nodes, and Top brings the count before the chain to
                          // 19872.
                          const StepAssembly wide = fixtures::make_wide_assembly(10, 1986);
                          // The last wide definition is left out, and Root below takes its place.
                          for (std::size_t index = 0; index + 1 < wide.definitions.size(); ++index) {
                            auto definition = wide.definitions[index];
                            for (auto& instance : definition.components) {
                              // Shifts each reference to the new position of the definition it
                              // names.
                              instance.definition += chain_top + 1;
                            }
                            assembly.definitions.push_back(std::move(definition));
                          }
                          fixtures::StepDefinition root{"Root", {}, {}, std::nullopt};
                          // Root places wide definition 1, shifted past the chain, once for each
                          // of ten placements.
                          for (int group = 0; group < 10; ++group) {
                            root.components.push_back({chain_top + 2, "", instance_placement(group)});
                          }
                          // Top's first child is Root, and its index equals the current size
                          // because Root is pushed next. The chain comes second, so in pre-order
                          // its 129 nodes follow the 19872 before them. Its deepest node, one
                          // level lower than in the chain alone, is therefore both node 20001 and
                          // at depth 129. Expecting kDepthLimit shows that depth is tested first
                          // for that node.
                          fixtures::StepDefinition top{
                              "Top",
                              {},
                              {{assembly.definitions.size(), "", {}}, {chain_top, "", instance_placement(1)}},
                              std::nullopt};
                          // Root must go in before Top so that the index taken above is Root's.
                          assembly.definitions.push_back(std::move(root));
                          assembly.definitions.push_back(std::move(top));
                          const auto path = s.file("deep_and_wide.step");
                          write_assembly(assembly, path);
                          return path;
                        },
                        ErrorCode::UNSUPPORTED_TOPOLOGY, kDepthLimit}),
    [](const testing::TestParamInfo<ReadFailureCase>& info) { return std::string(info.param.title); });

// Inserts the record just before the last ENDSEC;, which closes the data section, so the record
// joins the written data.
std::string with_record(const std::string& text, const std::string& record) {
  const std::size_t data_end = text.rfind("ENDSEC;");
  return text.substr(0, data_end) + record + "\n" + text.substr(data_end);
}

// title names the case; record is the single STEP line inserted into the data section of the valid
// box file.
struct UnusedRecordCase {
  const char* title;
  std::string record;
};

class UnusedBrokenRecordTest : public testing::TestWithParam<UnusedRecordCase> {};

// OpenCASCADE reads and transfers these without harm, so the part reads as if they were not there.
TEST_P(UnusedBrokenRecordTest, ReadsTheModelOfTheIntactFile) {
  const ScratchDirectory scratch;
  const std::string text = valid_step_text(scratch);
  // The intact file is extracted before write_text overwrites input.step with the changed text,
  // because both reads use that same path.
  const ExtractionResult intact = extract(write_text(scratch, text));
  const ExtractionResult result = extract(write_text(scratch, with_record(text, GetParam().record)));
  expect_consistent(result);
  // Outline and component lines must match the intact read exactly, so the extra record may change
  // neither the tree nor the components.
  EXPECT_EQ(fixtures::model_outline(result.model), fixtures::model_outline(intact.model));
  EXPECT_EQ(component_lines(result.model), component_lines(intact.model));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusedBrokenRecordTest,
    testing::Values(
        UnusedRecordCase{"DirectionWithoutRatios", "#900001 = DIRECTION('',$);"},
        UnusedRecordCase{"DanglingStyledItem", "#900001 = STYLED_ITEM('color',(),#999999);"},
        UnusedRecordCase{"DanglingLayerAssignment",
                         "#900001 = PRESENTATION_LAYER_ASSIGNMENT('layer','',(#999999));"},
        UnusedRecordCase{"StyledItemWithAnExtraParameter", "#900001 = STYLED_ITEM('',(),#1,.T.);"},
        UnusedRecordCase{"StyledItemOnItself", "#900001 = STYLED_ITEM('',(),#900001);"},
        UnusedRecordCase{"PointBeyondTheCoordinateLimit", "#900001 = CARTESIAN_POINT('',(1.E300,0.,0.));"},
        // Views are not read: reading them walks every camera record, used or not.
        UnusedRecordCase{"EmptyCamera", "#900001 = CAMERA_MODEL_D3();"}),
    [](const testing::TestParamInfo<UnusedRecordCase>& info) { return std::string(info.param.title); });

// Each level places the one below twice: a document of 2^(levels + 1) - 1 nodes.
StepAssembly doubled_assembly(int levels) {
  StepAssembly assembly;
  // Definition 0 is the box part; each later level refers to the definition just before it by
  // index.
  assembly.definitions.push_back({"Part", fixtures::make_box(), {}, std::nullopt});
  // Thirteen levels give 2^14 - 1 = 16383 nodes and pass; fourteen give 32767, which exceeds the
  // node limit.
  for (int level = 1; level <= levels; ++level) {
    // Level n refers to definition n - 1 and places it twice, at two different placements.
    const auto below = static_cast<std::size_t>(level - 1);
    assembly.definitions.push_back({"Level " + std::to_string(level),
                                    {},
                                    {{below, "", instance_placement(0)}, {below, "", instance_placement(1)}},
                                    std::nullopt});
  }
  return assembly;
}

// make builds the assembly to write; message is the expected kDepthLimit or kNodeLimit sentence.
struct AssemblyLimitCase {
  const char* title;
  std::function<StepAssembly()> make;
  std::string message;  // empty when the structure is within the limits
};

class AssemblyLimitsTest : public testing::TestWithParam<AssemblyLimitCase> {};

// The limits hold on the file's own structure, before anything is transferred.
TEST_P(AssemblyLimitsTest, ApplyToTheLoadedModel) {
  const ScratchDirectory scratch;
  const auto path = scratch.file("assembly.step");
  write_assembly(GetParam().make(), path);
  STEPControl_Reader reader;
  // The file is loaded but never transferred; check_assembly_limits works from the model held by
  // the reader's work session.
  ASSERT_TRUE(read_sound_model(reader, path.string()));
  const Handle(Interface_InterfaceModel) model = reader.WS()->Model();
  if (GetParam().message.empty()) {
    EXPECT_NO_THROW(check_assembly_limits(model));
  } else {
    expect_parse_error([&] { check_assembly_limits(model); }, ErrorCode::UNSUPPORTED_TOPOLOGY,
                       GetParam().message);
  }
}

// Each limit is tested from both sides: a chain of 128 passes and one of 129 fails, a 7 by 2856
// tree passes and a 100 by 199 tree fails, and 13 doublings pass while 14 fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblyLimitsTest,
    testing::Values(
        AssemblyLimitCase{"DeepestChain", [] { return fixtures::make_assembly_chain(128); }, ""},
        AssemblyLimitCase{"ChainOneLevelTooDeep", [] { return fixtures::make_assembly_chain(129); },
                          kDepthLimit},
        AssemblyLimitCase{"LargestTree", [] { return fixtures::make_wide_assembly(7, 2856); }, ""},
        AssemblyLimitCase{"TreeOneNodeTooLarge", [] { return fixtures::make_wide_assembly(100, 199); },
                          kNodeLimit},
        AssemblyLimitCase{"DoubledThirteenTimes", [] { return doubled_assembly(13); }, ""},
        AssemblyLimitCase{"DoubledFourteenTimes", [] { return doubled_assembly(14); }, kNodeLimit}),
    [](const testing::TestParamInfo<AssemblyLimitCase>& info) { return std::string(info.param.title); });

// Machine places Frame twice, and Frame places Plate twice and the two-solid Bolt M6 once. The
// tree therefore has 9 nodes and 8 solid components, and only Plate carries a material.
StepAssembly plant_assembly() {
  StepAssembly assembly;
  const StepMaterial steel{"Steel", "cold rolled", 7.85, "density", "POSITIVE_RATIO_MEASURE"};
  assembly.definitions.push_back({"Plate", fixtures::make_box(), {}, steel});               // 0
  assembly.definitions.push_back({"Bolt M6", fixtures::make_solids(2), {}, std::nullopt});  // 1
  assembly.definitions.push_back({"Frame",                                                  // 2
                                  {},
                                  {{0, "plate left", instance_placement(0)},
                                   {0, "plate right", instance_placement(1)},
                                   {1, "bolts", instance_placement(2)}},
                                  std::nullopt});
  assembly.definitions.push_back(
      {"Machine",
       {},
       {{2, "frame a", instance_placement(0)}, {2, "frame b", instance_placement(1)}},
       std::nullopt});
  return assembly;
}

TEST(StepReadingTest, BuildsTheTreeInPreOrderWithReferencesAndNumberedNames) {
  const ScratchDirectory scratch;
  const auto path = scratch.file("Machine.v2.step");
  write_assembly(plant_assembly(), path);
  const ExtractionResult result = extract(path);
  expect_consistent(result);
  EXPECT_EQ(result.model.file_name, "Machine.v2.step");
  // Node names come from the instance names rather than the definitions, so Bolt M6 appears as
  // bolts. Numbering runs in pre-order from node_1 at the root.
  EXPECT_EQ(fixtures::model_outline(result.model),
            "node_1 'Machine' A\n"
            "  node_2 'frame a' AR\n"
            "    node_3 'plate left' RS cmp_1\n"
            "    node_4 'plate right' RS cmp_2\n"
            "    node_5 'bolts' RS cmp_3 cmp_4\n"
            "  node_6 'frame b' AR\n"
            "    node_7 'plate left' RS cmp_5\n"
            "    node_8 'plate right' RS cmp_6\n"
            "    node_9 'bolts' RS cmp_7 cmp_8\n");
  // Component names turn spaces into underscores and are made unique across the whole model with
  // suffixes from _2 on. The four bolt solids become bolts to bolts_4, while their display names
  // and paths repeat.
  EXPECT_EQ(component_lines(result.model),
            "cmp_1 'plate left' plate_left 'Machine/frame a/plate left' node_3 SOLID\n"
            "cmp_2 'plate right' plate_right 'Machine/frame a/plate right' node_4 SOLID\n"
            "cmp_3 'bolts' bolts 'Machine/frame a/bolts' node_5 SOLID\n"
            "cmp_4 'bolts' bolts_2 'Machine/frame a/bolts' node_5 SOLID\n"
            "cmp_5 'plate left' plate_left_2 'Machine/frame b/plate left' node_7 SOLID\n"
            "cmp_6 'plate right' plate_right_2 'Machine/frame b/plate right' node_8 SOLID\n"
            "cmp_7 'bolts' bolts_3 'Machine/frame b/bolts' node_9 SOLID\n"
            "cmp_8 'bolts' bolts_4 'Machine/frame b/bolts' node_9 SOLID\n");
  // The root keeps the entry of its label in the XCAF document; SingleShapeModelTest expects this
  // entry to be empty when no document is involved.
  EXPECT_FALSE(result.model.roots[0].label_entry.empty());
  // Instances of one part keep their own placements.
  EXPECT_FALSE(
      result.source_components[0].shape.Location().IsEqual(result.source_components[1].shape.Location()));
  // The only material of the document reaches the parts without one of their own.
  for (const StepComponent& component : result.model.components) {
    ASSERT_TRUE(component.material.has_value()) << component.component_id;
    EXPECT_EQ(component.material->name, "Steel");
    EXPECT_EQ(component.material->description, "cold rolled");
    EXPECT_EQ(component.material->density, 7.85);
  }
}

TEST(StepReadingTest, ReaderKeepsTheModelOfTheExtractor) {
  const ScratchDirectory scratch;
  const auto path = scratch.file("machine.step");
  write_assembly(plant_assembly(), path);
  // Both read the same file; the reader must return the same file name, tree and components as the
  // extractor's model.
  const StepModel model = StepReader{}.read_file(path);
  const ExtractionResult result = extract(path);
  EXPECT_EQ(model.file_name, result.model.file_name);
  EXPECT_EQ(fixtures::model_outline(model), fixtures::model_outline(result.model));
  EXPECT_EQ(component_lines(model), component_lines(result.model));
}

// Blanks every product name and every usage occurrence name and id that the writer put in.
std::string without_written_names(std::string text) {
  // Blanks the product id and name, its first two strings; the pattern allows spaces after the
  // comma.
  text = std::regex_replace(text, std::regex("PRODUCT\\('[^']*',\\s*'[^']*'"), "PRODUCT('',''");
  // Blanks the first two strings of each usage occurrence, its id and name, as well.
  return std::regex_replace(text, std::regex("NEXT_ASSEMBLY_USAGE_OCCURRENCE\\('[^']*','[^']*'"),
                            "NEXT_ASSEMBLY_USAGE_OCCURRENCE('',''");
}

TEST(StepReadingTest, UnnamedNodesInheritTheParentNameAndTheRootTheFileStem) {
  const ScratchDirectory scratch;
  const auto named = scratch.file("named.step");
  write_assembly(plant_assembly(), named);
  const auto path = scratch.file("Cell (7).final.step");
  // The named file is rewritten with blank names under a stem that holds a space, parentheses and
  // an extra dot.
  fixtures::write_text_file(path, without_written_names(fixtures::read_binary_file(named)));
  const ExtractionResult result = extract(path);
  expect_consistent(result);
  EXPECT_EQ(result.model.file_name, "Cell (7).final.step");
  ASSERT_EQ(result.model.roots.size(), 1u);
  const AssemblyNode& root = result.model.roots[0];
  // The root takes the stem Cell (7).final, with the space and each parenthesis turned into an
  // underscore; the dot stays.
  EXPECT_EQ(root.name, "Cell__7_.final");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_TRUE(root.children[0].is_reference);
  // An unnamed child takes its parent's name, so the component path below repeats the stem three
  // times.
  EXPECT_EQ(root.children[0].name, "Cell__7_.final");
  EXPECT_EQ(result.model.components[0].assembly_path, "Cell__7_.final/Cell__7_.final/Cell__7_.final");
  // Names must still be unique, so the second component gets _2.
  EXPECT_EQ(result.model.components[1].component_name, "Cell__7_.final_2");
}

TEST(StepReadingTest, NonAsciiNamesBecomePrintableAscii) {
  const ScratchDirectory scratch;
  StepAssembly assembly;
  // Names given as UTF-8 bytes: the first mixes ASCII with two non-ASCII letters, and the second
  // is a single emoji.
  assembly.definitions.push_back(
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       fixtures::make_box(),
       {},
       std::nullopt});
  assembly.definitions.push_back({"\xf0\x9f\x98\x80", fixtures::make_box(20.0), {}, std::nullopt});
  const auto path = scratch.file("names.step");
  write_assembly(assembly, path);
  const ExtractionResult result = extract(path);
  // Non-ASCII text becomes underscores. A name with only underscores left gets the identifier
  // component, while its display name and path keep the underscores.
  EXPECT_EQ(component_lines(result.model),
            "cmp_1 'Gr__e' Gr__e 'Gr__e' node_1 SOLID\n"
            "cmp_2 '__' component '__' node_2 SOLID\n");
}

TEST(StepReadingTest, LeavesSplitIntoSolidsElseShellsElseTheWholeShape) {
  const ScratchDirectory scratch;
  StepAssembly assembly;
  // Three solids in one part give three SOLID components and two shells give two SHELL ones. A
  // lone edge has neither, so it gives one SHAPE component for the whole shape.
  assembly.definitions.push_back({"x", fixtures::make_solids(3), {}, std::nullopt});
  assembly.definitions.push_back({"skin", fixtures::make_shells(2), {}, std::nullopt});
  assembly.definitions.push_back(
      {"wire", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Shape(), {}, std::nullopt});
  const auto path = scratch.file("kinds.step");
  write_assembly(assembly, path);
  const ExtractionResult result = extract(path);
  expect_consistent(result);
  EXPECT_EQ(component_lines(result.model),
            "cmp_1 'x' x 'x' node_1 SOLID\n"
            "cmp_2 'x' x_2 'x' node_1 SOLID\n"
            "cmp_3 'x' x_3 'x' node_1 SOLID\n"
            "cmp_4 'skin' skin 'skin' node_2 SHELL\n"
            "cmp_5 'skin' skin_2 'skin' node_2 SHELL\n"
            "cmp_6 'wire' wire 'wire' node_3 SHAPE\n");
  // The source shapes kept for unfolding are the split pieces themselves, here the first solid and
  // the first shell.
  EXPECT_EQ(result.source_components[0].shape.ShapeType(), TopAbs_SOLID);
  EXPECT_EQ(result.source_components[3].shape.ShapeType(), TopAbs_SHELL);
}

TEST(StepReadingTest, TwoMaterialsLeaveNoDefault) {
  const ScratchDirectory scratch;
  StepAssembly assembly;
  assembly.definitions.push_back({"steel part",
                                  fixtures::make_box(),
                                  {},
                                  StepMaterial{"Steel", "", 7.85, "density", "POSITIVE_RATIO_MEASURE"}});
  assembly.definitions.push_back(
      {"alu part", fixtures::make_box(20.0), {}, StepMaterial{" Aluminium ", "6061", 0.0, "", ""}});
  // With more than one material in the document, none becomes a default, so the bare part ends up
  // without one.
  assembly.definitions.push_back({"bare part", fixtures::make_box(40.0), {}, std::nullopt});
  const auto path = scratch.file("materials.step");
  write_assembly(assembly, path);
  const auto& components = extract(path).model.components;
  ASSERT_EQ(components.size(), 3u);
  ASSERT_TRUE(components[0].material.has_value());
  EXPECT_EQ(components[0].material->name, "Steel");
  EXPECT_EQ(components[0].material->density, 7.85);
  ASSERT_TRUE(components[1].material.has_value());
  // The surrounding spaces of the written name are trimmed away.
  EXPECT_EQ(components[1].material->name, "Aluminium");
  EXPECT_EQ(components[1].material->description, "6061");
  // A zero density with no name or type reads as no density at all.
  EXPECT_FALSE(components[1].material->density.has_value());
  EXPECT_FALSE(components[2].material.has_value());
}

TEST(StepReadingTest, BareShapeIsReadThroughTheDocument) {
  const ScratchDirectory scratch;
  const auto path = scratch.file("bare.step");
  // A shape written on its own, with no assembly around it, is still read through the document and
  // split into its two solids.
  fixtures::write_step_file(fixtures::make_solids(2), path);
  const ExtractionResult result = extract(path);
  expect_consistent(result);
  ASSERT_EQ(result.model.components.size(), 2u);
  EXPECT_EQ(result.model.components[0].shape_kind, ShapeKind::SOLID);
}

// OpenCASCADE's own thickening leaves pcurves at 1e7 on the planes, and writes them so.
TEST(StepReadingTest, ReadsAndUnfoldsASolidShelledByOpenCascade) {
  const ScratchDirectory scratch;
  const TopoDS_Shape shelled = fixtures::shelled_frustum();
  const auto path = scratch.file("shelled_frustum.step");
  fixtures::write_step_file(shelled, path);
  // Checks that the written file really holds a 1.E+07 coordinate, so the read below covers such
  // values.
  ASSERT_TRUE(std::regex_search(fixtures::read_binary_file(path), std::regex(R"(\(-?1\.E\+07,)")));
  const ExtractionResult result = extract(path);
  expect_consistent(result);
  ASSERT_EQ(result.source_components.size(), 1u);
  // Unfolding works on the source shapes kept by the extraction, not on the model.
  const std::vector<unfold::UnfoldedComponent> unfolded =
      unfold::SheetMetalUnfolder{}.unfold("shelled_frustum.step", result.source_components);
  ASSERT_EQ(unfolded.size(), 1u);
  ASSERT_TRUE(unfolded[0].thickness.has_value());
  EXPECT_NEAR(*unfolded[0].thickness, 2.0, 1e-9);
  // Neighbouring walls face (40, 0, 20) and (0, 40, 20).
  const double wall_angle = std::acos(0.2) * 180.0 / std::numbers::pi;
  // The cosine of the angle between (40, 0, 20) and (0, 40, 20) is 400 / 2000 = 0.2, about 78.46
  // degrees. Four walls meet in four bends, and each bend must have that angle.
  ASSERT_EQ(unfolded[0].bends.size(), 4u);
  for (const step::BendInfo& bend : unfolded[0].bends) {
    EXPECT_NEAR(bend.angle_degrees, wall_angle, 1e-6) << bend.bend_id;
  }
  // The outline is rebuilt from the lines on the CUT layer of the generated DXF; an empty problem
  // means the lines join into closed loops.
  const fixtures::DxfLoops loops = fixtures::join_loops(
      fixtures::lines_on_layer(fixtures::read_dxf_lines(unfolded[0].generated_dxf), "CUT"));
  ASSERT_EQ(loops.problem, "");
  GProp_GProps properties;
  // The flat area times the 2.0 thickness should give the solid's volume to within one percent.
  BRepGProp::VolumeProperties(shelled, properties);
  // Both open ends cut through the slanted walls on a slant, and the outline follows one side there.
  EXPECT_NEAR(fixtures::enclosed_area(loops.loops) * 2.0, properties.Mass(), 1e-2 * properties.Mass());
}

TEST(StepReadingTest, AcceptsTheDeepestAndTheLargestTraversal) {
  const ScratchDirectory scratch;
  const auto deep = scratch.file("deep.step");
  write_assembly(fixtures::make_assembly_chain(128), deep);
  const ExtractionResult chain = extract(deep);
  // A 128-level chain holds one part at its bottom, owned by node_129 in pre-order. Its path names
  // 129 levels joined by 128 slashes and starts at the top definition, Level 128.
  ASSERT_EQ(chain.model.components.size(), 1u);
  EXPECT_EQ(chain.model.components[0].owning_node_id, "node_129");
  const std::string& deep_path = chain.model.components[0].assembly_path;
  EXPECT_EQ(std::count(deep_path.begin(), deep_path.end(), '/'), 128);
  EXPECT_EQ(deep_path.substr(0, 10), "Level 128/");

  const auto wide = scratch.file("wide.step");
  write_assembly(fixtures::make_wide_assembly(7, 2856), wide);
  const ExtractionResult large = extract(wide);
  // 7 × 2856 = 19992 components; the last is owned by node_20000, the largest tree accepted.
  EXPECT_EQ(large.model.components.size(), 7u * 2856u);
  EXPECT_EQ(large.model.components.back().owning_node_id, "node_20000");
}

TEST(StepReadingTest, RecursiveReferenceIsRefused) {
  // A STEP reader drops cyclic assemblies itself, so the cycle is made in the document directly.
  const fixtures::XcafDocument document;
  const auto shapes = document.shapes();
  const TDF_Label part = shapes->AddShape(fixtures::make_box(), false);
  const TDF_Label inner = shapes->NewShape();
  const TDF_Label outer = shapes->NewShape();
  const TDF_Label root = shapes->NewShape();
  shapes->AddComponent(inner, part, TopLoc_Location());
  shapes->AddComponent(outer, inner, TopLoc_Location());
  shapes->AddComponent(root, outer, TopLoc_Location());
  // inner, outer and root form a plain chain, and this last call places outer inside inner as
  // well, so inner and outer contain each other.
  shapes->AddComponent(inner, outer, TopLoc_Location(instance_placement(1)));
  // The model is built straight from the document, with no file reader involved.
  expect_parse_error([&] { build_document_model(document.document(), "cycle.step"); },
                     ErrorCode::UNSUPPORTED_TOPOLOGY, kRecursion);
}

// One reference of one usage of the plant assembly taken from a usage named in the file: the
// relating definition (0) or the related one (1).
struct UsageLoopCase {
  const char* title;
  // Name of the usage whose reference is replaced; field chooses which of its two references.
  std::string usage;
  int field;
  // Name of the usage that supplies the new reference; source_field chooses which of its
  // references is copied.
  std::string source_usage;
  int source_field;
};

// The writer breaks long records across lines, wherever the growing occurrence ids put the break.
std::regex usage_pattern(const std::string& name) {
  // Group 1 captures the relating definition and group 2 the related one. The name goes into the
  // pattern as regex text, so it must hold no regex metacharacters, and each \s* also spans line
  // breaks.
  return std::regex("NEXT_ASSEMBLY_USAGE_OCCURRENCE\\(\\s*'[^']*',\\s*'" + name +
                    "',\\s*'',\\s*(#\\d+),\\s*(#\\d+),\\s*\\$\\s*\\)");
}

std::optional<std::string> with_usage_reference(const std::string& text, const UsageLoopCase& change) {
  std::smatch source;
  std::smatch target;
  // Returns nullopt when either usage is missing; if several usages match, the first in the file
  // is used.
  if (!std::regex_search(text, source, usage_pattern(change.source_usage)) ||
      !std::regex_search(text, target, usage_pattern(change.usage))) {
    return std::nullopt;
  }
  // Both matches are over the same text, so their iterators give the offsets where the replaced
  // reference starts and ends.
  const auto& replaced = target[change.field + 1];
  return text.substr(0, static_cast<std::size_t>(replaced.first - text.begin())) +
         source[change.source_field + 1].str() +
         text.substr(static_cast<std::size_t>(replaced.second - text.begin()));
}

class UsageLoopTest : public testing::TestWithParam<UsageLoopCase> {};

// The transfer follows a loop of usages until the stack overflows, so the check refuses it before;
// only the check runs here, never the transfer.
TEST_P(UsageLoopTest, IsRefusedBeforeTheTransfer) {
  const ScratchDirectory scratch;
  const auto intact = scratch.file("plant.step");
  write_assembly(plant_assembly(), intact);
  const std::string text = fixtures::read_binary_file(intact);
  const std::optional<std::string> changed = with_usage_reference(text, GetParam());
  ASSERT_TRUE(changed.has_value());
  // The changed text must differ from the original; if the two references were already equal, the
  // case would test nothing.
  ASSERT_TRUE(*changed != text);
  const auto path = write_text(scratch, *changed);
  STEPControl_Reader reader;
  // The edited file must still load, so the loop is caught by the limits check and not by the
  // load.
  ASSERT_TRUE(read_sound_model(reader, path.string()));
  expect_parse_error([&] { check_assembly_limits(reader.WS()->Model()); }, ErrorCode::UNSUPPORTED_TOPOLOGY,
                     kRecursion);
}

// In the plant file, PartPlacedOnlyInsideItself makes the bolt part's only usage place it inside
// itself. AssemblyPlacedInsideItself makes Frame's bolts usage place Frame in Frame.
// AssembliesPlacingEachOther makes Frame place Machine while Machine still places Frame.
INSTANTIATE_TEST_SUITE_P(Cases, UsageLoopTest,
                         testing::Values(
                             // The plate is still placed by the frame too, so the transfer reaches the loop.
                             UsageLoopCase{"PartPlacedInsideItself", "plate right", 0, "plate right", 1},
                             UsageLoopCase{"PartPlacedOnlyInsideItself", "bolts", 0, "bolts", 1},
                             UsageLoopCase{"AssemblyPlacedInsideItself", "bolts", 1, "bolts", 0},
                             UsageLoopCase{"AssembliesPlacingEachOther", "bolts", 1, "frame a", 0}),
                         [](const testing::TestParamInfo<UsageLoopCase>& info) {
                           return std::string(info.param.title);
                         });

// The frame's representation placed inside itself instead of inside the machine's: the transfer
// places it again while placing it, until the stack overflows.
TEST(StepReadingTest, RepresentationPlacedInsideItselfIsRefusedBeforeTheTransfer) {
  const ScratchDirectory scratch;
  const auto intact = scratch.file("plant.step");
  write_assembly(plant_assembly(), intact);
  const std::string text = fixtures::read_binary_file(intact);
  // Captures the text up to a relationship's first representation, that reference, and the text
  // after its second reference. The replacement $1$2$3 writes the first reference in place of the
  // second, so the representation relates to itself.
  const std::regex placement(
      "(REPRESENTATION_RELATIONSHIP\\('','',\\s*(#\\d+),\\s*)#\\d+(\\)\\s*"
      "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION)");
  const std::string changed =
      std::regex_replace(text, placement, "$1$2$3", std::regex_constants::format_first_only);
  ASSERT_TRUE(changed != text);
  const auto path = write_text(scratch, changed);
  STEPControl_Reader reader;
  ASSERT_TRUE(read_sound_model(reader, path.string()));
  expect_parse_error([&] { check_assembly_limits(reader.WS()->Model()); }, ErrorCode::UNSUPPORTED_TOPOLOGY,
                     kRecursion);
}

TEST(StepReadingTest, AnOpenCascadeFailureAfterTheChecksIsAFileThatCouldNotBeRead) {
  expect_parse_error(
      [] {
        // An OpenCASCADE exception thrown by the wrapped work comes out as STEP_READ_FAILED with
        // kReadFailed.
        refusing_opencascade_failures(
            []() -> ExtractionResult { throw Standard_NullObject("XCAFDoc_ShapeTool: null label"); });
      },
      ErrorCode::STEP_READ_FAILED, kReadFailed);
  // The library's own errors and the standard exceptions pass unchanged.
  expect_parse_error(
      [] {
        refusing_opencascade_failures(
            []() -> ExtractionResult { throw PlivorantError(ErrorCode::STEP_READ_FAILED, kNoGeometry); });
      },
      ErrorCode::STEP_READ_FAILED, kNoGeometry);
  // std::bad_alloc leaves with its own type, unwrapped.
  EXPECT_THROW(refusing_opencascade_failures([]() -> ExtractionResult { throw std::bad_alloc(); }),
               std::bad_alloc);
}

TEST(StepReadingTest, SharedPartOnSiblingBranchesIsNoCycle) {
  const fixtures::XcafDocument document;
  // Plate is placed by both frames, so the same label is reached on two branches, and that must
  // not count as a cycle.
  fixtures::add_definitions(plant_assembly(), document);
  const ExtractionResult result = build_document_model(document.document(), "plant.step");
  expect_consistent(result);
  // Two frames each hold two plates and two bolt solids, giving 8.
  EXPECT_EQ(result.model.components.size(), 8u);
}

// shape is the single shape to wrap; outline and components are the expected renderings of the
// resulting model.
struct FallbackCase {
  const char* title;
  TopoDS_Shape shape;
  std::string outline;
  std::string components;
};

class SingleShapeModelTest : public testing::TestWithParam<FallbackCase> {};

TEST_P(SingleShapeModelTest, NamesEverythingAfterTheStem) {
  // The path is kept whole as file_name, while every name comes from its stem, Panel.
  const ExtractionResult result = build_single_shape_model("dir/Panel.step", GetParam().shape);
  EXPECT_EQ(result.model.file_name, "dir/Panel.step");
  EXPECT_EQ(fixtures::model_outline(result.model), GetParam().outline);
  EXPECT_EQ(component_lines(result.model), GetParam().components);
  ASSERT_EQ(result.model.roots.size(), 1u);
  // No document is involved, so the root has no label entry.
  EXPECT_EQ(result.model.roots[0].label_entry, "");
  for (const StepComponent& component : result.model.components) {
    EXPECT_FALSE(component.material.has_value());
  }
  // A null shape gives a root with no components, and the consistency check runs only when there
  // are components.
  if (!result.model.components.empty()) {
    expect_consistent(result);
  }
}

// With several solids, node names are numbered from _1, while component names leave the first
// unsuffixed and number the rest from _2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleShapeModelTest,
    testing::Values(FallbackCase{"OneSolid", fixtures::make_box(),
                                 "node_1 'Panel' AS\n  node_2 'Panel' S cmp_1\n",
                                 "cmp_1 'Panel' Panel 'Panel' node_2 SOLID\n"},
                    FallbackCase{"ThreeSolids", fixtures::make_solids(3),
                                 "node_1 'Panel' AS\n  node_2 'Panel_1' S cmp_1\n  node_3 'Panel_2' S cmp_2\n"
                                 "  node_4 'Panel_3' S cmp_3\n",
                                 "cmp_1 'Panel' Panel 'Panel' node_2 SOLID\n"
                                 "cmp_2 'Panel' Panel_2 'Panel' node_3 SOLID\n"
                                 "cmp_3 'Panel' Panel_3 'Panel' node_4 SOLID\n"},
                    FallbackCase{"NullShape", TopoDS_Shape(), "node_1 'Panel' A\n", ""}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.title); });

TEST(StepReadingTest, CorpusFilesGiveConsistentModels) {
  // The corpus location comes from the build; when the directory is absent, the test is skipped
  // rather than failed.
  const std::filesystem::path corpus = PLIVORANT_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string extension = entry.path().extension().string();
    // Only these three spellings are read; other cases of the extension, such as .Stp, are passed
    // over.
    if (extension != ".step" && extension != ".stp" && extension != ".STEP") {
      continue;
    }
    // Names the file in any failure reported below.
    SCOPED_TRACE(entry.path().filename().string());
    const ExtractionResult result = extract(entry.path());
    EXPECT_EQ(result.model.file_name, entry.path().filename().string());
    // Every corpus file must give at least one component.
    EXPECT_FALSE(result.model.components.empty());
    expect_consistent(result);
  }
}

}  // namespace
}  // namespace plivorant::step
