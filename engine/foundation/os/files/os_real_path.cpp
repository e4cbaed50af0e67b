#include "engine/foundation/os/files/os_real_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

bool NativeRealPath(const std::string& Native, std::string& Resolved) {
  char* Result = ::realpath(Native.c_str(), nullptr);
  if (Result == nullptr) return false;
  Resolved = Result;
  std::free(Result);
  return true;
}

}  // namespace

bool OSRealPath(const std::string& Name, std::string& Resolved) {
  std::string Native;
  if (!ResolveNewFileName(Name, Native)) return false;
  if (NativeRealPath(Native, Resolved)) return true;
  const int Reason = errno;
  struct stat Info;
  if (Reason != ENOENT || ::lstat(Native.c_str(), &Info) == 0) {
    // An entry that exists but does not resolve is a dangling link or a
    // loop; opening it could create a file wherever it points.
    OSSetLastError(Reason == ENOENT ? ELOOP : Reason);
    return false;
  }
  const std::size_t Slash = Native.rfind('/');
  const std::string Directory = Slash == std::string::npos ? std::string(".")
                                : Slash == 0               ? std::string("/")
                                                           : Native.substr(0, Slash);
  const std::string Entry = Slash == std::string::npos ? Native : Native.substr(Slash + 1);
  if (Entry.empty() || Entry == "." || Entry == "..") {
    OSSetLastError(ENOENT);
    return false;
  }
  std::string Parent;
  if (!NativeRealPath(Directory, Parent)) {
    OSSetLastError(errno);
    return false;
  }
  Resolved = Parent == "/" ? "/" + Entry : Parent + "/" + Entry;
  return true;
}

}  // namespace vorlex
