#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepWriter.hxx>
#include <XSControl_WorkSession.hxx>

#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/detail/step_record_loading.hpp"
#include "plivorant/step/detail/step_text_scan.hpp"

namespace plivorant::step {
namespace {

namespace fs = std::filesystem;

void describe_check(std::ostringstream& out, const Handle(Interface_Check) & check) {
  for (int k = 1; k <= check->NbFails(); ++k) {
    out << " fail: " << check->CFail(k, false);
  }
  for (int k = 1; k <= check->NbWarnings(); ++k) {
    out << " warning: " << check->CWarning(k, false);
  }
}

// Everything the model holds: every entity's type and read checks and, where its strings are plain
// ASCII, the whole model written back as STEP. Strings of other bytes do not come back the same:
// OpenCASCADE decodes them as UTF-8 past their end, into whatever memory follows, and its writer
// asks for more memory than there is on some strings with control directives ("\X2\...").
std::string described(const Handle(StepData_StepModel) & model, const Handle(StepData_Protocol) & protocol,
                      bool written) {
  std::ostringstream out;
  if (written) {
    StepData_StepWriter writer(model);
    writer.SendModel(protocol);
    writer.Print(out);
  }
  for (int number = 1; number <= model->NbEntities(); ++number) {
    out << number << ' ' << model->Value(number)->DynamicType()->Name();
    describe_check(out, model->Check(number, true));
    out << '\n';
  }
  describe_check(out, model->GlobalCheck());
  return out.str();
}

struct TwoReadings {
  bool records = false;
  std::string parsed;
  std::string loaded;
};

// When the scan gives records, the model OpenCASCADE's parser reads from the scanned text and the
// model loaded from the records.
TwoReadings read_both_ways(const fs::path& path) {
  const std::optional<StepText> scanned = read_step_text(path.string());
  if (!scanned) {
    throw std::runtime_error("The scan refused " + path.string() + ".");
  }
  TwoReadings readings;
  readings.records = scanned->records.has_value();
  if (!readings.records) {
    return readings;
  }
  STEPControl_Reader reader;
  const Handle(XSControl_WorkSession) session = reader.WS();
  const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(session->Protocol());
  std::istringstream text(scanned->text);
  Handle(Interface_InterfaceModel) parsed;
  if (session->WorkLibrary()->ReadStream(path.string().c_str(), text, parsed, session->Protocol()) != 0) {
    throw std::runtime_error("OpenCASCADE could not parse " + path.string() + ".");
  }
  const bool written = std::none_of(scanned->text.begin(), scanned->text.end(), [](char byte) {
    return byte == '\\' || static_cast<unsigned char>(byte) >= 0x80;
  });
  readings.parsed = described(Handle(StepData_StepModel)::DownCast(parsed), protocol, written);
  readings.loaded = described(load_step_records(*scanned->records, protocol), protocol, written);
  return readings;
}

TwoReadings read_text_both_ways(const std::string& text) {
  const fixtures::ScratchDirectory scratch;
  const auto path = scratch.file("input.step");
  fixtures::write_text_file(path, text);
  return read_both_ways(path);
}

std::string items_of(int count, const std::string& item) {
  std::string items;
  for (int k = 0; k < count; ++k) {
    items += (k == 0 ? "" : ",") + item;
  }
  return items;
}

std::string list_of(int count, const std::string& item) { return "(" + items_of(count, item) + ")"; }

struct RecordCase {
  const char* title;
  std::string text;
  bool records;
};

class StepRecordLoadingTest : public testing::TestWithParam<RecordCase> {};

TEST_P(StepRecordLoadingTest, GivesTheModelOpenCascadesParserReads) {
  const TwoReadings readings = read_text_both_ways(GetParam().text);
  ASSERT_EQ(readings.records, GetParam().records);
  if (readings.records) {
    EXPECT_EQ(readings.loaded, readings.parsed);
  }
}

const std::string kHeader =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('a',''),'2;1');\n"
    "FILE_NAME('x.step','2024-01-01T00:00:00',('author','x'),(''),'p','s',' ');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n";
const std::string kEnd = "ENDSEC;\nEND-ISO-10303-21;\n";
const std::string kShapes =
    "#1 = CARTESIAN_POINT('',(0.,0.,0.));\n#2 = DIRECTION('',(0.,0.,1.));\n"
    "#3 = DIRECTION('',(1.,0.,0.));\n#4 = AXIS2_PLACEMENT_3D('',#1,#2,#3);\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StepRecordLoadingTest,
    testing::Values(
        RecordCase{"Geometry", kHeader + kShapes + "#5 = PLANE('',#4);\n" + kEnd, true},
        RecordCase{"EveryKindOfParameter",
                   kHeader + kShapes +
                       "#0010 = PERSON('id','last',$,('a','b'),*,(\"0F\",.T.,-7,+3,1.5E-3,.5,#4));\n"
                       "#11 = MEASURE_REPRESENTATION_ITEM('',LENGTH_MEASURE(2.5),#12);\n"
                       "#12 = UNKNOWN_THING((((1),(2,(3))),()),X((4,5)),Y(Z(6)),$,'it''s\n"
                       "two lines');\n" +
                       kEnd,
                   true},
        RecordCase{"ComplexRecordsInEitherOrder",
                   kHeader +
                       "#1 = (LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n"
                       "#2 = (NAMED_UNIT(#3) SOLID_ANGLE_UNIT() SI_UNIT($,.STERADIAN.));\n"
                       "#3 = DIMENSIONAL_EXPONENTS(0.,0.,0.,0.,0.,0.,0.);\n"
                       "#4 = (SI_UNIT($,.RADIAN.) PLANE_ANGLE_UNIT() NAMED_UNIT((1,(2))));\n" +
                       kEnd,
                   true},
        RecordCase{"ManyListsInOneRecord", kHeader + "#1 = THING(" + list_of(120, "(1,(2))") + ");\n" + kEnd,
                   true},
        RecordCase{"CutTessellationLists",
                   kHeader + "#1 = COORDINATES_LIST(''," + "1500," + list_of(1500, "(0.,1.,2.)") + ");\n" +
                       "#2 = TRIANGULATED_FACE('',#1,1500," + list_of(1200, "(0.,0.,1.)") + ",$," +
                       list_of(1300, "1") + "," + list_of(2, "(1,2,3)") + ");\n" +
                       "#3 = TESSELLATED_CURVE_SET('',#1," + list_of(1001, "(1,2)") + ");\n" + kEnd,
                   true},
        RecordCase{
            "CutTessellationListsWithReferences",
            kHeader + "#1 = COORDINATES_LIST('',1500,(#1,(#2,(3)),#1," + items_of(1500, "(0.,(1.),2.)") +
                ",(1.,(#1,(2)),#2),(2.,3.)));\n#2 = TESSELLATED_CURVE_SET('',#1,(" + items_of(1200, "(1,2)") +
                ",((#1)," + list_of(1200, "(3)") + ")," + items_of(1200, "(4)") + "));\n" + kEnd,
            true},
        RecordCase{"DanglingAndUnknown",
                   kHeader + "#1 = VERTEX_POINT('',#9);\n#2 = NOT_A_TYPE(#1,#8);\n" + kEnd, true},
        RecordCase{"EndKeywordWithoutIso",
                   "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1 = "
                   "CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nENDSTEP;\n",
                   true},
        RecordCase{"ByteOrderMark", "\xEF\xBB\xBF" + kHeader + kShapes + kEnd, true},
        RecordCase{"MissingSemicolon", kHeader + "#1 = CARTESIAN_POINT('',(0.,0.,0.))\n#2 = A(#1);\n" + kEnd,
                   false},
        RecordCase{"ParameterWithoutComma", kHeader + "#1 = A(#2 #3);\n#2 = B();\n#3 = B();\n" + kEnd, false},
        RecordCase{"TwoDataSections", kHeader + "#1 = A();\nENDSEC;\nDATA;\n#2 = A();\n" + kEnd, false},
        RecordCase{"NoEndKeyword", kHeader + "#1 = A();\nENDSEC;\n", false},
        RecordCase{"TwoEndKeywords", kHeader + "#1 = A();\nENDSEC;\nENDSTEP;\nEND-ISO-10303-21;\n", false},
        RecordCase{"EmptyDataSection", kHeader + kEnd, false},
        RecordCase{"Scope", kHeader + "#1 = &SCOPE #2 = A(); ENDSCOPE B(#2);\n" + kEnd, false}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.title; });

TEST(StepRecordLoadingCorpusTest, GivesTheModelOpenCascadesParserReadsForEveryRealFile) {
  if (!fs::is_directory(PLIVORANT_CORPUS_DIR)) {
    GTEST_SKIP() << "no corpus at " << PLIVORANT_CORPUS_DIR;
  }
  for (const auto& entry : fs::directory_iterator(PLIVORANT_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".md" || extension == ".txt") {
      continue;
    }
    SCOPED_TRACE(entry.path().filename().string());
    const TwoReadings readings = read_both_ways(entry.path());
    ASSERT_TRUE(readings.records);
    EXPECT_EQ(readings.loaded, readings.parsed);
  }
}

}  // namespace
}  // namespace plivorant::step
