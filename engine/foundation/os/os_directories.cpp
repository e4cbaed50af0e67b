#include "engine/foundation/os/os_directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

// A name the system can be asked about: not empty, and without a NUL byte,
// which would end the name early and make the call act on another path.
bool UsableName(const std::string& Path) {
  if (Path.empty()) {
    OSSetLastError(ENOENT);
    return false;
  }
  if (Path.find('\0') != std::string::npos) {
    OSSetLastError(EINVAL);
    return false;
  }
  return true;
}

}  // namespace

bool OSDirectoryExists(const std::string& Path) {
  if (!UsableName(Path)) return false;
  struct stat info {};
  if (::stat(OSToNativeText(Path).c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  OSSetLastError(ENOTDIR);
  return false;
}

bool OSCreateDirectory(const std::string& Path) {
  if (!UsableName(Path)) return false;
  return ::mkdir(OSToNativeText(Path).c_str(), 0777) == 0;
}

}  // namespace vorlex
