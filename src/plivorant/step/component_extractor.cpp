#include "plivorant/step/component_extractor.hpp"

#include <string>

#include "plivorant/core/error.hpp"
#include "plivorant/step/detail/payload_staging.hpp"
#include "plivorant/step/detail/step_document.hpp"

namespace plivorant::step {

namespace {

using core::ErrorCode;
using core::PlivorantError;

constexpr char kPathRequired[] = "STEP parse failed: a STEP file path is required.";
constexpr char kZeroInPath[] = "STEP parse failed: the STEP file path holds a zero byte.";
constexpr char kFileMissing[] = "STEP parse failed: the STEP file does not exist.";
constexpr char kReadFailed[] = "STEP parse failed: the STEP file could not be read.";
constexpr char kSourceNameRequired[] = "STEP parse failed: a source file name is required.";
constexpr char kPayloadEmpty[] = "STEP parse failed: the STEP payload is empty.";

}  // namespace

ExtractionResult ComponentExtractor::extract_file(const std::filesystem::path& path) const {
  if (path.native().empty()) {
    throw PlivorantError(ErrorCode::INVALID_ARGUMENT, kPathRequired);
  }
  // The file system would read only up to the zero byte: another file than the one named.
  if (path.native().find('\0') != std::string::npos) {
    throw PlivorantError(ErrorCode::INVALID_ARGUMENT, kZeroInPath);
  }
  const std::filesystem::file_type type = std::filesystem::status(path).type();
  if (type == std::filesystem::file_type::not_found) {
    throw PlivorantError(ErrorCode::IO_ERROR, kFileMissing);
  }
  // A FIFO, socket or device would block the read or feed it endless bytes; it is never opened.
  if (type != std::filesystem::file_type::regular) {
    throw PlivorantError(ErrorCode::STEP_READ_FAILED, kReadFailed);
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
