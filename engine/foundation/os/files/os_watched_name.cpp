// Looks at a file name relative to its kept directory handle.
#include "engine/foundation/os/files/os_watched_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

TOSWatchedName::~TOSWatchedName() {
  Close();
}

void TOSWatchedName::Close() {
  if (Directory >= 0) ::close(Directory);
  Directory = -1;
}

void TOSWatchedName::Watch(const std::string& Name) {
  Close();
  Watched = Name;
  Leaf.clear();
  if (Name.empty() || Name.find('\0') != std::string::npos) return;
  const std::size_t Slash = Name.rfind('/');
  const std::string Folder =
      Slash == std::string::npos ? std::string(".") : Name.substr(0, Slash == 0 ? 1 : Slash);
  const std::string Last = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  if (Last.empty() || Last == "." || Last == "..") return;
  // O_PATH: the handle only names the directory; it needs no right to read
  // it, and is never inherited by a child process.
  const int Handle = ::open(OSToNativeText(Folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Handle < 0) return;
  Directory = Handle;
  Leaf = OSToNativeText(Last);
}

bool TOSWatchedName::IdentityAt(const std::string& Name, TOSFileIdentity& Identity,
                                std::int64_t& Size) {
  if (Name != Watched) Watch(Name);
  if (Directory < 0) return OSFileIdentityAt(Name, Identity, Size);
  if (OSFailureInjection::Fails("OSFileIdentity")) return false;
  struct stat Status;
  // A link at the name is no file of it: it is not followed, as
  // OSFileIdentityAt does not follow it.
  if (::fstatat(Directory, Leaf.c_str(), &Status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(Status.st_mode))
    return false;
  Identity = {static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino)};
  Size = static_cast<std::int64_t>(Status.st_size);
  return true;
}

}  // namespace vorlex
