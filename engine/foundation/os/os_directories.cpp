#include "engine/foundation/os/os_directories.h"

#include <sys/stat.h>

#include "engine/foundation/os/os_text.h"

namespace vorlex {

bool OSDirectoryExists(const std::string& Path) {
  if (Path.empty()) return false;
  struct stat info {};
  if (::stat(OSToNativeText(Path).c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode);
}

bool OSCreateDirectory(const std::string& Path) {
  if (Path.empty()) return false;
  return ::mkdir(OSToNativeText(Path).c_str(), 0777) == 0;
}

}  // namespace vorlex
