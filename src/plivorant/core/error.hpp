#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace plivorant::core {

enum class ErrorCode : std::int32_t {
  INVALID_ARGUMENT = 0,
  IO_ERROR = 1,
  STEP_READ_FAILED = 2,
  UNSUPPORTED_TOPOLOGY = 3,
  UNFOLD_FAILED = 4,
};

// The library's own failure: a complete sentence plus the kind of failure.
class PlivorantError : public std::runtime_error {
 public:
  PlivorantError(ErrorCode code, const std::string& message);

  ErrorCode code;
};

// Throws UNSUPPORTED_TOPOLOGY with "STEP parse failed: " followed by detail.
[[noreturn]] void throw_unsupported_topology(const std::string& detail);

}  // namespace plivorant::core
