#pragma once

#include <string>
#include <vector>

namespace plivorant::step {

// One parameter of a record as the text scan saw it.
struct ScannedParameter {
  bool unset = false;
  // A list, or a typed value, whose items the facts below describe.
  bool aggregate = false;
  // Every item an entity reference, a number, an enumeration, or a typed value of one number or
  // enumeration.
  bool of_select_members = true;
  bool of_strings = true;
};

// Whether OpenCASCADE 7.6's parser survives a record of this type, simple or a part of a complex
// record, with these parameters. Its readers were swept over every entity type its STEP protocol
// knows, each with its own parameter count, filled with "$", "*", strings, lists, numbers,
// references and typed values: four readers crash on every record of their count whatever it holds,
// and the others that crash do so only where a parameter they read item by item, as a list of
// select members or of strings, holds an item of another kind. A record of any other parameter
// count is read past, as its reader stops at the count.
bool parser_takes_record(const std::string& type, const std::vector<ScannedParameter>& parameters);

// Whether a record of this type is one whose reader can crash; such a record broken on the way,
// whose parameters OpenCASCADE's error recovery may read otherwise, is not risked.
bool parser_may_crash_on(const std::string& type);

}  // namespace plivorant::step
