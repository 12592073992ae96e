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

std::optional<StepText> scan(const std::string& text) {
  const fixtures::ScratchDirectory scratch;
  const auto path = scratch.file("input.step");
  fixtures::write_text_file(path, text);
  return read_step_text(path.string());
}

std::string nested(int depth) { return std::string(depth, '(') + std::string(depth, ')'); }

// A data section closed by the given end keyword, then a record that crashes the parser.
std::string with_trailer(const std::string& end) {
  return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1 = A(#1);\nENDSEC;\n" + end + "\n#2147483648 = B(#1);\n";
}

struct ScanCase {
  const char* title;
  std::string text;
  // Empty when the text is refused, else the records that refer to a number nobody defines.
  std::optional<std::vector<std::int32_t>> dangling;
};

class StepTextScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(StepTextScanTest, RefusesWhatCrashesTheParserAndFindsDanglingReferences) {
  const std::optional<StepText> outline = scan(GetParam().text);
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
        // A reference beyond an int refers to no record, however long its number.
        ScanCase{"ReferredNumberBeyondAnInt",
                 fixtures::step_text(kPoint + "#2 = VERTEX_POINT('',#2147483648);"),
                 std::vector<std::int32_t>{2}},
        ScanCase{
            "ReferredNumbersBeyondALong",
            fixtures::step_text(kPoint +
                                "#2 = PERSON_AND_ORGANIZATION(#18446744073709551615,#99999999999999999999);\n"
                                "#3 = VERTEX_POINT('',#1);"),
            std::vector<std::int32_t>{2}},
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
        // A string ends only at a quote that a comma or a closing parenthesis follows, past
        // blanks, line breaks and double quotes; a doubled quote there ends none, as the text is
        // repaired where it ends one for the parser.
        ScanCase{"StringEndsOnlyBeforeACommaOrParenthesis",
                 fixtures::step_text("#2 = PRODUCT('a' ;#9' ,'b'\t,(#9',\"\r\n)'c'')(#9'),#9,'d');"),
                 std::vector<std::int32_t>{2}},
        ScanCase{"BinaryLiteral", fixtures::step_text("#2 = A(\"0F\",#1);\n" + kPoint),
                 std::vector<std::int32_t>{}},
        // A double quote without upper-case hexadecimal digits and its closing quote hides nothing.
        ScanCase{"StrayDoubleQuotes", fixtures::step_text("#2 = A(\"0#9\",\"\",\"0f\",#1);\n" + kPoint),
                 std::vector<std::int32_t>{2}},
        ScanCase{"UnterminatedBinaryLiteral",
                 fixtures::step_text(kPoint + "#2 = A(\"0F);\n#99999999999 = VERTEX_POINT('',#1);"),
                 std::nullopt},
        ScanCase{"NulInAString", fixtures::step_text(std::string("#1 = PRODUCT('a\0b','');", 23)),
                 std::nullopt},
        ScanCase{"NulAtTheStartOfAString", fixtures::step_text(std::string("#1 = LINE('\0',#2,#3);", 21)),
                 std::nullopt},
        ScanCase{"NulOutsideStrings", fixtures::step_text(std::string("#1 = A(#1\0);", 12)),
                 std::vector<std::int32_t>{}},
        // Only the data section defines and refers; nothing after the end keyword is read, and the
        // end keyword counts only in one piece with its semicolon, in any case.
        ScanCase{"HeaderAndTrailer",
                 "ISO-10303-21;\nHEADER;\nFILE_NAME('#5',(#6));\nENDSEC;\nDATA;\n#1 = A(#1);\nENDSEC;\n"
                 "end-iso-10303-21;#2 = B(#9," +
                     nested(kMaxListDepth + 1) + std::string("'\0", 2),
                 std::vector<std::int32_t>{}},
        ScanCase{"EndKeywordBeforeASpace", with_trailer("END-ISO-10303-21 ;"), std::nullopt},
        ScanCase{"EndKeywordBeforeAComment", with_trailer("END-ISO-10303-21/* end */;"), std::nullopt},
        ScanCase{"EndKeywordBeforeALineBreak", with_trailer("END-ISO-10303-21\n;"), std::nullopt},
        ScanCase{"EndKeywordInsideAWord", with_trailer("XEND-ISO-10303-21;"), std::nullopt},
        ScanCase{"EndStepReadsOn", with_trailer("ENDSTEP; "), std::nullopt},
        ScanCase{"ShortEndKeyword", with_trailer("END-ISO;"), std::vector<std::int32_t>{}},
        // A record that misses its semicolon ends where the parser resumes: at the next record.
        ScanCase{"RecordWithoutItsSemicolon", fixtures::step_text("#1 = A(#9)\n#2 = B(#1);\n#3 = C(#2);"),
                 std::vector<std::int32_t>{1}},
        ScanCase{"DataAndEndsecInAnyCase", "ISO-10303-21;\nHEADER;\nendsec;\ndata;\n#1=A(#2);\nendsec;\n",
                 std::vector<std::int32_t>{1}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.title); });

std::string points(std::size_t count, const std::string& point) {
  std::string list = "(";
  for (std::size_t k = 0; k < count; ++k) {
    list += (k == 0 ? "" : ",") + point;
  }
  return list + ")";
}

struct RewriteCase {
  const char* title;
  std::string data;
  // The data section as the parser is to read it.
  std::string read;
};

class StepTextRewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(StepTextRewriteTest, HandsTheParserTheTextItCanRead) {
  const std::optional<StepText> text = scan(fixtures::step_text(GetParam().data));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, fixtures::step_text(GetParam().read));
}

const std::string kLongPoints = points(kMaxTessellationListItems + 1, "(1.,2.,3.)");
const std::string kLongestPoints = points(kMaxTessellationListItems, "(1.,2.,3.)");
const std::string kLongIndices = points(kMaxTessellationListItems + 1, "7");

INSTANTIATE_TEST_SUITE_P(
    Cases, StepTextRewriteTest,
    testing::Values(
        RewriteCase{"SoundTextStays", kPoint + "#2 = (LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));",
                    kPoint + "#2 = (LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));"},
        RewriteCase{"ComplexRecordOutOfOrder",
                    "#8 = (NAMED_UNIT(#7)SOLID_ANGLE_UNIT()SI_UNIT($,.STERADIAN.));",
                    "#8 = (NAMED_UNIT(#7) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT());"},
        RewriteCase{"ComplexRecordReversed",
                    "#2 = ( SI_UNIT(.MILLI.,.METRE.) /* mm */ NAMED_UNIT(*)\nLENGTH_UNIT() );",
                    "#2 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );"},
        // Where the parser recovers from a syntax error, its records are not the scan's.
        RewriteCase{
            "NothingAfterASyntaxError",
            "#1 = A((1 2));\n#2 = (SI_UNIT(.MILLI.,.METRE.) LENGTH_UNIT());\n#3 = COORDINATES_LIST('',1," +
                kLongPoints + ");",
            "#1 = A((1 2));\n#2 = (SI_UNIT(.MILLI.,.METRE.) LENGTH_UNIT());\n#3 = COORDINATES_LIST('',1," +
                kLongPoints + ");"},
        // The parser ends a string at a doubled quote before a comma or a closing parenthesis; a
        // code page directive after it, the one in force, lets it read on and decodes to nothing.
        RewriteCase{"DoubledQuotesBeforeAClosingParenthesisAndAComma",
                    "#1 = PRODUCT('Rev (''A'')','a'', b',' ''x'' \"\n)','');",
                    "#1 = PRODUCT('Rev (''A''\\PA\\)','a''\\PA\\, b',' ''x''\\PA\\ \"\n)','');"},
        RewriteCase{"DoubledQuoteAfterACodePage", "#1 = PRODUCT('\\PB\\\\S\\a'')','','',());",
                    "#1 = PRODUCT('\\PB\\\\S\\a''\\PB\\)','','',());"},
        RewriteCase{"QuotesTheParserReads", "#1 = PRODUCT('','''','a''''b','''x''');",
                    "#1 = PRODUCT('','''','a''''b','''x''');"},
        RewriteCase{"DoubledQuoteInAComplexRecordOutOfOrder", "#2 = (B('x'')') A('y'','));",
                    "#2 = (A('y''\\PA\\,') B('x''\\PA\\)'));"},
        RewriteCase{"LongCoordinatesList", "#3 = COORDINATES_LIST('',1001," + kLongPoints + ");",
                    "#3 = COORDINATES_LIST('',1001,((1.,2.,3.)));"},
        RewriteCase{"LongestCoordinatesListStays", "#3 = COORDINATES_LIST('',1000," + kLongestPoints + ");",
                    "#3 = COORDINATES_LIST('',1000," + kLongestPoints + ");"},
        RewriteCase{"LongListsInsideLists",
                    "#4 = COMPLEX_TRIANGULATED_FACE('',#3,1,((0.,0.,1.)),#9,(1,2,3),(" + kLongIndices + "," +
                        kLongIndices + "),());",
                    "#4 = COMPLEX_TRIANGULATED_FACE('',#3,1,((0.,0.,1.)),#9,(1,2,3),((7),(7)),());"},
        RewriteCase{
            "OuterAndInnerLongLists",
            "#4 = TRIANGULATED_FACE('',#3,1," + points(kMaxTessellationListItems + 1, kLongIndices) + ");",
            "#4 = TRIANGULATED_FACE('',#3,1,((7)));"},
        // A cut list keeps every item that refers to an entity, so the entity graph keeps its edges.
        RewriteCase{"LongListKeepsItsReferences",
                    "#3 = COORDINATES_LIST('',1004,(#3," + kLongPoints.substr(1, kLongPoints.size() - 2) +
                        ",#4 , (1.,2.),(1.,(#5)),(1.,2.,3.) ) );",
                    "#3 = COORDINATES_LIST('',1004,(#3,#4,(1.,(#5))) );"},
        RewriteCase{"LongListKeepsALaterReference",
                    "#3 = COORDINATES_LIST('',1003,(" + kLongPoints.substr(1, kLongPoints.size() - 2) +
                        ",'a'')',(1.,#5),(0.,0.,0.)));",
                    "#3 = COORDINATES_LIST('',1003,((1.,2.,3.),(1.,#5)));"},
        RewriteCase{"LongListOfReferencesStays",
                    "#5 = TESSELLATED_CURVE_SET('',#3," + points(kMaxTessellationListItems + 1, "#3") + ");",
                    "#5 = TESSELLATED_CURVE_SET('',#3," + points(kMaxTessellationListItems + 1, "#3") + ");"},
        RewriteCase{"LongListOfAnotherTypeStays",
                    "#6 = B_SPLINE_CURVE_WITH_KNOTS('',1," + kLongIndices + ");",
                    "#6 = B_SPLINE_CURVE_WITH_KNOTS('',1," + kLongIndices + ");"},
        RewriteCase{"LongParameterListStays",
                    "#7 = COORDINATES_LIST" + points(kMaxTessellationListItems + 1, "1.") + ";",
                    "#7 = COORDINATES_LIST" + points(kMaxTessellationListItems + 1, "1.") + ";"}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.title); });

TEST(StepTextRewriteTest, DropsALeadingByteOrderMark) {
  const std::string text = fixtures::step_text(kPoint);
  const std::optional<StepText> read = scan("\xEF\xBB\xBF" + text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->text, text);
  // Anywhere else the bytes stay for OpenCASCADE to judge.
  const std::string inside = fixtures::step_text("#1 = PRODUCT('\xEF\xBB\xBF','',$);");
  EXPECT_EQ(scan(inside)->text, inside);
}

struct StyleCase {
  const char* title;
  const char* styles;
  bool read;
};

class StyleByContextTest : public testing::TestWithParam<StyleCase> {};

TEST_P(StyleByContextTest, RefusesTheStylesThatCrashTheParser) {
  const std::string record = std::string("#9 = PRESENTATION_STYLE_BY_CONTEXT(") + GetParam().styles + ",#1);";
  EXPECT_EQ(scan(fixtures::step_text(kPoint + record)).has_value(), GetParam().read) << record;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StyleByContextTest,
    testing::Values(StyleCase{"Reference", "(#1)", true}, StyleCase{"References", "(#1,#1)", true},
                    StyleCase{"Enumeration", "(.NULL.)", true},
                    StyleCase{"TypedValue", "(NULL_STYLE(.NULL.))", true},
                    StyleCase{"TypedNumber", "(X(1.))", true}, StyleCase{"TypedReference", "(X(#1))", false},
                    StyleCase{"EmptyTypedValue", "(X())", false},
                    StyleCase{"TwoTypedNumbers", "(X(1.,2.))", false}, StyleCase{"Numbers", "(5,5.)", true},
                    StyleCase{"NoStyle", "()", true}, StyleCase{"UnsetList", "$", true},
                    StyleCase{"UnsetStyle", "($)", false}, StyleCase{"Star", "(*)", false},
                    StyleCase{"String", "('a')", false}, StyleCase{"List", "((#1))", false},
                    StyleCase{"UnsetAfterAReference", "(#1,$)", false},
                    StyleCase{"Binary", "(\"0F\")", false}, StyleCase{"StrayCharacter", "(@)", false},
                    StyleCase{"SyntaxError", "(#1 #1)", false}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.title); });

// Records each referring to the one before: a chain of that many links.
std::string reference_chain(std::size_t links) {
  std::string records = kPoint;
  for (std::size_t k = 2; k <= links + 1; ++k) {
    records += "#" + std::to_string(k) + " = GEOMETRIC_CURVE_SET('',(#" + std::to_string(k - 1) + "));\n";
  }
  return fixtures::step_text(records);
}

// Freeing the model releases a chain one link inside the other; a cycle is never released.
TEST(StepTextScanTest, RefusesAChainOfReferencesLongerThanTheBound) {
  EXPECT_TRUE(scan(reference_chain(kMaxReferenceChain)).has_value());
  EXPECT_FALSE(scan(reference_chain(kMaxReferenceChain + 1)).has_value());
  const std::optional<StepText> cycle = scan(fixtures::step_text("#1 = A(#2);\n#2 = A(#1,#1);\n#3 = A(#3);"));
  ASSERT_TRUE(cycle.has_value());
  EXPECT_TRUE(cycle->with_dangling_reference.empty());
}

TEST(StepTextScanTest, MissingFileGivesNoOutline) {
  const fixtures::ScratchDirectory scratch;
  EXPECT_FALSE(read_step_text(scratch.file("missing.step").string()).has_value());
}

}  // namespace
}  // namespace plivorant::step
