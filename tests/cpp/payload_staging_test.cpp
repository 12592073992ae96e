#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/extraction_checks.hpp"
#include "fixtures/model_outline.hpp"
#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/core/error.hpp"
#include "plivorant/step/component_extractor.hpp"
#include "plivorant/step/detail/names.hpp"
#include "plivorant/step/detail/payload_staging.hpp"
#include "plivorant/step/step_reader.hpp"

namespace plivorant::step {
namespace {

using core::ErrorCode;
using fixtures::component_lines;
using fixtures::expect_parse_error;
using fixtures::model_outline;
using fixtures::PrivateTemporaryDirectory;
using fixtures::ScratchDirectory;

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class PayloadTest : public testing::Test {
 protected:
  std::string step_payload() {
    const auto path = inputs_.file("part.step");
    fixtures::write_step_file(fixtures::make_solids(2), path);
    return fixtures::read_binary_file(path);
  }

  const ScratchDirectory inputs_;
  const ScratchDirectory temporary_;
  const PrivateTemporaryDirectory redirect_{temporary_.path()};
};

TEST_F(PayloadTest, StagesTheBytesToAPrivateFileThatGoesWithItsGuard) {
  const std::string payload("ISO-10303-21;\r\n\0\x01\xff\r\n", 19);
  std::optional<TemporaryStepFile> staged(stage_step_payload("C:\\in\\Part (2).stp", payload));
  const fs::path path = staged->path();
  EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
  EXPECT_EQ(path.parent_path(), temporary_.path());
  EXPECT_TRUE(
      std::regex_match(path.filename().string(), std::regex("Part__2_[1-9][0-9]*_(0|[1-9][0-9]*)\\.step")))
      << path;
  EXPECT_EQ(fixtures::read_binary_file(path), payload);
  EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  TemporaryStepFile moved(std::move(*staged));
  staged.reset();
  EXPECT_TRUE(fs::exists(path)) << "the moved-from guard removed the file";
  EXPECT_EQ(moved.path(), path);
  { const TemporaryStepFile last(std::move(moved)); }
  EXPECT_TRUE(entries(temporary_.path()).empty());
}

struct StemCase {
  std::string source_name;
  std::string prefix;
};

class StagedNameTest : public PayloadTest, public testing::WithParamInterface<StemCase> {};

TEST_P(StagedNameTest, BeginsWithTheFileSafeStem) {
  const TemporaryStepFile staged = stage_step_payload(GetParam().source_name, "x");
  const std::string name = staged.path().filename().string();
  EXPECT_EQ(name.substr(0, GetParam().prefix.size()), GetParam().prefix);
  EXPECT_TRUE(std::regex_match(name.substr(GetParam().prefix.size()), std::regex("[0-9]+_[0-9]+\\.step")))
      << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StagedNameTest,
                         testing::Values(StemCase{".step", "component_"}, StemCase{"dir/", "component_"},
                                         StemCase{"C:\\in\\Part (2).stp", "Part__2_"},
                                         StemCase{"assembly.v3.STEP", "assembly.v3_"}));

TEST_F(PayloadTest, NewFileIsCreatedExclusivelyAndNeverThroughALink) {
  const fs::path fresh = temporary_.file("fresh.step");
  ASSERT_TRUE(write_new_file(fresh, std::string("a\0b", 3)));
  EXPECT_EQ(fixtures::read_binary_file(fresh), std::string("a\0b", 3));
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // An existing file of that name is somebody else's and stays as it is.
  EXPECT_FALSE(write_new_file(fresh, "other"));
  EXPECT_EQ(fixtures::read_binary_file(fresh), std::string("a\0b", 3));

  const fs::path target = inputs_.file("target.step");
  const fs::path dangling = temporary_.file("dangling.step");
  fs::create_symlink(target, dangling);
  EXPECT_FALSE(write_new_file(dangling, "through the link"));
  EXPECT_FALSE(fs::exists(target));

  const fs::path linked = temporary_.file("linked.step");
  fs::create_symlink(fresh, linked);
  EXPECT_FALSE(write_new_file(linked, "through the link"));
  EXPECT_EQ(fixtures::read_binary_file(fresh), std::string("a\0b", 3));

  EXPECT_FALSE(write_new_file(temporary_.file("missing") / "deeper.step", "x"));
  EXPECT_FALSE(fs::exists(temporary_.file("missing")));
}

TEST_F(PayloadTest, DirectoryThatTakesNoFilesFailsAfterEveryAttempt) {
  ::setenv("TMPDIR", "/proc", 1);
  expect_parse_error([] { stage_step_payload("part.step", "x"); }, ErrorCode::IO_ERROR,
                     "STEP parse failed: the STEP payload could not be staged to a temporary file.");
}

TEST_F(PayloadTest, TemporaryDirectoryThatIsNoDirectoryPassesTheStandardError) {
  const fs::path file = inputs_.file("plain-file");
  fixtures::write_text_file(file, "x");
  ::setenv("TMPDIR", file.c_str(), 1);
  EXPECT_THROW(ComponentExtractor{}.extract_bytes("part.step", step_payload()), fs::filesystem_error);
}

TEST_F(PayloadTest, ExtractsThePayloadUnderItsSourceNameAndLeavesNothingBehind) {
  const std::string payload = step_payload();
  const ExtractionResult from_bytes = ComponentExtractor{}.extract_bytes("C:\\in\\Part (2).stp", payload);
  EXPECT_TRUE(entries(temporary_.path()).empty());
  fixtures::expect_consistent(from_bytes);
  EXPECT_EQ(from_bytes.model.file_name, "C:\\in\\Part (2).stp");

  const ExtractionResult from_file = ComponentExtractor{}.extract_file(inputs_.file("part.step"));
  EXPECT_EQ(model_outline(from_bytes.model), model_outline(from_file.model));
  EXPECT_EQ(component_lines(from_bytes.model), component_lines(from_file.model));

  const StepModel model = StepReader{}.read_bytes("C:\\in\\Part (2).stp", payload);
  EXPECT_EQ(model.file_name, from_bytes.model.file_name);
  EXPECT_EQ(model_outline(model), model_outline(from_bytes.model));
  EXPECT_EQ(component_lines(model), component_lines(from_bytes.model));
  EXPECT_TRUE(entries(temporary_.path()).empty());
}

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int index = 0; index < count; ++index) {
    result += text;
  }
  return result;
}

// A file name holds at most 255 bytes; a stem of 210 would leave too little room for the rest.
TEST_F(PayloadTest, LongStemsAreCutButTheSourceNameStaysWhole) {
  const std::string payload = step_payload();
  for (const std::string& source_name :
       {std::string(300, 'a') + ".step", repeated("\xd0\x96", 127) + "1.stp", std::string(255, 'b')}) {
    SCOPED_TRACE(source_name);
    const std::string stem = sanitize_file_stem(source_name);
    ASSERT_GT(stem.size(), kStagedStemLength);
    {
      const TemporaryStepFile staged = stage_step_payload(source_name, "x");
      const std::string name = staged.path().filename().string();
      EXPECT_EQ(name.substr(0, kStagedStemLength), stem.substr(0, kStagedStemLength));
      EXPECT_TRUE(std::regex_match(name.substr(kStagedStemLength), std::regex("_[0-9]+_[0-9]+\\.step")))
          << name;
    }
    EXPECT_EQ(ComponentExtractor{}.extract_bytes(source_name, payload).model.file_name, source_name);
    EXPECT_TRUE(entries(temporary_.path()).empty());
  }
}

std::string junk(std::size_t size) {
  std::mt19937_64 engine(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(engine() & 0xff);
  }
  return bytes;
}

struct PayloadFailureCase {
  const char* title;
  std::string source_name;
  std::function<std::string(const ScratchDirectory&)> make_payload;
  ErrorCode code;
  std::string message;
};

std::string text_payload(const std::string& text) { return text; }

class PayloadFailureTest : public PayloadTest, public testing::WithParamInterface<PayloadFailureCase> {};

TEST_P(PayloadFailureTest, RaisesItsErrorAndLeavesNoFile) {
  const std::string payload = GetParam().make_payload(inputs_);
  expect_parse_error([&] { ComponentExtractor{}.extract_bytes(GetParam().source_name, payload); },
                     GetParam().code, GetParam().message);
  EXPECT_TRUE(entries(temporary_.path()).empty());
  expect_parse_error([&] { StepReader{}.read_bytes(GetParam().source_name, payload); }, GetParam().code,
                     GetParam().message);
  EXPECT_TRUE(entries(temporary_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadFailureTest,
    testing::Values(
        PayloadFailureCase{"EmptySourceName", "", [](const ScratchDirectory&) { return text_payload("x"); },
                           ErrorCode::INVALID_ARGUMENT, "STEP parse failed: a source file name is required."},
        PayloadFailureCase{"EmptyPayload", "part.step",
                           [](const ScratchDirectory&) { return text_payload(""); },
                           ErrorCode::INVALID_ARGUMENT, "STEP parse failed: the STEP payload is empty."},
        PayloadFailureCase{"BothEmpty", "", [](const ScratchDirectory&) { return text_payload(""); },
                           ErrorCode::INVALID_ARGUMENT, "STEP parse failed: a source file name is required."},
        PayloadFailureCase{"NotStep", "part.step",
                           [](const ScratchDirectory&) { return text_payload("solid cube\nendsolid\n"); },
                           ErrorCode::STEP_READ_FAILED, fixtures::kReadFailed},
        PayloadFailureCase{"NulBytes", "part.step",
                           [](const ScratchDirectory&) { return std::string(4096, '\0'); },
                           ErrorCode::STEP_READ_FAILED, fixtures::kReadFailed},
        PayloadFailureCase{"TenMegabytesOfJunk", "part.step",
                           [](const ScratchDirectory&) { return junk(10 * 1024 * 1024); },
                           ErrorCode::STEP_READ_FAILED, fixtures::kReadFailed},
        PayloadFailureCase{"Truncated", "part.step",
                           [](const ScratchDirectory& inputs) {
                             fixtures::write_step_file(fixtures::make_box(), inputs.file("whole.step"));
                             const std::string whole = fixtures::read_binary_file(inputs.file("whole.step"));
                             return whole.substr(0, whole.size() / 3);
                           },
                           ErrorCode::STEP_READ_FAILED, fixtures::kReadFailed},
        PayloadFailureCase{"NoGeometry", "part.step",
                           [](const ScratchDirectory&) {
                             return fixtures::step_text("#1 = CARTESIAN_POINT('',(0.,0.,0.));");
                           },
                           ErrorCode::STEP_READ_FAILED, fixtures::kNoGeometry},
        PayloadFailureCase{"DepthLimit", "deep.step",
                           [](const ScratchDirectory& inputs) {
                             fixtures::write_assembly_step_file(fixtures::make_assembly_chain(129),
                                                                inputs.file("deep.step"));
                             return fixtures::read_binary_file(inputs.file("deep.step"));
                           },
                           ErrorCode::UNSUPPORTED_TOPOLOGY, fixtures::kDepthLimit}),
    [](const testing::TestParamInfo<PayloadFailureCase>& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace plivorant::step
