// The session's open databases: opened by name and path, shared by use count,
// and freed when the last user closes them.
#include <algorithm>

#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"

namespace vorlex {

namespace {

// Removes leading and trailing blanks and control characters.
std::string Trimmed(const std::string& Text) {
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') --Last;
  return Text.substr(First, Last - First);
}

bool SameName(const std::string& A, const std::string& B) {
  return OSCompareFileNames(Trimmed(A), Trimmed(B)) == 0;
}

// Directories on disk are told apart by their exact spelling: two spellings
// that differ only in case are two directories here, and sharing one database
// object between them would put tables in the wrong one. The in-memory
// database's path is only a name in the engine's registry, compared as one.
bool SamePath(const std::string& A, const std::string& B, bool InMemory) {
  return InMemory ? SameName(A, B) : Trimmed(A) == Trimmed(B);
}

// Hands a newly opened database to the session's list with one use.
TDataDirectory* Append(TDataSession& Session, std::unique_ptr<TDataDirectory> Directory,
                       bool KeepTablesOpen) {
  Session.DataDirectories.push_back(Directory.get());
  TDataDirectory* Result = Directory.release();
  Result->UseCount = 1;
  Result->KeepTablesOpen = KeepTablesOpen;
  return Result;
}

}  // namespace

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& Name, const std::string& Path,
                                                bool KeepTablesOpen, bool NoServerRequest,
                                                bool RequireSameName) {
  if (!IsRemote) {
    // The same test as the database's own GetInMemory.
    const bool InMemory = MemoryDirectory(Name);
    std::string DirectoryPath;
    if (InMemory || !Trimmed(Path).empty()) {
      DirectoryPath = AddBS(Path);
    } else {
      DirectoryPath = AddBS(OSGetCurrentDirectory());
    }
    for (TDataDirectory* Directory : DataDirectories) {
      // A disk database and the in-memory database never share an object,
      // even when the memory database was given the same path.
      if (Directory->GetInMemory() != InMemory) continue;
      if (!SamePath(Directory->DataDirectoryPath, DirectoryPath, InMemory)) continue;
      if (RequireSameName && !SameName(Directory->DataDirectoryName, Name)) continue;
      Directory->IncUseCount();
      return Directory;
    }
    return Append(*this, std::make_unique<TDataDirectory>(this, Name, DirectoryPath),
                  KeepTablesOpen);
  }

  if (NoServerRequest) {
    for (TDataDirectory* Directory : DataDirectories) {
      if (SameName(Directory->DataDirectoryName, Name)) {
        Directory->IncUseCount();
        return Directory;
      }
    }
    return Append(*this, std::make_unique<TDataDirectory>(this, Name, std::string()),
                  KeepTablesOpen);
  }

  TRemoteSessionRequests& Remote = RemoteSessionRequests(*this);
  TCriticalSectionGuard Guard(RequestLock);
  std::uint32_t RemoteHandle = 0;
  bool ReadOnly = false;
  Remote.OpenDataDirectory(*this, Name, KeepTablesOpen, RemoteHandle, ReadOnly);
  for (TDataDirectory* Directory : DataDirectories) {
    if (SameName(Directory->DataDirectoryName, Name)) {
      Directory->IncUseCount();
      return Directory;
    }
  }
  auto Directory = std::make_unique<TDataDirectory>(this, Name, std::string());
  Directory->RemoteHandle = RemoteHandle;
  Directory->ReadOnly = ReadOnly;
  return Append(*this, std::move(Directory), KeepTablesOpen);
}

void TDataSession::CloseDataDirectory(TDataDirectory* DataDirectory, bool NoServerRequest) {
  const auto It = std::find(DataDirectories.begin(), DataDirectories.end(), DataDirectory);
  if (It == DataDirectories.end() || DataDirectory->UseCount == 0) return;
  DataDirectory->DecUseCount();
  if (DataDirectory->UseCount > 0) return;
  if (IsRemote && !NoServerRequest) {
    // Closing a remote database never fails: the server drops the handle
    // with the session anyway.
    try {
      TCriticalSectionGuard Guard(RequestLock);
      RemoteSessionRequests(*this).CloseDataDirectory(*this, DataDirectory->RemoteHandle);
    } catch (...) {
    }
  }
  DataDirectories.erase(It);
  delete DataDirectory;
}

bool TDataSession::GetHasOpenDirectories() const {
  return !DataDirectories.empty();
}

void TDataSession::FreeDataDirectories() {
  // Statements go first: a SELECT's result lives in a database of its own,
  // which its statement closes when it is freed. Freed before the statement,
  // that database would free the result's cursor under it.
  const std::vector<TDataDirectory*> Open = DataDirectories;
  for (TDataDirectory* Directory : Open)
    if (std::find(DataDirectories.begin(), DataDirectories.end(), Directory) !=
        DataDirectories.end())
      Directory->FreeQueryStatements();
  while (!DataDirectories.empty()) {
    TDataDirectory* Directory = DataDirectories.back();
    DataDirectories.pop_back();
    delete Directory;
  }
}

}  // namespace vorlex
