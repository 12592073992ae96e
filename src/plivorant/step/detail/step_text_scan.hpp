#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivorant::step {

// Deeper lists overflow the stack in OpenCASCADE's parser: about 130 bytes a level, so depth 4000
// already fails on a 512 KB thread stack. Real files nest a handful of levels.
inline constexpr int kMaxListDepth = 100;

// What one light pass over the STEP text learns before OpenCASCADE's parser sees it.
struct StepTextOutline {
  // The entity numbers, in ascending order, of the records that refer to a number no record
  // defines. OpenCASCADE binds such a reference to an arbitrary entity of its own choice, or to none.
  std::vector<std::int32_t> with_dangling_reference;
};

// Empty when the file is not a regular file that can be read, or when its text would crash OpenCASCADE's
// parser: an entity number beyond a 32-bit int, lists nested deeper than kMaxListDepth, or a NUL byte in a
// string.
std::optional<StepTextOutline> scan_step_text(const std::string& path);

}  // namespace plivorant::step
