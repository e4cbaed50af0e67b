#include "engine/foundation/os/files/os_path_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

TOSPathKind OSPathKind(const std::string& Name) {
  std::string path;
  if (!ExactFileName(Name, path)) return TOSPathKind::Missing;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return TOSPathKind::Missing;
    if (errno == ENOTDIR) return TOSPathKind::BelowFile;
    return TOSPathKind::Unreachable;
  }
  if (S_ISREG(status.st_mode)) return TOSPathKind::File;
  if (S_ISDIR(status.st_mode)) return TOSPathKind::Folder;
  return TOSPathKind::Special;
}

bool OSFolderTakesEntries(const std::string& Path) {
  if (OSFailureInjection::Fails("OSFolderTakesEntries")) return false;
  std::string path;
  if (!ExactFileName(Path, path)) return false;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) {
    OSSetLastError(ENOTDIR);
    return false;
  }
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    OSSetLastError(EACCES);
    return false;
  }
  // The effective user, as the calls that make entries are judged.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace vorlex
