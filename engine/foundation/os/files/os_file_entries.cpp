#include "engine/foundation/os/files/os_file_entries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

// Holds the exclusive share lock of an existing file for the length of a
// delete or rename. The descriptor is closed (O_CLOEXEC, never inherited) at
// the end of the scope, which drops the lock.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(const std::string& NativePath) {
    // Read access suffices for flock; a file without read permission is
    // tried for writing, as deleting needs neither.
    FDescriptor = ::open(NativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FDescriptor < 0 && errno == EACCES) {
      FDescriptor = ::open(NativePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (FDescriptor < 0) return;
    struct stat status;
    if (::fstat(FDescriptor, &status) != 0) return;
    if (!S_ISREG(status.st_mode)) {
      errno = EACCES;  // a directory or device is not a file to delete or rename
      return;
    }
    FHeld = ::flock(FDescriptor, LOCK_EX | LOCK_NB) == 0;  // EWOULDBLOCK: held elsewhere
    FDevice = status.st_dev;
    FInode = status.st_ino;
  }
  ~ExclusiveHold() {
    if (FDescriptor >= 0) {
      int saved = errno;
      ::close(FDescriptor);
      errno = saved;
    }
  }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

  bool Held() const { return FHeld; }
  bool SameFile(const struct stat& Status) const {
    return Status.st_dev == FDevice && Status.st_ino == FInode;
  }

 private:
  int FDescriptor = -1;
  bool FHeld = false;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

// renameat2 with RENAME_NOREPLACE makes "the new name must not exist" part of
// the rename itself, with no window in which another process could create
// the target and lose it. File systems without the flag get link + unlink,
// which is just as unwilling to replace.
bool RenameWithoutReplacing(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(From.c_str(), To.c_str()) != 0) return false;
  if (::unlink(From.c_str()) != 0) {
    int saved = errno;
    ::unlink(To.c_str());
    errno = saved;
    return false;
  }
  return true;
}

}  // namespace

bool OSFileDelete(const std::string& Name) {
  if (OSFailureInjection::Fails("OSFileDelete")) return false;
  std::string path;
  if (!ResolveExistingFileName(Name, path)) return false;
  ExclusiveHold hold(path);
  if (!hold.Held()) return false;
  // The file held must be the one the name leads to still: one that another
  // holder removed and another process made again under the name is that
  // one's, not this call's to delete.
  struct stat named;
  if (::stat(path.c_str(), &named) != 0) return false;
  if (!hold.SameFile(named)) {
    OSSetLastError(EBUSY);
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool OSFileDeleteExact(const std::string& Name) {
  if (OSFailureInjection::Fails("OSFileDelete")) return false;
  std::string path;
  if (!ExactFileName(Name, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool OSFileRename(const std::string& OldName, const std::string& NewName) {
  if (OSFailureInjection::Fails("OSFileRename")) return false;
  std::string from;
  if (!ResolveExistingFileName(OldName, from)) return false;
  ExclusiveHold hold(from);
  if (!hold.Held()) return false;
  std::string existingPath;
  if (!ResolveNewFileName(NewName, existingPath)) return false;
  const std::string to = OSToNativeText(NewName);
  struct stat existing;
  if (::lstat(existingPath.c_str(), &existing) == 0) {
    // The new name exists in some spelling. Only a change of case of the file
    // itself may go on; anything else would replace a file or leave two files
    // that one name resolves to.
    if (!hold.SameFile(existing) || to == from) {
      OSSetLastError(EEXIST);
      return false;
    }
  }
  return RenameWithoutReplacing(from, to);
}

bool OSFileReplace(const std::string& OldName, const std::string& NewName) {
  if (OSFailureInjection::Fails("OSFileReplace")) return false;
  std::string from;
  if (!ResolveExistingFileName(OldName, from)) return false;
  ExclusiveHold moving(from);
  if (!moving.Held()) return false;
  std::string to;
  if (!ResolveNewFileName(NewName, to)) return false;
  struct stat existing;
  if (::stat(to.c_str(), &existing) != 0) return ::rename(from.c_str(), to.c_str()) == 0;
  if (moving.SameFile(existing)) {
    // One file under both names: the rename would do nothing at all.
    OSSetLastError(EEXIST);
    return false;
  }
  // The file replaced goes as a deleted one goes: never from under another
  // opener, and never a directory.
  ExclusiveHold replaced(to);
  if (!replaced.Held()) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool OSFlushFileDirectory(const std::string& Name) {
  if (OSFailureInjection::Fails("OSFlushFileDirectory")) return false;
  std::string path;
  if (!ExactFileName(Name, path)) return false;
  const int directory =
      ::open(NativeDirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (directory < 0) return false;
  const bool flushed = ::fsync(directory) == 0;
  const int saved = errno;
  ::close(directory);
  errno = saved;
  return flushed;
}

}  // namespace vorlex
