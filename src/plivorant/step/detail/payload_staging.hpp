#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace plivorant::step {

inline constexpr int kStagingAttempts = 32;
// The longest stem a staged name takes: with the clock count, the random number and the suffix (47
// bytes at most) the name stays within the 255 bytes that file systems allow.
inline constexpr std::size_t kStagedStemLength = 128;

// Owns a staged payload file and removes it when it goes out of scope.
class TemporaryStepFile {
 public:
  explicit TemporaryStepFile(std::filesystem::path path);
  ~TemporaryStepFile();
  TemporaryStepFile(const TemporaryStepFile&) = delete;
  TemporaryStepFile& operator=(const TemporaryStepFile&) = delete;
  TemporaryStepFile(TemporaryStepFile&& other) noexcept;
  TemporaryStepFile& operator=(TemporaryStepFile&&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the payload to a new temporary ".step" file named after the source name's stem, cut to
// kStagedStemLength bytes.
TemporaryStepFile stage_step_payload(const std::string& source_name, const std::string& payload);

// Creates the file new and exclusively, readable by its owner alone, and writes the payload to it.
// False when anything of that name exists or creating, writing or closing fails; a file that the
// call created is then removed again.
bool write_new_file(const std::filesystem::path& path, const std::string& payload);

}  // namespace plivorant::step
