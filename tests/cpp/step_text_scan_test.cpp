#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/detail/step_text_scan.hpp"

namespace plivorant::step {
namespace {

std::optional<StepTextOutline> scan(const std::string& text) {
  const fixtures::ScratchDirectory scratch;
  const auto path = scratch.file("input.step");
  fixtures::write_text_file(path, text);
  return scan_step_text(path.string());
}

std::string nested(int depth) { return std::string(depth, '(') + std::string(depth, ')'); }

struct ScanCase {
  const char* title;
  std::string text;
  // Empty when the text is refused, else the records that refer to a number nobody defines.
  std::optional<std::vector<std::int32_t>> dangling;
};

class StepTextScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(StepTextScanTest, RefusesWhatCrashesTheParserAndFindsDanglingReferences) {
  const std::optional<StepTextOutline> outline = scan(GetParam().text);
  ASSERT_EQ(outline.has_value(), GetParam().dangling.has_value());
  if (outline) {
    EXPECT_EQ(outline->with_dangling_reference, *GetParam().dangling);
  }
}

const std::string kPoint = "#1 = CARTESIAN_POINT('',(0.,0.,0.));\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StepTextScanTest,
    testing::Values(
        ScanCase{"Sound", fixtures::step_text(kPoint + "#2 = VERTEX_POINT('',#1);"),
                 std::vector<std::int32_t>{}},
        ScanCase{"DanglingReferences",
                 fixtures::step_text("#7 = VERTEX_POINT('',#8);\n#3=(A(#7)B(#4,#9));\n#4 = C((#7,#5));"),
                 std::vector<std::int32_t>{3, 4, 7}},
        ScanCase{"LargestEntityNumber", fixtures::step_text("#2147483647 = VERTEX_POINT('',#2147483647);"),
                 std::vector<std::int32_t>{}},
        ScanCase{"DefinedNumberBeyondAnInt",
                 fixtures::step_text("#2147483648 = CARTESIAN_POINT('',(0.,0.,0.));"), std::nullopt},
        ScanCase{"ReferredNumberBeyondAnInt",
                 fixtures::step_text(kPoint + "#2 = VERTEX_POINT('',#99999999999);"), std::nullopt},
        ScanCase{"LeadingZerosKeepTheNumberSmall",
                 fixtures::step_text("#0000000000002 = VERTEX_POINT('',#0000000000002);"),
                 std::vector<std::int32_t>{}},
        ScanCase{"DeepestNesting",
                 fixtures::step_text("#1 = CARTESIAN_POINT(''" + nested(kMaxListDepth - 1) + ");"),
                 std::vector<std::int32_t>{}},
        ScanCase{"NestingTooDeep",
                 fixtures::step_text("#1 = CARTESIAN_POINT(''," + nested(kMaxListDepth) + ");"),
                 std::nullopt},
        // Nothing inside a string or a comment counts: no reference, no parenthesis, no comment.
        ScanCase{"StringsAndComments",
                 fixtures::step_text(kPoint + "#2 = PRODUCT('it''s #9 /* ' ,'" + nested(kMaxListDepth) +
                                     "', /* #9 ' " + nested(kMaxListDepth) + " */ '', (#1));"),
                 std::vector<std::int32_t>{}},
        ScanCase{"DoubledQuoteKeepsTheStringOpen", fixtures::step_text("#2 = PRODUCT('a'')(#9','b');"),
                 std::vector<std::int32_t>{}},
        ScanCase{"BinaryLiteral", fixtures::step_text("#2 = A(\"0#9(((\",#1);\n" + kPoint),
                 std::vector<std::int32_t>{}},
        ScanCase{"NulInAString", fixtures::step_text(std::string("#1 = PRODUCT('a\0b','');", 23)),
                 std::nullopt},
        ScanCase{"NulAtTheStartOfAString", fixtures::step_text(std::string("#1 = LINE('\0',#2,#3);", 21)),
                 std::nullopt},
        ScanCase{"NulOutsideStrings", fixtures::step_text(std::string("#1 = A(#1\0);", 12)),
                 std::vector<std::int32_t>{}},
        // Only the data section defines and refers; nothing after the end of the exchange is read.
        ScanCase{"HeaderAndTrailer",
                 "ISO-10303-21;\nHEADER;\nFILE_NAME('#5',(#6));\nENDSEC;\nDATA;\n#1 = A(#1);\nENDSEC;\n"
                 "END-ISO-10303-21;\n#2 = B(#9," +
                     nested(kMaxListDepth + 1) + std::string("'\0", 2),
                 std::vector<std::int32_t>{}},
        ScanCase{"DataAndEndsecInAnyCase", "ISO-10303-21;\nHEADER;\nendsec;\ndata;\n#1=A(#2);\nendsec;\n",
                 std::vector<std::int32_t>{1}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.title); });

TEST(StepTextScanTest, MissingFileGivesNoOutline) {
  const fixtures::ScratchDirectory scratch;
  EXPECT_FALSE(scan_step_text(scratch.file("missing.step").string()).has_value());
}

}  // namespace
}  // namespace plivorant::step
