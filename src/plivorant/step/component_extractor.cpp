#include "plivorant/step/component_extractor.hpp"

#include "plivorant/core/error.hpp"
#include "plivorant/step/detail/payload_staging.hpp"
#include "plivorant/step/detail/step_document.hpp"

namespace plivorant::step {

namespace {

using core::ErrorCode;
using core::PlivorantError;

constexpr char kPathRequired[] = "STEP parse failed: a STEP file path is required.";
constexpr char kFileMissing[] = "STEP parse failed: the STEP file does not exist.";
constexpr char kSourceNameRequired[] = "STEP parse failed: a source file name is required.";
constexpr char kPayloadEmpty[] = "STEP parse failed: the STEP payload is empty.";

}  // namespace

ExtractionResult ComponentExtractor::extract_file(const std::filesystem::path& path) const {
  if (path.native().empty()) {
    throw PlivorantError(ErrorCode::INVALID_ARGUMENT, kPathRequired);
  }
  // Anything that exists goes on to the reader, which reports what it cannot read.
  if (std::filesystem::status(path).type() == std::filesystem::file_type::not_found) {
    throw PlivorantError(ErrorCode::IO_ERROR, kFileMissing);
  }
  return read_step_document(path.filename().string(), path.native());
}

ExtractionResult ComponentExtractor::extract_bytes(const std::string& source_name,
                                                   const std::string& payload) const {
  if (source_name.empty()) {
    throw PlivorantError(ErrorCode::INVALID_ARGUMENT, kSourceNameRequired);
  }
  if (payload.empty()) {
    throw PlivorantError(ErrorCode::INVALID_ARGUMENT, kPayloadEmpty);
  }
  const TemporaryStepFile staged = stage_step_payload(source_name, payload);
  return read_step_document(source_name, staged.path().native());
}

}  // namespace plivorant::step
