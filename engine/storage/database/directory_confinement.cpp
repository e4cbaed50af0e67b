#include "engine/storage/database/directory_confinement.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_real_path.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/ansi_text.h"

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

// ".lck" of "vorlex.lck"; empty without an extension.
std::string LockExtension(const std::string& LockFileName) {
  const std::size_t Dot = LockFileName.rfind('.');
  return Dot == std::string::npos ? std::string() : LockFileName.substr(Dot);
}

// Whether Name is, or ends in an extension of, one of the engine's own
// files: table, index and BLOB files with their backup, upgrade and
// temporary forms, and the database lock file.
bool IsEngineFileName(const std::string& Name) {
  const TDataEngine& Engine = DataEngine();
  std::vector<std::string> Extensions = Engine.FileSettings().TableFileExtensions();
  Extensions.push_back(LockExtension(Engine.FileSettings().LockFileName));
  auto EndsWith = [&Name](const std::string& Tail) {
    return !Tail.empty() && Name.size() >= Tail.size() &&
           SameTextIgnoringCase(Name.substr(Name.size() - Tail.size()), Tail);
  };
  if (SameTextIgnoringCase(Name, Engine.FileSettings().LockFileName)) return true;
  for (const std::string& Extension : Extensions)
    if (EndsWith(Extension)) return true;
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

std::string TDataDirectory::ConfineFileName(const std::string& FileName,
                                            const std::string& MemoryDirectory) const {
  if (Owner == nullptr || !Owner->GetIsServer()) return FileName;
  std::string Path;
  // A client names a bare file of the database's directory, never one of
  // the engine's own files. The in-memory database has no directory of its
  // own: its files go to the one the server gives, or nowhere.
  const std::string& Directory = GetInMemory() ? MemoryDirectory : DataDirectoryPath;
  const bool Bare = std::none_of(FileName.begin(), FileName.end(), IsSeparator);
  if (!Bare || IsEngineFileName(FileName) || Directory.empty() ||
      !ConfineToDirectory(Directory, FileName, Path)) {
    RaiseTableError(VORLEX_OSEACCES, FileName);
  }
  return Path;
}

}  // namespace vorlex
