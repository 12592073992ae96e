#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <Interface_InterfaceModel.hxx>
#include <RWStepAP214_ReadWriteModule.hxx>
#include <STEPControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>

#include "fixtures/scratch_directory.hpp"
#include "fixtures/step_fixtures.hpp"
#include "plivorant/step/detail/step_text_scan.hpp"

namespace plivorant::step {
namespace {

// Beyond the last case number of OpenCASCADE 7.6's protocol.
constexpr int kCaseNumbers = 1000;
// The count swept for the few types whose reader asks for none.
constexpr int kCountOfUncountedTypes = 3;
constexpr int kChildrenAtOnce = 8;
constexpr unsigned kChildSeconds = 60;

// One kind of value in every parameter of a record.
const std::vector<std::string> kFillings = {"$",    "*",     "'a'",    "1.",        "#1",
                                            "()",   "($)",   "('a')",  "((#1))",    "(1.)",
                                            "X($)", "X(1.)", "(X($))", "(X(1.,2.))"};
// Fewer of them in the header, after a stray end of section and in a complex record.
const std::vector<std::string> kOtherPlaceFillings = {"'a'", "($)"};

std::string header_with(const std::string& records) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\n" +
         records;
}

std::string data_file(const std::string& records) {
  return header_with("ENDSEC;\nDATA;\n" + records + "\nENDSEC;\nEND-ISO-10303-21;\n");
}

// OpenCASCADE's parser reading the text, as the library hands it over.
void parse(const std::string& path, std::string text) {
  STEPControl_Reader reader;
  const Handle(XSControl_WorkSession)& session = reader.WS();
  std::istringstream stream(std::move(text));
  Handle(Interface_InterfaceModel) model;
  session->WorkLibrary()->ReadStream(path.c_str(), stream, model, session->Protocol());
}

// The simple types of the protocol with the count of parameters each reader asks for, which
// OpenCASCADE names in the failure of a record without any. Worked out in a child.
std::map<std::string, int> protocol_types() {
  const RWStepAP214_ReadWriteModule module;
  std::vector<std::string> names;
  std::string records;
  for (int number = 1; number < kCaseNumbers; ++number) {
    if (module.IsComplex(number)) {
      continue;
    }
    const std::string name = module.StepType(number).ToCString();
    if (!name.empty() && name != "?") {
      names.push_back(name);
      records += "#" + std::to_string(names.size()) + "=" + name + "();\n";
    }
  }
  int channel[2];
  EXPECT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(kChildSeconds);
    STEPControl_Reader reader;
    const Handle(XSControl_WorkSession)& session = reader.WS();
    std::istringstream stream(data_file(records));
    Handle(Interface_InterfaceModel) model;
    session->WorkLibrary()->ReadStream("counts.step", stream, model, session->Protocol());
    std::string counts;
    static const std::regex count(R"(Count of Parameters is not (\d+))");
    for (int rank = 1; !model.IsNull() && rank <= model->NbEntities(); ++rank) {
      std::string found = std::to_string(kCountOfUncountedTypes);
      const Handle(Interface_Check) check = model->Check(rank, true);
      for (int k = 1; k <= check->NbFails(); ++k) {
        std::smatch match;
        const std::string fail = check->CFail(k, true);
        if (std::regex_search(fail, match, count)) {
          found = match[1];
        }
      }
      counts += found + "\n";
    }
    const ssize_t written = ::write(channel[1], counts.data(), counts.size());
    ::_exit(written == static_cast<ssize_t>(counts.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string counts;
  char buffer[4096];
  for (ssize_t read = 0; (read = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    counts.append(buffer, static_cast<std::size_t>(read));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::map<std::string, int> types;
  std::istringstream lines(counts);
  for (const std::string& name : names) {
    int parameters = 0;
    if (lines >> parameters) {
      types[name] = parameters;
    }
  }
  EXPECT_EQ(types.size(), names.size());
  return types;
}

std::string filled(const std::string& type, int parameters, const std::string& filling) {
  std::string record = type + "(";
  for (int k = 0; k < parameters; ++k) {
    record += (k == 0 ? "" : ",") + filling;
  }
  return record + ")";
}

struct SweepCase {
  std::string title;
  std::string text;
};

std::vector<SweepCase> sweep_cases() {
  std::vector<SweepCase> cases;
  for (const auto& [type, parameters] : protocol_types()) {
    for (const std::string& filling : kFillings) {
      const std::string record = filled(type, parameters, filling);
      cases.push_back({record, data_file("#1=" + record + ";")});
    }
    for (const std::string& filling : kOtherPlaceFillings) {
      const std::string record = filled(type, parameters, filling);
      cases.push_back({"(" + record + ")", data_file("#1=(" + record + ");")});
      cases.push_back({"header " + record,
                       header_with(record + ";\nENDSEC;\nDATA;\n#1=A(#1);\nENDSEC;\nEND-ISO-10303-21;\n")});
      cases.push_back({"after ENDSEC " + record, data_file("#1=A(#1);\nENDSEC;\n#2=" + record + ";")});
    }
  }
  return cases;
}

// Scans the text as the library does and hands what the scan lets through to OpenCASCADE's parser.
[[noreturn]] void screen_and_parse(const std::string& path, const std::string& text) {
  ::alarm(kChildSeconds);
  fixtures::write_text_file(path, text);
  if (std::optional<StepText> scanned = read_step_text(path)) {
    parse(path, std::move(scanned->text));
  }
  ::_exit(0);
}

// Every entity type OpenCASCADE's STEP protocol knows, alone in a small file with its own count of
// parameters, each parameter filled with one kind of value: whatever the scan lets through, the
// parser survives. Before the scan knew the readers' expectations, ten types crashed it.
TEST(ParserSweepTest, EveryTypeOfTheProtocolWithEveryKindOfValueLeavesTheParserStanding) {
  const fixtures::ScratchDirectory scratch;
  const std::vector<SweepCase> cases = sweep_cases();
  ASSERT_GT(cases.size(), 10000U);
  std::map<pid_t, std::size_t> running;
  std::vector<std::string> failures;
  const auto reap_one = [&] {
    int status = 0;
    const pid_t child = ::wait(&status);
    ASSERT_GT(child, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failures.push_back(
          cases[running.at(child)].title +
          (WIFSIGNALED(status) ? " ended by signal " + std::to_string(WTERMSIG(status)) : " failed"));
    }
    running.erase(child);
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    if (running.size() == kChildrenAtOnce) {
      reap_one();
    }
    const std::string path = scratch.file("case" + std::to_string(index) + ".step").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      screen_and_parse(path, cases[index].text);
    }
    running[child] = index;
  }
  while (!running.empty()) {
    reap_one();
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " records, the first: " << failures.front();
}

}  // namespace
}  // namespace plivorant::step
