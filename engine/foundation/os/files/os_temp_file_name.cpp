#include "engine/foundation/os/files/os_temp_file_name.h"

#include <cstdint>
#include <cstdlib>

#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_paths.h"

namespace vorlex {

namespace {

// The directory with a trailing separator; an empty directory stays empty
// (the current directory).
std::string WithTrailingSeparator(const std::string& Directory) {
  std::size_t first = Directory.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::size_t last = Directory.find_last_not_of(' ');
  std::string trimmed = Directory.substr(first, last - first + 1);
  if (!OSIsPathSeparator(trimmed.back())) trimmed += OSPathSeparator();
  return trimmed;
}

}  // namespace

std::string OSTempFileNameFor(std::uint32_t ThreadID, const std::string& Directory,
                              const std::string& Extension) {
  // The thread ID is taken as a signed 32-bit number, as the name's "absolute
  // value" implies, and only its first five digits are used.
  const auto signedID = static_cast<std::int32_t>(ThreadID);
  const std::int64_t absolute = signedID < 0 ? -static_cast<std::int64_t>(signedID) : signedID;
  const std::string prefix =
      WithTrailingSeparator(Directory) + std::to_string(absolute).substr(0, 5);
  for (std::uint64_t n = 0;; ++n) {
    std::string name = prefix + std::to_string(n) + Extension;
    // Free means no entry at all of that name, in any case: a directory of
    // that name would make the create fail just as surely as a file.
    std::string existing;
    if (!ResolveExistingFileName(name, existing)) return name;
  }
}

std::string OSTempFileName(const std::string& Directory, const std::string& Extension) {
  return OSTempFileNameFor(OSGetThreadID(), Directory, Extension);
}

}  // namespace vorlex
