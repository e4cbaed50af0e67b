#include "engine/storage/database/directory_confinement.h"

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_real_path.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

bool IsSeparator(char C) {
  return C == '/' || C == '\\';
}

bool HasParentComponent(const std::string& Name) {
  std::size_t Start = 0;
  while (Start <= Name.size()) {
    std::size_t End = Start;
    while (End < Name.size() && !IsSeparator(Name[End])) ++End;
    if (Name.compare(Start, End - Start, "..") == 0 && End - Start == 2) return true;
    Start = End + 1;
  }
  return false;
}

}  // namespace

bool ConfineToDirectory(const std::string& Directory, const std::string& FileName,
                        std::string& Path) {
  if (FileName.empty() || IsSeparator(FileName.front()) || HasParentComponent(FileName)) {
    return false;
  }
  std::string Base;
  if (Directory.empty() || !OSRealPath(Directory, Base)) return false;
  const std::string Joined =
      IsSeparator(Directory.back()) ? Directory + FileName : Directory + "/" + FileName;
  std::string Resolved;
  if (!OSRealPath(Joined, Resolved)) return false;
  const std::string Prefix = Base == "/" ? Base : Base + "/";
  if (Resolved.size() <= Prefix.size() || Resolved.compare(0, Prefix.size(), Prefix) != 0) {
    return false;
  }
  Path = Joined;
  return true;
}

std::string TDataDirectory::ConfineFileName(const std::string& FileName) const {
  if (Session == nullptr || !Session->GetIsServer()) return FileName;
  std::string Path;
  // The in-memory database has no directory to keep a file in.
  if (GetInMemory() || !ConfineToDirectory(DataDirectoryPath, FileName, Path)) {
    RaiseTableError(VORLEX_OSEACCES, FileName);
  }
  return Path;
}

}  // namespace vorlex
