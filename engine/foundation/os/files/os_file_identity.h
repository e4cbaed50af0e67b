// Which file an open handle or a name stands for, asked of the system: two
// equal identities are one file, whatever names lead to it. For a file kept
// open between uses under a fixed name, to learn whether the name still
// leads to it (another process may have deleted the name, or made a new
// file under it, in the meantime).
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

struct TOSFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const TOSFileIdentity&) const = default;
};

// The identity of the file behind an OS file handle; false when the handle
// is not open or the system cannot say.
bool OSFileIdentityOf(std::int32_t Handle, TOSFileIdentity& Identity);

// The identity and size of the regular file of exactly that spelling (one
// lstat, no search of the directory); false when there is none, also when a
// symbolic link stands there: it is not followed.
bool OSFileIdentityAt(const std::string& Name, TOSFileIdentity& Identity, std::int64_t& Size);

}  // namespace vorlex
