#include "plivorant/step/detail/payload_staging.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include "plivorant/core/error.hpp"
#include "plivorant/step/detail/names.hpp"

namespace plivorant::step {

namespace {

constexpr char kStagingFailed[] =
    "STEP parse failed: the STEP payload could not be staged to a temporary file.";

bool write_all(int descriptor, const std::string& payload);

}  // namespace

TemporaryStepFile::TemporaryStepFile(std::filesystem::path path) : path_(std::move(path)) {}

TemporaryStepFile::~TemporaryStepFile() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
  }
}

TemporaryStepFile::TemporaryStepFile(TemporaryStepFile&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

TemporaryStepFile stage_step_payload(const std::string& source_name, const std::string& payload) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  const std::string stem = sanitize_file_stem(source_name).substr(0, kStagedStemLength);
  std::random_device device("default");
  std::mt19937_64 engine(device());
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const std::uint64_t random = engine();
    const std::filesystem::path path =
        directory / (stem + "_" + std::to_string(ticks) + "_" + std::to_string(random) + ".step");
    if (write_new_file(path, payload)) {
      return TemporaryStepFile(path);
    }
  }
  throw core::PlivorantError(core::ErrorCode::IO_ERROR, kStagingFailed);
}

bool write_new_file(const std::filesystem::path& path, const std::string& payload) {
  // O_EXCL with O_NOFOLLOW refuses any existing name, a symbolic link included.
  const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    return false;
  }
  const bool written = write_all(descriptor, payload);
  // close is not retried on EINTR: Linux releases the descriptor either way.
  const bool closed = ::close(descriptor) == 0;
  if (written && closed) {
    return true;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

namespace {

bool write_all(int descriptor, const std::string& payload) {
  const char* data = payload.data();
  std::size_t remaining = payload.size();
  while (remaining > 0) {
    const ssize_t count = ::write(descriptor, data, remaining);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += count;
    remaining -= static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

}  // namespace plivorant::step
