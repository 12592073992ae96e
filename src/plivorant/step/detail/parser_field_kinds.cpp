#include "plivorant/step/detail/parser_field_kinds.hpp"

#include <array>
#include <cstddef>

#include <RWStepAP214_ReadWriteModule.hxx>
#include <TCollection_AsciiString.hxx>

namespace plivorant::step {

namespace {

enum class Takes {
  // The reader builds a broken entity whatever the record holds.
  NOTHING,
  SELECT_MEMBERS,
  STRINGS
};

struct ReaderExpectation {
  const char* type;
  std::size_t parameters;
  // The 1-based parameter read item by item; 0 where the reader takes no content at all.
  std::size_t parameter;
  Takes takes;
};

// What the sweep of the protocol found; the type names are OpenCASCADE's own spelling.
constexpr std::array<ReaderExpectation, 10> kExpectations = {{
    {"COMMON_DATUM", 9, 0, Takes::NOTHING},
    {"EXTERNALLY_DEFINED_Class", 4, 0, Takes::NOTHING},
    {"EXTERNALLY_DEFINED_GENERAL_PROPERTY", 5, 0, Takes::NOTHING},
    {"REP_ITEM_GROUP", 3, 0, Takes::NOTHING},
    {"DATUM_REFERENCE_COMPARTMENT", 6, 6, Takes::SELECT_MEMBERS},
    {"DATUM_REFERENCE_ELEMENT", 6, 6, Takes::SELECT_MEMBERS},
    {"GENERAL_DATUM_REFERENCE", 6, 6, Takes::SELECT_MEMBERS},
    {"PRESENTATION_STYLE_BY_CONTEXT", 2, 1, Takes::SELECT_MEMBERS},
    {"FEA_MODEL", 7, 5, Takes::STRINGS},
    {"FEA_MODEL_3D", 7, 5, Takes::STRINGS},
}};

// OpenCASCADE's case number of a type, by its long or its short name; 0 for a type it does not know.
int case_number(const std::string& type) {
  static const RWStepAP214_ReadWriteModule module;
  return module.CaseStep(TCollection_AsciiString(type.c_str()));
}

bool takes(const ScannedParameter& parameter, Takes kind) {
  if (parameter.unset || !parameter.aggregate) {
    return true;
  }
  return kind == Takes::SELECT_MEMBERS ? parameter.of_select_members : parameter.of_strings;
}

const std::array<int, kExpectations.size()>& expectation_cases() {
  static const std::array<int, kExpectations.size()> cases = [] {
    std::array<int, kExpectations.size()> numbers{};
    for (std::size_t k = 0; k < kExpectations.size(); ++k) {
      numbers[k] = case_number(kExpectations[k].type);
    }
    return numbers;
  }();
  return cases;
}

}  // namespace

bool parser_takes_record(const std::string& type, const std::vector<ScannedParameter>& parameters) {
  const int number = case_number(type);
  for (std::size_t k = 0; k < kExpectations.size(); ++k) {
    const ReaderExpectation& expectation = kExpectations[k];
    if (number == 0 || number != expectation_cases()[k] || parameters.size() != expectation.parameters) {
      continue;
    }
    if (expectation.takes == Takes::NOTHING ||
        !takes(parameters[expectation.parameter - 1], expectation.takes)) {
      return false;
    }
  }
  return true;
}

bool parser_may_crash_on(const std::string& type) {
  const int number = case_number(type);
  for (const int expected : expectation_cases()) {
    if (number != 0 && number == expected) {
      return true;
    }
  }
  return false;
}

}  // namespace plivorant::step
