/*
 * Answers what a name stands for from stat results and path text, without opening the entry. The
 * kind query tries a match in any case first, then the exact spelling, whose errno decides between
 * the failure kinds; the dangling-link query and the folder check use the exact spelling alone.
 */
#include "engine/foundation/os/files/os_path_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

TOSPathKind KindOf(const struct stat& Status) {
  if (S_ISREG(Status.st_mode)) return TOSPathKind::File;
  if (S_ISDIR(Status.st_mode)) return TOSPathKind::Folder;
  return TOSPathKind::Special;
}

}  // namespace

TOSPathKind OSPathKind(const std::string& Name) {
  if (OSFailureInjection::Fails("OSPathKind")) return TOSPathKind::Missing;
  std::string Trimmed = Name;
  while (Trimmed.size() > 1 && Trimmed.back() == '/') Trimmed.pop_back();
  std::string path;
  struct stat status;
  if (ResolveExistingFileName(Trimmed, path) && ::stat(path.c_str(), &status) == 0)
    return KindOf(status);
  // Nothing in any case: the exact spelling says why.
  if (!ExactFileName(Trimmed, path)) return TOSPathKind::Missing;
  if (::stat(path.c_str(), &status) == 0) return KindOf(status);
  // Copied first because a later call may overwrite errno, and the tests below need stat's own
  // value.
  const int Error = errno;
  OSSetLastError(Error);
  if (Error == ENOENT) return TOSPathKind::Missing;
  if (Error == ENOTDIR) return TOSPathKind::BelowFile;
  return TOSPathKind::Unreachable;
}

bool OSIsDanglingLink(const std::string& Name) {
  if (OSFailureInjection::Fails("OSIsDanglingLink")) return false;
  std::string Trimmed = Name;
  while (Trimmed.size() > 1 && Trimmed.back() == '/') Trimmed.pop_back();
  std::string path;
  if (!ExactFileName(Trimmed, path)) return false;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
  // lstat saw the link itself, while stat follows it: ENOENT here means the target is missing. A
  // loop of links gives ELOOP and does not count.
  return ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

std::string OSFolderOfName(const std::string& Name) {
  const std::size_t Separator = Name.find_last_of('/');
  if (Separator == std::string::npos) return ".";
  // "a/b.dat" gives "a"; for "/b.dat" the cut at 0 would leave an empty name.
  return Separator == 0 ? std::string("/") : Name.substr(0, Separator);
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
  // Root passes the access check whatever the write bits say, so mode 0555 has to be refused here.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    OSSetLastError(EACCES);
    return false;
  }
  // The effective user, as the calls that make entries are judged.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace vorlex
