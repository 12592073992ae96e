#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <TCollection_ExtendedString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_Name.hxx>

#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/detail/names.hpp"

namespace plivorant::step {
namespace {

using fixtures::XcafDocument;

struct TextCase {
  std::string input;
  std::string expected;
};

class SanitizeIdentifierTest : public testing::TestWithParam<TextCase> {};

TEST_P(SanitizeIdentifierTest, KeepsFileSafeBytesOnly) {
  EXPECT_EQ(sanitize_identifier(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeIdentifierTest,
                         testing::Values(TextCase{"", "component"}, TextCase{"___", "component"},
                                         TextCase{"_a_", "_a"}, TextCase{"Bracket (left)", "Bracket__left"},
                                         TextCase{"a-b.c_d", "a-b.c_d"}, TextCase{"a/b", "a_b"},
                                         TextCase{"..", ".."}, TextCase{"x  \t", "x"},
                                         TextCase{std::string("a\0b", 3), "a_b"},
                                         TextCase{"Gr\xc3\xb6\xc3\x9f"
                                                  "e",
                                                  "Gr____e"},
                                         TextCase{"\xff\x80z", "__z"}));

class SanitizeFileStemTest : public testing::TestWithParam<TextCase> {};

TEST_P(SanitizeFileStemTest, CutsDirectoriesAndTheLastExtension) {
  EXPECT_EQ(sanitize_file_stem(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeFileStemTest,
                         testing::Values(TextCase{"C:\\models\\Housing.final.step", "Housing.final"},
                                         TextCase{"archive.tar.gz", "archive.tar"},
                                         TextCase{"noext", "noext"}, TextCase{".step", "component"},
                                         TextCase{"dir/", "component"}, TextCase{"", "component"},
                                         TextCase{"a/b\\c.d", "c"}, TextCase{"a.b/c", "c"},
                                         TextCase{"..", "."}, TextCase{"C:\\in\\Part (2).stp", "Part__2"}));

TEST(SanitizeIdentifierLocaleTest, FollowsTheCurrentCharacterClassification) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(sanitize_identifier("caf\xc3\xa9"), "caf");
  const bool latin1 = std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr ||
                      std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
  const std::string latin1_result = latin1 ? sanitize_identifier("caf\xe9") : "";
  std::setlocale(LC_CTYPE, previous.c_str());
  if (!latin1) {
    GTEST_SKIP() << "no ISO-8859-1 locale is installed";
  }
  EXPECT_EQ(latin1_result, "caf\xe9");
}

struct NamingCase {
  std::vector<std::string> sources;
  std::vector<std::string> expected;
};

class AssignComponentNamesTest : public testing::TestWithParam<NamingCase> {};

TEST_P(AssignComponentNamesTest, NumbersRepeatedBasesUntilTheNameIsFree) {
  std::vector<SourceComponent> components;
  for (const std::string& source : GetParam().sources) {
    components.emplace_back().source_name = source;
  }
  assign_component_names(components);
  std::vector<std::string> names;
  for (std::size_t index = 0; index < components.size(); ++index) {
    names.push_back(components[index].component_name);
    EXPECT_EQ(components[index].source_name, GetParam().sources[index]);
  }
  EXPECT_EQ(names, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssignComponentNamesTest,
    testing::Values(NamingCase{{"Plate", "Plate", "Plate"}, {"Plate", "Plate_2", "Plate_3"}},
                    NamingCase{{"Bolt M6", "Bolt_M6"}, {"Bolt_M6", "Bolt_M6_2"}},
                    // A name already given is passed over: every name is distinct.
                    NamingCase{{"x", "x", "x_2"}, {"x", "x_2", "x_2_2"}},
                    NamingCase{{"x_2", "x", "x"}, {"x_2", "x", "x_3"}},
                    NamingCase{{"a", "a_2", "a", "a", "a_2"}, {"a", "a_2", "a_3", "a_4", "a_2_2"}},
                    NamingCase{{"", "a", ""}, {"component", "a", "component_2"}}, NamingCase{{}, {}}));

class TrimWhitespaceTest : public testing::TestWithParam<TextCase> {};

TEST_P(TrimWhitespaceTest, TrimsSpaceTabLineFeedAndCarriageReturn) {
  EXPECT_EQ(trim_whitespace(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimWhitespaceTest,
                         testing::Values(TextCase{" \r\n \r", ""}, TextCase{"", ""},
                                         TextCase{"\t a b \n", "a b"}, TextCase{"\va\v", "\va\v"},
                                         TextCase{"\fa ", "\fa"}));

TCollection_ExtendedString from_units(const std::u16string& units) {
  TCollection_ExtendedString text;
  for (const char16_t unit : units) {
    text.AssignCat(static_cast<Standard_ExtCharacter>(unit));
  }
  return text;
}

struct LabelNameCase {
  std::u16string units;
  std::string expected;
};

class LabelNameTest : public testing::TestWithParam<LabelNameCase> {};

TEST_P(LabelNameTest, GivesOneByteOfPrintableAsciiPerUtf16Unit) {
  const XcafDocument document;
  const TDF_Label label = document.shapes()->NewShape();
  TDataStd_Name::Set(label, from_units(GetParam().units));
  EXPECT_EQ(label_name(label), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelNameTest,
                         testing::Values(LabelNameCase{u"\tA ", "_A"},
                                         LabelNameCase{u"Gr\u00f6\u00dfe", "Gr__e"},
                                         LabelNameCase{u"\U0001F600", "__"}, LabelNameCase{u"   ", ""},
                                         LabelNameCase{u" Part\u007f~ ", "Part_~"}));

TEST(LabelTextTest, LabelWithoutNameGivesEmptyTextAndEntryIsTheTagPath) {
  const XcafDocument document;
  const TDF_Label label = document.shapes()->NewShape();
  EXPECT_EQ(label_name(label), "");
  EXPECT_EQ(label_entry_string(label), "0:1:1:1");
}

TEST(LabelTextTest, HasciiToStringTrimsAndKeepsHighBytes) {
  EXPECT_EQ(hascii_to_string(Handle(TCollection_HAsciiString)()), "");
  EXPECT_EQ(hascii_to_string(new TCollection_HAsciiString("  stainless steel\t")), "stainless steel");
  EXPECT_EQ(hascii_to_string(new TCollection_HAsciiString("\xc3\xa9t\xc3\xa9 ")), "\xc3\xa9t\xc3\xa9");
}

struct MaterialCase {
  const char* title;
  fixtures::StepMaterial stored;
  std::optional<MaterialInfo> expected;
};

MaterialInfo material_info(std::string name, std::string description, std::optional<double> density) {
  MaterialInfo material;
  material.name = std::move(name);
  material.description = std::move(description);
  material.density = density;
  return material;
}

class MaterialFromLabelTest : public testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialFromLabelTest, KeepsMaterialsWithNameDescriptionOrDensity) {
  const XcafDocument document;
  const fixtures::StepMaterial& stored = GetParam().stored;
  const TDF_Label label = document.materials()->AddMaterial(
      new TCollection_HAsciiString(stored.name.c_str()),
      new TCollection_HAsciiString(stored.description.c_str()), stored.density,
      new TCollection_HAsciiString(stored.density_name.c_str()),
      new TCollection_HAsciiString(stored.density_value_type.c_str()));
  const auto material = material_from_label(document.materials(), label);
  const auto& expected = GetParam().expected;
  ASSERT_EQ(material.has_value(), expected.has_value());
  if (expected) {
    EXPECT_EQ(material->name, expected->name);
    EXPECT_EQ(material->description, expected->description);
    EXPECT_EQ(material->density, expected->density);
    EXPECT_EQ(material->density_name, stored.density_name);
    EXPECT_EQ(material->density_value_type, stored.density_value_type);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialFromLabelTest,
    testing::Values(
        MaterialCase{"Empty", {"", "", 0.0, "", ""}, std::nullopt},
        MaterialCase{"DensityOnly", {"", "", 7.85, "", ""}, material_info("", "", 7.85)},
        MaterialCase{"NegativeDensity", {" Steel ", "", -1.0, "", ""}, material_info("Steel", "", {})},
        MaterialCase{"DensityNameOnly", {"", "", 0.0, "density", "POSITIVE_RATIO_MEASURE"}, std::nullopt},
        MaterialCase{"Complete",
                     {"Steel", "cold rolled\n", 7.85, "density", "POSITIVE_RATIO_MEASURE"},
                     material_info("Steel", "cold rolled", 7.85)},
        MaterialCase{"DescriptionOnly", {"", "brushed", 0.0, "", ""}, material_info("", "brushed", {})}),
    [](const testing::TestParamInfo<MaterialCase>& info) { return std::string(info.param.title); });

TEST(MaterialForShapeLabelTest, FollowsTheMaterialReferenceOfTheShape) {
  const XcafDocument document;
  const auto materials = document.materials();
  const TDF_Label named = document.shapes()->AddShape(fixtures::make_box(), false);
  const TDF_Label empty = document.shapes()->AddShape(fixtures::make_box(20.0), false);
  const TDF_Label bare = document.shapes()->AddShape(fixtures::make_box(40.0), false);
  materials->SetMaterial(named, new TCollection_HAsciiString("Steel"), new TCollection_HAsciiString(""), 7.85,
                         new TCollection_HAsciiString(""), new TCollection_HAsciiString(""));
  materials->SetMaterial(empty, new TCollection_HAsciiString(""), new TCollection_HAsciiString(""), 0.0,
                         new TCollection_HAsciiString("density"), new TCollection_HAsciiString(""));

  const auto material = material_for_shape_label(materials, named);
  ASSERT_TRUE(material.has_value());
  EXPECT_EQ(material->name, "Steel");
  EXPECT_EQ(material->density, 7.85);
  EXPECT_FALSE(material_for_shape_label(materials, empty).has_value());
  EXPECT_FALSE(material_for_shape_label(materials, bare).has_value());
  EXPECT_FALSE(material_for_shape_label(Handle(XCAFDoc_MaterialTool)(), named).has_value());
  EXPECT_FALSE(material_for_shape_label(materials, TDF_Label()).has_value());
  EXPECT_FALSE(material_from_label(Handle(XCAFDoc_MaterialTool)(), named).has_value());
}

}  // namespace
}  // namespace plivorant::step
