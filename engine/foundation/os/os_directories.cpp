#include "engine/foundation/os/os_directories.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string OSCreatePrivateDirectory(const std::string& Parent) {
  if (!UsableName(Parent)) return {};
  std::string Native = OSToNativeText(Parent);
  while (Native.size() > 1 && Native.back() == '/') Native.pop_back();
  Native += "/vxs-XXXXXX";
  if (::mkdtemp(Native.data()) == nullptr) return {};
  return OSFromNativeText(Native);
}

namespace {

int RemoveEntry(const char* Path, const struct stat*, int, struct FTW*) {
  return ::remove(Path) == 0 ? 0 : -1;
}

}  // namespace

bool OSRemoveDirectoryTree(const std::string& Path) {
  if (!UsableName(Path)) return false;
  return ::nftw(OSToNativeText(Path).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace vorlex
