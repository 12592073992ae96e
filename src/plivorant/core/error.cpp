#include "plivorant/core/error.hpp"

namespace plivorant::core {

namespace {
constexpr char kParseFailedPrefix[] = "STEP parse failed: ";
}

PlivorantError::PlivorantError(ErrorCode code, const std::string& message)
    : std::runtime_error(message), code(code) {}

void throw_unsupported_topology(const std::string& detail) {
  std::string message;
  message.reserve(detail.size() + sizeof(kParseFailedPrefix) - 1);
  message.append(kParseFailedPrefix);
  message.append(detail);
  throw PlivorantError(ErrorCode::UNSUPPORTED_TOPOLOGY, message);
}

}  // namespace plivorant::core
