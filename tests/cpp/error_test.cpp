/*
 * Tests PlivorantError. throw_unsupported_topology must prefix its detail with "STEP parse failed:
 * " and carry UNSUPPORTED_TOPOLOGY. Seen as a std::runtime_error, the error must give back its
 * message unchanged while keeping its code.
 */
#include <gtest/gtest.h>

#include "plivorant/core/error.hpp"

namespace plivorant::core {
namespace {

TEST(ErrorTest, TopologyErrorPrefixesTheDetailSentence) {
  try {
    throw_unsupported_topology("assembly traversal exceeded the supported depth limit.");
    // Reached only if the call returns instead of throwing.
    FAIL() << "throw_unsupported_topology returned";
  } catch (const PlivorantError& error) {
    EXPECT_STREQ(error.what(), "STEP parse failed: assembly traversal exceeded the supported depth limit.");
    EXPECT_EQ(error.code, ErrorCode::UNSUPPORTED_TOPOLOGY);
  }
}

TEST(ErrorTest, IsARuntimeErrorCarryingItsCode) {
  const PlivorantError error(ErrorCode::IO_ERROR, "STEP parse failed: the STEP file does not exist.");
  const std::runtime_error& base = error;
  EXPECT_STREQ(base.what(), "STEP parse failed: the STEP file does not exist.");
  EXPECT_EQ(error.code, ErrorCode::IO_ERROR);
}

}  // namespace
}  // namespace plivorant::core
