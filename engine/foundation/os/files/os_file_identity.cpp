// File identities by handle and by exact name.
#include "engine/foundation/os/files/os_file_identity.h"

#include <sys/stat.h>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_handles.h"
#include "engine/foundation/os/files/file_name_resolution.h"

namespace vorlex {

namespace {

TOSFileIdentity IdentityOf(const struct stat& Status) {
  return {static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino)};
}

}  // namespace

bool OSFileIdentityOf(std::int32_t Handle, TOSFileIdentity& Identity) {
  if (OSFailureInjection::Fails("OSFileIdentity")) return false;
  const auto State = FindFileHandle(Handle);
  if (!State) return false;
  struct stat Status;
  // A file whose last name is gone has no links: no name leads to it.
  if (::fstat(State->Descriptor, &Status) != 0 || Status.st_nlink == 0) return false;
  Identity = IdentityOf(Status);
  return true;
}

bool OSFileIdentityAt(const std::string& Name, TOSFileIdentity& Identity, std::int64_t& Size) {
  if (OSFailureInjection::Fails("OSFileIdentity")) return false;
  std::string Path;
  if (!ExactFileName(Name, Path)) return false;
  struct stat Status;
  if (::lstat(Path.c_str(), &Status) != 0 || !S_ISREG(Status.st_mode)) return false;
  Identity = IdentityOf(Status);
  Size = static_cast<std::int64_t>(Status.st_size);
  return true;
}

}  // namespace vorlex
