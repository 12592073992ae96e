#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>

#include "fixtures/bend_checks.hpp"
#include "fixtures/dxf_reading.hpp"
#include "fixtures/patch_builders.hpp"
#include "fixtures/reversed_planes.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/component_extractor.hpp"
#include "plivorant/unfold/sheet_metal_unfolder.hpp"

namespace plivorant::unfold {
namespace {

namespace fs = std::filesystem;
using fixtures::DxfLine;
using fixtures::DxfPoint;

const std::set<std::string> kUnfoldFailures = {
    "STEP exact flattening failed: the STEP file does not contain any unfoldable components.",
    "STEP exact flattening failed: the component does not expose a consistent sheet thickness, so the native "
    "unfold kernel cannot derive a precise flat pattern.",
    "STEP exact flattening failed: the component does not contain a supported planar/cylindrical sheet-metal "
    "surface graph.",
    "STEP exact flattening failed: no supported cut geometry was detected after unfolding the component.",
    "STEP exact flattening failed: no supported cut geometry was detected after extracting the flat "
    "component.",
    "STEP exact flattening failed: the folded part contains unsupported or disconnected bend topology. The "
    "native unfold kernel could not resolve a continuous bend graph for this component.",
};

// Short names for the outcome table.
std::string failure_label(const std::string& message) {
  if (message.find("sheet thickness") != std::string::npos) return "no consistent thickness";
  if (message.find("surface graph") != std::string::npos) return "no sheet-metal surface graph";
  if (message.find("disconnected bend topology") != std::string::npos) return "disconnected bend topology";
  if (message.find("no supported cut geometry") != std::string::npos) return "no cut geometry";
  return message;
}

double volume_of(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(PLIVORANT_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".step" || extension == ".STEP" || extension == ".stp") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Everything a shop relies on in a flat pattern that unfolded: closed cut loops, an area that
// accounts for the solid's volume, and bend lines inside the outline. Gives the flat's area times
// the thickness over the solid's volume, or nothing where the loops do not close.
std::optional<double> check_flat_pattern(const UnfoldedComponent& unfolded, double volume,
                                         const std::string& where) {
  const std::vector<DxfLine> lines = fixtures::read_dxf_lines(unfolded.generated_dxf);
  const fixtures::DxfLoops loops = fixtures::join_loops(fixtures::lines_on_layer(lines, "CUT"));
  EXPECT_EQ(loops.problem, "") << where;
  EXPECT_FALSE(loops.loops.empty()) << where;
  if (!loops.problem.empty() || loops.loops.empty()) {
    return std::nullopt;
  }

  const auto outer =
      std::max_element(loops.loops.begin(), loops.loops.end(), [](const auto& a, const auto& b) {
        return std::abs(fixtures::signed_area(a)) < std::abs(fixtures::signed_area(b));
      });
  double hole_area = 0.0;
  for (auto loop = loops.loops.begin(); loop != loops.loops.end(); ++loop) {
    if (loop != outer) hole_area += std::abs(fixtures::signed_area(*loop));
  }
  // Round holes are cut as chords, which leave a little more sheet than the solid has.
  const double flat_volume = fixtures::enclosed_area(loops.loops) * *unfolded.thickness;
  const double allowance = 0.005 * volume + 0.03 * hole_area * *unfolded.thickness;
  EXPECT_NEAR(flat_volume, volume, allowance) << where;

  for (const DxfLine& bend : fixtures::lines_on_layer(lines, "BEND")) {
    for (const double at : {0.01, 0.5, 0.99}) {
      const DxfPoint point{bend.start.x + at * (bend.end.x - bend.start.x),
                           bend.start.y + at * (bend.end.y - bend.start.y)};
      EXPECT_TRUE(fixtures::encloses(*outer, point)) << where << ": bend line leaves the outline";
    }
  }
  return flat_volume / volume;
}

struct ComponentOutcome {
  std::string name;
  std::string outcome;
  std::optional<double> volume_ratio;
};

std::vector<ComponentOutcome> unfold_each_component(const fs::path& file) {
  const step::ExtractionResult extracted = step::ComponentExtractor().extract_file(file);
  std::vector<ComponentOutcome> outcomes;
  for (const step::SourceComponent& component : extracted.source_components) {
    const std::string where = file.filename().string() + " / " + component.component_name;
    try {
      const std::vector<UnfoldedComponent> unfolded =
          SheetMetalUnfolder().unfold(file.filename().string(), {component});
      const std::optional<double> ratio =
          check_flat_pattern(unfolded.front(), volume_of(component.shape), where);
      std::ostringstream outcome;
      outcome << "unfolded, t " << *unfolded.front().thickness << ", " << unfolded.front().bends.size()
              << " bends";
      outcomes.push_back({component.component_name, outcome.str(), ratio});
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(kUnfoldFailures.contains(error.what())) << where << ": " << error.what();
      outcomes.push_back({component.component_name, "failed: " + failure_label(error.what()), std::nullopt});
    } catch (const Standard_Failure& failure) {
      ADD_FAILURE() << where << ": OpenCASCADE failure " << failure.GetMessageString();
      outcomes.push_back({component.component_name, "failed: OpenCASCADE exception", std::nullopt});
    }
  }
  return outcomes;
}

std::string outcome_table() {
  std::ostringstream table;
  table
      << "# Corpus outcomes\n\nWhat each file of the shared corpus of real CAD exports gives when every "
         "component is "
         "unfolded on its own (written by the corpus test; rerun it with PLIVORANT_UPDATE_CORPUS_OUTCOMES=1 "
         "after a change of outcome).\n\n";
  table << "| file | components | unfolded | failed | flat area x t / volume |\n|---|---|---|---|---|\n";
  for (const fs::path& file : corpus_files()) {
    const std::vector<ComponentOutcome> outcomes = unfold_each_component(file);
    std::map<std::string, int> failures;
    int unfolded = 0;
    std::ostringstream ratios;
    ratios << std::fixed << std::setprecision(4);
    for (const ComponentOutcome& outcome : outcomes) {
      if (outcome.outcome.starts_with("unfolded")) {
        ++unfolded;
      } else {
        ++failures[outcome.outcome.substr(8)];
      }
      if (outcome.volume_ratio) {
        ratios << (ratios.tellp() > 0 ? ", " : "") << *outcome.volume_ratio;
      }
    }
    std::string failed;
    for (const auto& [label, count] : failures) {
      failed += (failed.empty() ? "" : "; ") + std::to_string(count) + " " + label;
    }
    table << "| " << file.filename().string() << " | " << outcomes.size() << " | " << unfolded << " | "
          << (failed.empty() ? "-" : failed) << " | " << (unfolded == 0 ? "-" : ratios.str()) << " |\n";
  }
  return table.str();
}

// The committed table says what every corpus file gives; a change of outcome must update it.
TEST(CorpusTest, EveryComponentUnfoldsSoundlyOrFailsWithAKnownMessage) {
  if (!fs::is_directory(PLIVORANT_CORPUS_DIR)) {
    GTEST_SKIP() << "no corpus at " << PLIVORANT_CORPUS_DIR;
  }
  const std::string table = outcome_table();
  const fs::path recorded = fs::path(PLIVORANT_SOURCE_DIR) / "tests" / "corpus_outcomes.md";
  if (std::getenv("PLIVORANT_UPDATE_CORPUS_OUTCOMES") != nullptr) {
    std::ofstream(recorded) << table;
  }
  std::ifstream in(recorded);
  const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(committed, table) << "the corpus outcomes changed; rerun with PLIVORANT_UPDATE_CORPUS_OUTCOMES=1 "
                                 "to rewrite tests/corpus_outcomes.md";
}

struct CorpusBendsCase {
  std::string file;
  std::vector<step::BendDirection> directions;
  friend void PrintTo(const CorpusBendsCase& c, std::ostream* out) { *out << c.file; }
};

class CorpusBendsTest : public testing::TestWithParam<CorpusBendsCase> {};

constexpr step::BendDirection UP = step::BendDirection::UP;
constexpr step::BendDirection DOWN = step::BendDirection::DOWN;

// Brackets folded from a base at z = -1 whose first face looks down: walls rising from the base go
// DOWN, flanges and flaps folded from there towards the base's lower side go UP. The records come in
// key order (across the flat for the motor bracket's hat, whose base bends are the middle two); the
// same file with every plane's axis reversed gives the same records.
TEST_P(CorpusBendsTest, BendsGoTheWayTheSolidBendsWhateverAxesItsPlanesCarry) {
  const CorpusBendsCase& c = GetParam();
  const fs::path file = fs::path(PLIVORANT_CORPUS_DIR) / c.file;
  if (!fs::exists(file)) {
    GTEST_SKIP() << "no corpus file " << file;
  }
  const std::string text = fixtures::read_binary_file(file);
  const std::vector<step::SourceComponent> plain =
      step::ComponentExtractor().extract_bytes(c.file, text).source_components;
  const std::vector<step::SourceComponent> reversed =
      step::ComponentExtractor()
          .extract_bytes(c.file, fixtures::with_reversed_plane_axes(text))
          .source_components;
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(reversed.size(), 1u);

  const UnfoldedComponent expected = SheetMetalUnfolder().unfold(c.file, plain).front();
  const UnfoldedComponent result = SheetMetalUnfolder().unfold(c.file, reversed).front();

  ASSERT_EQ(expected.bends.size(), c.directions.size());
  for (std::size_t k = 0; k < c.directions.size(); ++k) {
    EXPECT_EQ(expected.bends[k].direction, c.directions[k]) << expected.bends[k].bend_id;
  }
  const std::vector<Patch> plain_patches = fixtures::laid_out_patches(plain.front().shape);
  const std::vector<Patch> reversed_patches = fixtures::laid_out_patches(reversed.front().shape);
  EXPECT_EQ(fixtures::root_bends_against_outward_side(plain_patches, expected.bends), "");

  // A turned plane frames its flat the other way round, which may turn or mirror the whole pattern:
  // bends are matched where they stand in the solid.
  const std::vector<fixtures::BendInSpace> plain_bends =
      fixtures::bends_in_space(plain_patches, expected.bends);
  const std::vector<fixtures::BendInSpace> reversed_bends =
      fixtures::bends_in_space(reversed_patches, result.bends);
  ASSERT_EQ(plain_bends.size(), c.directions.size());
  ASSERT_EQ(reversed_bends.size(), c.directions.size());
  for (const fixtures::BendInSpace& bend : plain_bends) {
    const auto same = std::ranges::find_if(reversed_bends, [&](const fixtures::BendInSpace& other) {
      return other.middle.Distance(bend.middle) < 1e-6;
    });
    ASSERT_NE(same, reversed_bends.end());
    EXPECT_EQ(same->direction, bend.direction);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hats, CorpusBendsTest,
    testing::Values(CorpusBendsCase{"openAMRobot__OpenAMR__MMP.03.00.00.003 Motor bracket.STEP",
                                    {UP, DOWN, DOWN, UP}},
                    CorpusBendsCase{"openAMRobot__OpenAMR__MMP.03.00.00.002 Wheel bracket inner.STEP",
                                    {UP, DOWN, DOWN, UP, UP, UP}}),
    [](const testing::TestParamInfo<CorpusBendsCase>& info) {
      return info.param.file.find("Motor") != std::string::npos ? std::string("MotorBracket")
                                                                : std::string("WheelBracketInner");
    });

}  // namespace
}  // namespace plivorant::unfold
