// The database object: identity, the session values it passes on, the
// registry of tables and the lists of cursors and statements, and callbacks.
#include "engine/storage/database/data_directory.h"

#include <algorithm>

#include "engine/foundation/enginefiles/user_paths.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/directory_names.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Removes one entry from a list of members; a missing entry is ignored.
void RemoveMember(std::vector<TDatabaseMember*>& List, TDatabaseMember* Member) {
  // At most one entry goes, the first match, and the rest keep their order because erase shifts
  // them down.
  const auto Found = std::find(List.begin(), List.end(), Member);
  if (Found != List.end()) List.erase(Found);
}

// Frees every member, last first. A member leaves the list in its destructor;
// one that does not is taken out here, so the loop always ends.
void FreeMembers(std::vector<TDatabaseMember*>& List) {
  // The list is read anew on each pass and no iterator is held over the delete, since the
  // destructor may itself erase from this same vector.
  while (!List.empty()) {
    TDatabaseMember* Member = List.back();
    delete Member;
    if (!List.empty() && List.back() == Member) List.pop_back();
  }
}

}  // namespace

// Session and the name and path are declared before Owner and Remote, so they are initialised
// first. That is why the initialisers read the ASession parameter: Owner has no value yet when
// Session is set.
TDataDirectory::TDataDirectory(TDirectorySession* ASession, const std::string& AName,
                               const std::string& APath)
    : Session(ASession != nullptr ? ASession->GetDataSession() : nullptr),
      DataDirectoryName(AName.substr(0, MaxDataDirectoryNameLength)),
      DataDirectoryPath(APath),
      Owner(ASession),
      Remote(ASession != nullptr && ASession->GetIsRemote()) {
  if (!Remote) {
    // This must come after the members are set, since it reads Remote, the name and the path. A
    // missing folder passes here, but CreateDataTable repeats the check without that allowance.
    CheckOwnFolder(true);
    Locks = std::make_unique<TDataDirectoryLocks>(this);
    Locks->Open();
    // Taken once, after Open has settled whether locking works. Table objects made later are given
    // this flag through SetReadOnly.
    ReadOnly = Locks->NoLocking;
  }
}

// The order matters. The rollback needs the tables and locks still alive, and statements and
// cursors go before the tables. Locks goes after the tables because GetDirectoryLocks hands out a
// bare pointer to it.
TDataDirectory::~TDataDirectory() {
  if (!GetIsRemote() && InTransaction) {
    try {
      RollbackTransaction(true);
    } catch (...) {
      // A destructor cannot report; the tables are closed below regardless.
    }
  }
  FreeQueryStatements();
  FreeDataCursors();
  // These are bare pointers to objects that Tables owns, so they are dropped before those objects
  // are freed.
  TransactionTables.clear();
  FreeDataTables();
  Locks.reset();
  ComponentDatabase.reset();
}

// --- Identity ----------------------------------------------------------------

std::string TDataDirectory::GetProperDataDirectoryName() const {
  // A database without a session counts as local here and is shown by its path.
  if (GetIsRemote() || (Owner != nullptr && Owner->GetIsServer())) return DataDirectoryName;
  return RemoveBS(DataDirectoryPath);
}

bool TDataDirectory::GetInMemory() const {
  return MemoryDirectory(DataDirectoryName);
}

void TDataDirectory::CheckOwnFolder(bool MayBeMissing) const {
  if (Remote || GetInMemory()) return;
  CheckFolder(DataDirectoryPath,
              {.ShownName = GetProperDataDirectoryName(), .MayBeMissing = MayBeMissing});
}

bool TDataDirectory::GetIsEncrypted() const {
  return Owner != nullptr && Owner->GetRemoteEncryption();
}

std::string TDataDirectory::GetRemoteLocation() const {
  return Owner != nullptr ? Owner->GetRemoteLocation() : std::string();
}

bool TDataDirectory::GetConnected() const {
  return Owner != nullptr && Owner->GetConnected();
}

int TDataDirectory::GetProgressPercent() const {
  return Owner != nullptr ? Owner->GetProgressPercent() : 100;
}

double TDataDirectory::GetRemoteEngineVersion() const {
  // The cast comes before the division to keep the decimals: 42500 gives 4.25, where integer
  // division would give 4.
  return Owner != nullptr ? static_cast<double>(Owner->GetRemoteVersion()) / 10000.0 : 0.0;
}

std::int32_t TDataDirectory::GetRemoteEngineBuildNumber() const {
  return Owner != nullptr ? Owner->GetRemoteBuildNumber() : 0;
}

void TDataDirectory::IncUseCount() {
  ++UseCount;
}

void TDataDirectory::DecUseCount() {
  // UseCount is unsigned, so taking 1 from 0 would give 65535 and make an unused database look
  // busy.
  if (UseCount > 0) --UseCount;
}

// --- What the tables read of the session ---------------------------------------

std::int32_t TDataDirectory::GetLockRetryCount() const {
  // The defaults serve a database made without a session.
  return Owner != nullptr ? Owner->GetLockRetryCount() : DefaultLockRetryCount;
}

std::uint32_t TDataDirectory::GetLockWaitTime() const {
  return Owner != nullptr ? Owner->GetLockWaitTime() : DefaultLockWaitTime;
}

bool TDataDirectory::GetForceBufferFlush() const {
  return Owner != nullptr && Owner->GetForceBufferFlush();
}

TDataPassword* TDataDirectory::CheckForDigest(const TMD5Digest& Stored) {
  return Owner != nullptr ? Owner->CheckForDigest(Stored) : nullptr;
}

TDataPassword* TDataDirectory::GetDataPassword(const std::string& Text) {
  return Owner != nullptr ? Owner->GetDataPassword(Text) : nullptr;
}

void TDataDirectory::AddPassword(const std::string& Text) {
  if (Owner != nullptr) Owner->AddPassword(Text);
}

bool TDataDirectory::AskForPassword() {
  return Owner != nullptr && Owner->AskForPassword();
}

// --- Registries --------------------------------------------------------------

void TDataDirectory::AddDataCursor(TDatabaseMember* Cursor) {
  Cursors.push_back(Cursor);
}

void TDataDirectory::RemoveDataCursor(TDatabaseMember* Cursor) {
  RemoveMember(Cursors, Cursor);
}

void TDataDirectory::AddQueryStatement(TDatabaseMember* Statement) {
  Statements.push_back(Statement);
}

void TDataDirectory::RemoveQueryStatement(TDatabaseMember* Statement) {
  RemoveMember(Statements, Statement);
}

void TDataDirectory::FreeDataCursors() {
  FreeMembers(Cursors);
}

void TDataDirectory::FreeQueryStatements() {
  FreeMembers(Statements);
}

// Each table leaves the registry before it is deleted, so the registry never holds a freed
// pointer. Use counts are not looked at, so nothing may still be using the tables.
void TDataDirectory::FreeDataTables() {
  while (!Tables.empty()) {
    TDataTable* Table = Tables.back();
    Tables.pop_back();
    delete Table;
  }
}

// Relies on Tables being sorted by this same comparison. With A, C, E and key D, Middle 1 finds C
// too small (Low 2), then Middle 2 finds E too large (High 1), and Index becomes 2, the place
// between C and E. An empty registry gives 0. Index holds only until Tables changes.
bool TDataDirectory::FindDataTable(const std::string& Name, int& Index) const {
  const std::string Key = TrimBlanks(Name);
  int Low = 0;
  int High = static_cast<int>(Tables.size()) - 1;
  while (Low <= High) {
    const int Middle = (Low + High) / 2;
    const int Compare = OSCompareFileNames(TrimBlanks(Tables[Middle]->GetTableName()), Key);
    if (Compare < 0) {
      Low = Middle + 1;
    } else if (Compare > 0) {
      High = Middle - 1;
    } else {
      Index = Middle;
      return true;
    }
  }
  Index = Low;
  return false;
}

void TDataDirectory::CloseUnusedDataTables() {
  // Going down, a removal shifts only entries already visited, so none is skipped.
  for (int Index = static_cast<int>(Tables.size()) - 1; Index >= 0; --Index) {
    // Covers a registry that has shrunk by more than the one entry just closed.
    if (Index >= static_cast<int>(Tables.size())) continue;
    TDataTable* Table = Tables[Index];
    if (Table->GetUseCount() == 0) CloseDataTable(Table, {.Discard = true});
  }
}

// --- Callbacks -----------------------------------------------------------------

void TDataDirectory::SetSteppedProgressCallback(std::intptr_t UserData,
                                                pSteppedProgressCallback Callback) {
  SteppedProgressUserData = UserData;
  SteppedProgressCallback = Callback;
}

void TDataDirectory::SetLogCallback(std::intptr_t UserData, pLogCallback Callback) {
  LogUserData = UserData;
  LogCallback = Callback;
}

void TDataDirectory::DoSteppedProgress(const std::string& FileName, std::uint16_t Percent) {
  if (SteppedProgressCallback == nullptr) return;
  if (GetIsRemote()) {
    SteppedProgressCallback(SteppedProgressUserData, FileName, Percent);
    return;
  }
  std::string Status;
  // A local file name that yields no status text is not reported at all.
  if (!TableFileStatus(FileName, Status)) return;
  SteppedProgressCallback(SteppedProgressUserData, Status, Percent);
}

void TDataDirectory::DoLog(const std::string& Message) {
  if (LogCallback != nullptr) LogCallback(LogUserData, Message);
}

void TDataDirectory::CheckCallbacks(std::intptr_t UserData) {
  if (SteppedProgressCallback != nullptr) SteppedProgressUserData = UserData;
  // The range loops need both lists to stay unchanged while the members are called.
  for (TDatabaseMember* Cursor : Cursors) Cursor->CheckCallbacks(UserData);
  for (TDatabaseMember* Statement : Statements) Statement->CheckCallbacks(UserData);
}

// --- Transaction order -------------------------------------------------------

int CompareDataTableIDs(const TDataTable* Table1, const TDataTable* Table2) {
  // A missing lock entry counts as slot 0, so such a table against one in slot 7 gives -1, and two
  // such tables compare equal.
  const std::int32_t ID1 = Table1->GetLocks() != nullptr ? Table1->GetLocks()->Slot : 0;
  const std::int32_t ID2 = Table2->GetLocks() != nullptr ? Table2->GetLocks()->Slot : 0;
  // Comparing instead of subtracting avoids signed overflow for slots far apart.
  return ID1 < ID2 ? -1 : (ID1 > ID2 ? 1 : 0);
}

}  // namespace vorlex
