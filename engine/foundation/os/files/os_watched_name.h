// A file name looked at again and again, whether a file of that name is
// there and how large it is (a table's journal, looked for on every read
// lock): the handle of the name's directory is kept, so that each look is
// one system call that walks no path. The handle follows the directory
// itself, as the open files beside the name do.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/os/files/os_file_identity.h"

namespace vorlex {

class TOSWatchedName {
 public:
  TOSWatchedName() = default;
  ~TOSWatchedName();
  TOSWatchedName(const TOSWatchedName&) = delete;
  TOSWatchedName& operator=(const TOSWatchedName&) = delete;

  // The same answer as OSFileIdentityAt(Name): the identity and size of the
  // regular file of exactly that spelling, false when there is none. The
  // directory of Name is opened on the first look at it (and again when
  // Name changes); a directory that cannot be opened is looked through by
  // the whole path, as OSFileIdentityAt does.
  bool IdentityAt(const std::string& Name, TOSFileIdentity& Identity, std::int64_t& Size);

 private:
  void Watch(const std::string& Name);
  void Close();

  std::string Watched;  // the name looked at (engine text)
  std::string Leaf;     // its last part, in the system's encoding
  int Directory = -1;   // the kept directory handle; -1 when there is none
};

}  // namespace vorlex
