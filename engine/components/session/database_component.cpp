// The database component's session binding, names, connection and
// transactions.

#include "engine/components/engine/checked_path.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/database_names.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/data_errors.h"
#include "platform/data/prompts.h"

namespace vorlex {

namespace {

// Tries the owner itself as a session, then the automatic session found through the owner, then
// the default session. The result is null when the engine components are not started.
TVORLEXSession* SessionFor(TComponent* Owner) {
  if (auto* Session = dynamic_cast<TVORLEXSession*>(Owner)) return Session;
  if (TVORLEXSession* Auto = TVORLEXSession::AutoSessionOf(Owner)) return Auto;
  return Session();
}

// Separators made "/" and every trailing one removed; a path the engine
// would cut to 255 characters is refused, as it would name another place.
std::string CheckedPath(const std::string& Value) {
  std::string Path = RemoveAllTrailingBS(ConvertSlashes(Value));
  CheckedPathLength(Path);
  return Path;
}

}  // namespace

TVORLEXDatabase::TVORLEXDatabase(TComponent* Owner) : TCustomConnection(Owner) {
  FSession = SessionFor(Owner);
  if (FSession != nullptr) {
    FSessionName = FSession->GetSessionName();
    FSession->AddDatabase(this);
    // Only a session other than the default is watched for its destruction. MoveToSession and
    // Notification make the same distinction, so the three must change together.
    if (!FSession->IsDefault()) FreeNotification(FSession);
  }
}

TVORLEXDatabase::~TVORLEXDatabase() {
  Destroying();
  try {
    // Must come before RemoveDatabase, because DoDisconnect gives the directory back through
    // FSession.
    Close();
  } catch (...) {
    // Releasing an engine database never fails on its own.
  }
  if (FSession != nullptr) FSession->RemoveDatabase(this);
}

std::string TVORLEXDatabase::GetEngineVersion() const {
  return VORLEXEngineVersion;
}

void TVORLEXDatabase::CheckActive() const {
  if (FHandle == nullptr) DatabaseError(SDatabaseClosed);
}

void TVORLEXDatabase::CheckInactive() const {
  if (FHandle != nullptr) DatabaseError(SDatabaseOpen);
}

// A temporary database may go without a name; any other needs one before it connects.
void TVORLEXDatabase::CheckDatabaseName() const {
  if (FDatabaseName.empty() && !FTemporary) DatabaseError(SDatabaseNameMissing);
}

// Leaves one session's list and joins the other's, moving the free notification along. NewSession
// may be null, which leaves the database without a session. FSessionName is not touched.
void TVORLEXDatabase::MoveToSession(TVORLEXSession* NewSession) {
  if (NewSession == FSession) return;
  if (FSession != nullptr) {
    FSession->RemoveDatabase(this);
    if (!FSession->IsDefault()) RemoveFreeNotification(FSession);
  }
  FSession = NewSession;
  if (FSession != nullptr) {
    FSession->AddDatabase(this);
    if (!FSession->IsDefault()) FreeNotification(FSession);
  }
}

// Binds the database to the session FSessionName names. With Required false, an unknown name keeps
// the present session; DoConnect passes true and also gets the session activated.
void TVORLEXDatabase::CheckSessionName(bool Required) {
  TVORLEXSession* Found = nullptr;
  if (Required) {
    Found = static_cast<TVORLEXSession*>(Engine()->GetSessionByName(FSessionName));
  } else {
    Found = static_cast<TVORLEXSession*>(Engine()->FindSession(FSessionName));
    if (Found == nullptr) Found = FSession;
  }
  // The move comes first because ValidateName searches the list of FSession, which must already be
  // the new session.
  MoveToSession(Found);
  try {
    ValidateName(FDatabaseName);
  } catch (...) {
    // The name belongs to another database of this session, so it is dropped rather than kept as a
    // duplicate.
    FDatabaseName.clear();
    throw;
  }
  if (Required && FSession != nullptr) FSession->SetActive(true);
}

// Makes sure no other database of the session answers to Name. A temporary one with an open count
// of zero gives way and is deleted, which also takes it off the session's list; any other raises
// the duplicate error.
void TVORLEXDatabase::ValidateName(const std::string& Name) {
  if (Name.empty() || FSession == nullptr) return;
  TVORLEXDatabase* Other = FSession->FindDatabase(Name);
  if (Other == nullptr || Other == this) return;
  if (!Other->FTemporary || Other->FOpenCount > 0) DatabaseErrorFmt(SDuplicateDatabaseName, {Name});
  delete Other;
}

void TVORLEXDatabase::SetDatabaseName(const std::string& Value) {
  const std::string Name = ShortString(NormalizedDatabaseName(Value));
  if (Name == FDatabaseName) return;
  // While loading, the name is stored unchecked, since the session name may not have been read
  // yet; CheckSessionName validates it later.
  if (IsLoading()) {
    FDatabaseName = Name;
    return;
  }
  CheckInactive();
  // "data\sales" arrives here as "data/sales" and is refused unless the database is temporary,
  // since only temporary ones may be named by a path.
  if (!FTemporary && HasDirectoryPart(Name) && !IsMemoryDatabase(Name)) {
    DatabaseErrorFmt(SInvalidDatabaseName, {Name});
  }
  // Checked before the assignment, so a clash leaves the old name in place.
  ValidateName(Name);
  FDatabaseName = Name;
}

void TVORLEXDatabase::SetDirectory(const std::string& Value) {
  if (IsLoading()) {
    FDirectory = RemoveAllTrailingBS(ConvertSlashes(Value));
    return;
  }
  const std::string Path = CheckedPath(Value);
  if (Path == FDirectory) return;
  CheckInactive();
  FDirectory = Path;
}

void TVORLEXDatabase::SetRemoteDatabase(const std::string& Value) {
  // Leading separators go too, so "\sales\" is kept as "sales".
  const std::string Name = RemoveAllLeadingBS(RemoveAllTrailingBS(ConvertSlashes(Value)));
  if (Name == FRemoteDatabase) return;
  if (!IsLoading()) CheckInactive();
  FRemoteDatabase = Name;
}

void TVORLEXDatabase::SetKeepConnection(bool Value) {
  if (FKeepConnection == Value) return;
  FKeepConnection = Value;
  // With nothing counted as open, the connection has no reason left to stay and is closed at once.
  if (!Value && FOpenCount == 0 && !IsLoading()) Close();
}

void TVORLEXDatabase::SetKeepTablesOpen(bool Value) {
  if (!IsLoading()) CheckInactive();
  FKeepTablesOpen = Value;
}

void TVORLEXDatabase::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  if (IsLoading()) {
    FSessionName = Value;
    return;
  }
  CheckInactive();
  FSessionName = Value;
  CheckSessionName(false);
}

// Takes over a directory that is already open, along with its name and path. FHandedIn marks it as
// borrowed, so disconnecting lets go of it without closing it.
void TVORLEXDatabase::SetHandle(TDataDirectory* Directory) {
  FHandle = Directory;
  FHandedIn = true;
  FDatabaseName = Directory->DataDirectoryName;
  FDirectory = RemoveAllTrailingBS(Directory->DataDirectoryPath);
}

// Closes while the session is still there, then leaves it and falls back to the default session.
// The session name stays empty even then.
void TVORLEXDatabase::SessionDestroyed(TVORLEXSession* Gone) {
  if (Gone != FSession) return;
  try {
    Close();
  } catch (...) {
  }
  FSession->RemoveDatabase(this);
  FSession = nullptr;
  FSessionName.clear();
  TVORLEXSession* Default = Session();
  // When the default session itself is the one going, there is nothing to fall back to and
  // FSession stays null.
  if (Default != nullptr && Default != Gone) {
    FSession = Default;
    FSession->AddDatabase(this);
  }
}

void TVORLEXDatabase::Notification(TComponent* Component, TOperation Operation) {
  TCustomConnection::Notification(Component, Operation);
  if (Operation == TOperation::opRemove && Component == FSession && FSession != nullptr &&
      !FSession->IsDefault()) {
    SessionDestroyed(FSession);
  }
}

void TVORLEXDatabase::Loaded() {
  TCustomConnection::Loaded();
  try {
    // A database streamed as connected skips this, as DoConnect makes the stricter check itself.
    if (!StreamedConnected()) CheckSessionName(false);
  } catch (...) {
    // In the designer the error is shown instead of thrown, so it does not break off the loading.
    if (!IsDesigning()) throw;
    HandleException(this, std::current_exception());
  }
}

bool TVORLEXDatabase::GetConnected() const {
  return FHandle != nullptr;
}

void TVORLEXDatabase::DoConnect() {
  if (FHandle != nullptr) return;
  CheckDatabaseName();
  // Has to precede GetHandle: it settles which session is used and activates it.
  CheckSessionName(true);
  TDataSession* Engine = FSession->GetHandle();
  // A remote session is given only the remote name and an empty path, so FDirectory and
  // FDatabaseName play no part in the open.
  if (FSession->GetSessionType() == stRemote) {
    FHandle =
        Engine->OpenDataDirectory(FRemoteDatabase, std::string(), FKeepTablesOpen, false, false);
  } else {
    const std::string Name = RemoveAllLeadingBS(RemoveAllTrailingBS(FDatabaseName));
    std::string Path;
    // The in-memory database gets its path from the engine session; FDirectory is ignored for it.
    if (IsMemoryDatabase(Name)) {
      Engine->DoGetPath(Name, Path, static_cast<int>(MaxShortStringLength));
    } else {
      Path = FDirectory;
    }
    FHandle = Engine->OpenDataDirectory(Name, Path, FKeepTablesOpen, false, false);
  }
  // This directory was opened here, so DoDisconnect has to close it.
  FHandedIn = false;
}

void TVORLEXDatabase::DoDisconnect() {
  // The connection has told its datasets already.
  if (FHandle == nullptr) return;
  if (FHandedIn) {
    FHandedIn = false;
  } else if (FSession != nullptr && FSession->GetActive()) {
    // Reached only for a directory opened by DoConnect. If the session is no longer active, the
    // pointer is merely dropped.
    FSession->GetHandle()->CloseDataDirectory(FHandle, false);
  }
  FHandle = nullptr;
  FOpenCount = 0;
}

void TVORLEXDatabase::CloseDataSets() {
  // Sends the datasets the disconnect event but leaves FHandle as it is, so the database stays
  // connected.
  SendConnectEvent(false);
}

bool TVORLEXDatabase::GetInTransaction() const {
  return FHandle != nullptr && FHandle->InTransaction;
}

void TVORLEXDatabase::StartTransaction(const std::vector<std::string>* Tables) {
  CheckActive();
  // Transactions do not nest: a second start raises an error before the engine is called.
  if (FHandle->InTransaction) DatabaseErrorFmt(SActiveTransaction, {FDatabaseName});
  FHandle->StartTransaction(false, Tables);
}

void TVORLEXDatabase::Commit(bool ForceFlush) {
  CheckActive();
  if (!FHandle->InTransaction) DatabaseErrorFmt(SNoActiveTransaction, {FDatabaseName});
  FHandle->CommitTransaction({.ForceFlush = ForceFlush});
}

void TVORLEXDatabase::Rollback() {
  CheckActive();
  if (!FHandle->InTransaction) DatabaseErrorFmt(SNoActiveTransaction, {FDatabaseName});
  FHandle->RollbackTransaction(false);
}

}  // namespace vorlex
