#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plivorant/step/detail/step_records.hpp"

namespace plivorant::step {

// Deeper lists overflow the stack in OpenCASCADE's parser: about 130 bytes a level, so depth 4000
// already fails on a 512 KB thread stack. Real files nest a handful of levels.
inline constexpr int kMaxListDepth = 100;

// Longer lists of tessellated geometry, which the transfer does not read, are cut to their first
// item and the items that refer to an entity.
inline constexpr std::size_t kMaxTessellationListItems = 1000;

// Freeing OpenCASCADE's model releases a chain of references one link inside the other, 25 to 50
// bytes of stack a link: 20,000 links of curve sets overflow a 512 KB thread stack, 10,000 do not.
// Real files hold chains of a few dozen links.
inline constexpr std::size_t kMaxReferenceChain = 5000;

// What OpenCASCADE's reader is given, and what the scan of the text learned.
struct StepText {
  // The file's text with a leading UTF-8 byte-order mark dropped, the parts of each complex record
  // put in alphabetical order, tessellation lists longer than kMaxTessellationListItems cut and
  // strings with a doubled quote before a comma or a closing parenthesis made readable.
  std::string text;
  // The records of that text as OpenCASCADE's parser would read them, when the text keeps to the
  // parser's grammar from start to end. OpenCASCADE's parser appends each item to the end of a
  // linked list it walks from the start, so one list of n items costs n^2 / 2 steps (100,000 items
  // take half a minute); the records cost the time of the text.
  std::optional<StepRecords> records;
  // The entity numbers, in ascending order, of the records that refer to a number no record
  // defines, one beyond a 32-bit int included. OpenCASCADE binds such a reference to an arbitrary
  // entity of its own choice, or to none.
  std::vector<std::int32_t> with_dangling_reference;
};

// The text of a regular file, as OpenCASCADE's parser is to read it. Empty when the file cannot be
// read or when its text would crash that parser: a record numbered beyond a 32-bit int, lists nested
// deeper than kMaxListDepth, a NUL byte in a string, or a record, wherever the parser reads one,
// whose parameters its reader cannot take (parser_takes_record); or the release of its model: a
// chain of more than kMaxReferenceChain references.
std::optional<StepText> read_step_text(const std::string& path);

}  // namespace plivorant::step
