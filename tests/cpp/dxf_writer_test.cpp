/*
 * Tests build_dxf and format_dxf_number. The build_dxf output is checked byte for byte: a header
 * section setting $INSUNITS, then an ENTITIES section with one LINE per segment (cuts on layer
 * CUT, then bends on layer BEND), then the closing. format_dxf_number is checked for fixed
 * notation with six decimals, for the minus sign on values that round to zero, for infinities and
 * NaN, and for independence from the global locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "plivorant/unfold/detail/dxf_writer.hpp"

namespace plivorant::unfold {
namespace {

// Everything before the first entity; each DXF pair is a group code line followed by a value line.
constexpr const char* kHeaderAndOpener =
    "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
constexpr const char* kClosing = "0\nENDSEC\n0\nEOF\n";

TEST(DxfWriterTest, EmptyDrawingIsHeaderOpenerAndClosing) {
  const std::string dxf = build_dxf({}, {});
  EXPECT_EQ(
      dxf,
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  // The opener is 66 bytes and the closing 15, so an empty drawing is exactly 81.
  EXPECT_EQ(dxf.size(), 81u);
}

TEST(DxfWriterTest, OneCutSegmentGivesOneLineEntity) {
  EXPECT_EQ(
      build_dxf({Segment2D{0, 0, 10, 2.5}}, {}),
      std::string(kHeaderAndOpener) +
          "0\nLINE\n8\nCUT\n10\n0.000000\n20\n0.000000\n30\n0.0\n11\n10.000000\n21\n2.500000\n31\n0.0\n" +
          kClosing);
}

TEST(DxfWriterTest, WritesCutsBeforeBendsAndKeepsRepeatedAndDegenerateSegments) {
  const Segment2D bend{-5, -5, -6, -6};
  const Segment2D cut{100, 0, 100, 0};
  // The bend follows both cuts, and the duplicate, zero-length cut still yields two LINE entities.
  EXPECT_EQ(
      build_dxf({cut, cut}, {bend}),
      std::string(kHeaderAndOpener) +
          "0\nLINE\n8\nCUT\n10\n100.000000\n20\n0.000000\n30\n0.0\n11\n100.000000\n21\n0.000000\n31\n0.0\n"
          "0\nLINE\n8\nCUT\n10\n100.000000\n20\n0.000000\n30\n0.0\n11\n100.000000\n21\n0.000000\n31\n0.0\n"
          "0\nLINE\n8\nBEND\n10\n-5.000000\n20\n-5.000000\n30\n0.0\n11\n-6.000000\n21\n-6.000000\n31\n0.0\n" +
          kClosing);
}

struct NumberCase {
  double value;
  const char* text;
};

class DxfNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DxfNumberTest, UsesFixedNotationWithSixDecimals) {
  EXPECT_EQ(format_dxf_number(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, DxfNumberTest,
                         ::testing::Values(NumberCase{12.5, "12.500000"}, NumberCase{0.0, "0.000000"},
                                           NumberCase{-3.0, "-3.000000"}, NumberCase{-0.0, "-0.000000"},
                                           NumberCase{-1e-9, "-0.000000"},
                                           NumberCase{-0.0000004, "-0.000000"},
                                           NumberCase{1234567.1234567, "1234567.123457"},
                                           NumberCase{1e20, "100000000000000000000.000000"},
                                           NumberCase{std::numeric_limits<double>::infinity(), "inf"},
                                           NumberCase{-std::numeric_limits<double>::infinity(), "-inf"}));

TEST(DxfNumberTest, NotANumberIsWrittenNotRejected) {
  const std::string text = format_dxf_number(std::numeric_limits<double>::quiet_NaN());
  // The C library decides whether NaN carries a sign, so both spellings are accepted.
  EXPECT_TRUE(text == "nan" || text == "-nan") << text;
}

// The number format of a host that writes "1.234.567,5".
class CommaDecimals : public std::numpunct<char> {
 protected:
  // With these three overrides the classic locale would print 1234567.5 with six decimals as
  // 1.234.567,500000.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(DxfNumberTest, IgnoresTheHostsGlobalLocale) {
  // The global locale is replaced before both calls, so any formatting that followed it would show
  // commas or grouping dots.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const std::string number = format_dxf_number(1234567.5);
  const std::string dxf = build_dxf({{0.0, 0.0, 1234.5, -2.25}}, {});
  // Restoring before the expectations means a failed check cannot leave the locale changed for
  // later tests.
  std::locale::global(previous);
  EXPECT_EQ(number, "1234567.500000");
  EXPECT_NE(dxf.find("11\n1234.500000\n21\n-2.250000\n"), std::string::npos) << dxf;
}

}  // namespace
}  // namespace plivorant::unfold
