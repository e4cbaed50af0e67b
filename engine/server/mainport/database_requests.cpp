// The database requests of the main port: a client opens databases by their
// configured names (never by path), lists their tables, runs transactions,
// backups and restores, keeps table passwords on its engine session, reads
// the lists of databases and procedures it may use, its own rights and
// changes its own password, and clears its computer's in-memory tables.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/configuration.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_session_registry.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Clients of these versions and later send the keep-tables-open byte with
// request 60 and a table list with request 110.
constexpr std::int64_t KeepTablesOpenVersion = 41700;
constexpr std::int64_t TransactionTablesVersion = 40600;

// Works on its own copy, byte by byte. The cast to unsigned char is needed because tolower is
// undefined for the negative values that a plain char may hold.
std::string Lower(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

// An empty tail matches nothing; otherwise one empty extension would select all files. The length
// test guards the subtraction: for "A.DAT" and ".dat" the start is 5 - 4 = 1 and the texts match,
// while a text shorter than the tail stops before it.
bool EndsWithIgnoringCase(const std::string& Text, const std::string& Tail) {
  return !Tail.empty() && Text.size() >= Tail.size() &&
         Lower(Text.substr(Text.size() - Tail.size())) == Lower(Tail);
}

// Declared ahead because SetBackupCallbacks needs their addresses before the definitions below.
bool StepProgress(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent);
bool LogLine(std::intptr_t Owner, const std::string& Line);

}  // namespace

// --- Databases ---------------------------------------------------------------------------

void TServerThread::DoOpenDataDirectory() {
  const std::string Name = UnpackText();
  // The order of the tests matters: the byte is read only when the client's version sends it and
  // something is left. Otherwise the value is false.
  const bool KeepTablesOpen = ClientVersion() >= KeepTablesOpenVersion && Remaining() > 0 &&
                              UnpackValue<std::uint8_t>() != 0;
  TServerSession& Session = *ServerSession();
  TConfiguration& Configuration = Services().Configuration;
  std::string Path;
  std::uint32_t Rights = 0;
  // This name is built in and not looked up in the configuration. It leads to the session's own
  // memory path, with full rights there.
  if (SameConfigName(Name, "Memory")) {
    Path = Session.MemoryPath();
    Rights = TConfiguration::GetAdminRights();
  } else {
    // Fills Path on success. The error names the database as the client wrote it, so the path
    // stays out of the answer.
    if (!Configuration.CheckForDatabase(Session.UserName(), Name, Path))
      RaiseEngineError(VORLEX_REMOTENODB, {.DatabaseName = Name});
    Rights = Configuration.GetDatabaseRights(Session.UserName(), Name);
  }
  TDataSession& Data = Session.DataSession();
  // Two configured names of one directory stay two databases: each carries
  // the rights of its own name.
  TDataDirectory* Database = Data.OpenDataDirectory(Name, Path, KeepTablesOpen, true, true);
  // From here on the database is open but the client has no handle yet. If a step below fails, it
  // must be closed again, since the client could not name it to close it.
  try {
    // Set before the handle exists, so a request can reach the database by handle only once its
    // rights are in place.
    Database->Rights = Rights;
    const std::uint32_t Handle = HandOut(*Database, THandleKind::Database);
    SetResultCode(0);
    BeginPack();
    PackValue<std::uint32_t>(Handle);
    PackValue<std::uint8_t>(Database->ReadOnly ? 1 : 0);
    EndPack();
  } catch (...) {
    Data.CloseDataDirectory(Database, true);
    throw;
  }
}

void TServerThread::DoCloseDataDirectory() {
  const auto Handle = UnpackValue<std::uint32_t>();
  TDataDirectory& Database = Resolve<TDataDirectory>(Handle, THandleKind::Database);
  TDataSession& Data = ServerSession()->DataSession();
  Data.CloseDataDirectory(&Database, true);
  // Closing may leave the database in the session's list, and then the handle must stay valid.
  // Only the address is compared after the close, because the object itself may be gone.
  if (std::find(Data.DataDirectories.begin(), Data.DataDirectories.end(), &Database) ==
      Data.DataDirectories.end())
    Forget(Handle);
  ReplyEmpty(0);
}

void TServerThread::DoGetTableNames() {
  TDataDirectory& Database = UnpackDatabase();
  std::vector<std::string> Names;
  // The names are collected before the reply begins, so a failed listing leaves no half-packed
  // reply.
  Database.ListTableNames(Names);
  SetResultCode(0);
  BeginPack();
  PackNames(Names);
  EndPack();
}

void TServerThread::DoDeleteAllMemoryTables() {
  const std::string ComputerName = UnpackText();
  // The files of this user's in-memory databases whose client identifier
  // starts with the computer name; those of sessions still registered stay.
  const std::string Prefix = Lower(MemoryUserKey(UserName()) + "@" + ComputerName);
  // Paths and extensions are fetched before the file list is locked, so the lock covers only the
  // walk through the list.
  const std::vector<std::string> Kept = FMain.Sessions.MemoryPaths();
  const std::vector<std::string> Extensions = DataEngine().FileSettings().TableFileExtensions();
  std::vector<std::string> Doomed;
  TDataEngine& Engine = DataEngine();
  // Has to be released on both ways out of the walk, at its end and in the handler for exceptions;
  // otherwise the list would stay locked.
  Engine.LockMemoryFileList();
  try {
    for (const TMemoryFile* File : Engine.GetMemoryFiles()) {
      const std::string& Name = File->FileName;
      // Either kind of slash ends the directory part. A name without one has no client identifier
      // and is passed over.
      const std::size_t Separator = Name.find_last_of("/\\");
      if (Separator == std::string::npos) continue;
      const std::string Directory = Name.substr(0, Separator);
      // Compares the start of the directory without regard to case: the prefix "u@pc1" takes
      // "U@PC1-7" and leaves "U@PC2-7".
      if (Lower(Directory).compare(0, Prefix.size(), Prefix) != 0) continue;
      // Only files with one of the table extensions are taken; others in the same directory stay.
      if (std::none_of(Extensions.begin(), Extensions.end(),
                       [&](const std::string& E) { return EndsWithIgnoringCase(Name, E); }))
        continue;
      // Here the whole directory must match, not just its start, so each registered session
      // protects its own directory and no other.
      if (std::any_of(Kept.begin(), Kept.end(),
                      [&](const std::string& K) { return Lower(K) == Lower(Directory); }))
        continue;
      // Only noted here. Deleting during the walk could change the list being walked, so it waits
      // until the lock is released.
      Doomed.push_back(Name);
    }
  } catch (...) {
    Engine.UnlockMemoryFileList();
    throw;
  }
  Engine.UnlockMemoryFileList();
  // A file still open somewhere cannot be deleted and is skipped.
  for (const std::string& Name : Doomed) Engine.DeleteFile(Name, true);
  ReplyEmpty(0);
}

// --- Passwords ----------------------------------------------------------------------------

void TServerThread::DoAddPassword() {
  ServerSession()->DataSession().AddPassword(UnpackText());
  ReplyEmpty(0);
}

void TServerThread::DoDeletePassword() {
  ServerSession()->DataSession().DeletePassword(UnpackText());
  ReplyEmpty(0);
}

void TServerThread::DoDeleteAllPasswords() {
  ServerSession()->DataSession().DeleteAllPasswords();
  ReplyEmpty(0);
}

// --- Transactions --------------------------------------------------------------------------

void TServerThread::DoStartTransaction() {
  TDataDirectory& Database = UnpackDatabase();
  std::vector<std::string> Tables;
  // The table list is optional even for newer clients, hence the test for unread bytes. The count
  // is checked against those bytes, at least 4 for each name.
  if (ClientVersion() >= TransactionTablesVersion && Remaining() > 0)
    Tables = UnpackNames(UnpackCount(0));
  // A missing list and an empty one come to the same: both are passed on as null.
  Database.StartTransaction(true, Tables.empty() ? nullptr : &Tables);
  ReplyEmpty(0);
}

void TServerThread::DoCommitTransaction() {
  TDataDirectory& Database = UnpackDatabase();
  // A commit that keeps the transaction open (a statement's commit
  // interval) keeps it open here too.
  const bool End = UnpackValue<std::uint8_t>() != 0;
  // In the request the end flag stands before the flush flag, the reverse of their order in the
  // options below, so the two reads must stay in this sequence.
  const bool ForceFlush = UnpackValue<std::uint8_t>() != 0;
  Database.CommitTransaction({.ForceFlush = ForceFlush, .End = End, .NoServerRequest = true});
  ReplyEmpty(0);
}

void TServerThread::DoRollbackTransaction() {
  UnpackDatabase().RollbackTransaction(true);
  ReplyEmpty(0);
}

// --- Backup and restore ---------------------------------------------------------------------

std::string TServerThread::ConfineBackupFile(const TDataDirectory& Database,
                                             const std::string& FileName) {
  // Backup, backup information and restore all go through here and use the returned path, not the
  // name sent by the client. The configured temporary directory is handed over for the check.
  return Database.ConfineFileName(FileName, Services().Configuration.GetServer().TempDirectory);
}

// Sets both callbacks on each call. A flag that is off stores 0 and null, which also replaces what
// was there before.
void TServerThread::SetBackupCallbacks(TDataDirectory& Database, bool Progress, bool Log) {
  // The callbacks are plain functions, so the thread travels as an integer and is cast back in
  // StepProgress and LogLine. The database must not keep it longer than the thread lives.
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  Database.SetSteppedProgressCallback(Progress ? Owner : 0, Progress ? StepProgress : nullptr);
  Database.SetLogCallback(Log ? Owner : 0, Log ? LogLine : nullptr);
}

namespace {

// Answers true whatever the thread's own callback did, as LogLine does, so the database gets the
// same answer for each step.
bool StepProgress(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent) {
  reinterpret_cast<TServerThread*>(Owner)->SteppedProgressCallback(Status, Percent);
  return true;
}

bool LogLine(std::intptr_t Owner, const std::string& Line) {
  reinterpret_cast<TServerThread*>(Owner)->LogCallback(Line);
  return true;
}

// Clears the database's backup callbacks when the request ends: the
// database outlives this connection.
class TBackupCallbacks {
 public:
  // Installs nothing; it only marks the database for clearing. It must therefore be made before
  // SetBackupCallbacks runs, so that an exception afterwards is covered too.
  TBackupCallbacks(TDataDirectory& Database) : FDatabase(Database) {}
  // Runs on return and on an exception alike, so the database keeps no owner pointer to a thread
  // that may have ended.
  ~TBackupCallbacks() {
    FDatabase.SetSteppedProgressCallback(0, nullptr);
    FDatabase.SetLogCallback(0, nullptr);
  }
  // Copying is barred because the end of a copy would clear the callbacks while the backup is
  // still running.
  TBackupCallbacks(const TBackupCallbacks&) = delete;
  TBackupCallbacks& operator=(const TBackupCallbacks&) = delete;

 private:
  // A reference only, so the database has to outlive this object.
  TDataDirectory& FDatabase;
};

}  // namespace

void TServerThread::DoBackup() {
  TDataDirectory& Database = UnpackDatabase();
  const std::string FileName = UnpackText();
  const std::string Description = UnpackText();
  const auto Compression = UnpackValue<std::uint8_t>();
  const std::vector<std::string> Tables = UnpackNames(UnpackCount(0));
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  const bool Log = UnpackValue<std::uint8_t>() != 0;
  // All items are read by now, but nothing has been done yet: the right is checked before the file
  // name is resolved and before callbacks are set.
  CheckBackup(UserName(), Database);
  const std::string Path = ConfineBackupFile(Database, FileName);
  TBackupCallbacks Callbacks(Database);
  SetBackupCallbacks(Database, Progress, Log);
  // A false result is reported as a byte with result code 0. Errors that are raised leave here as
  // exceptions, before a reply is begun.
  const bool Result = Database.Backup(Path, Description, Compression, Tables, Progress, Log);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Result ? 1 : 0);
  EndPack();
}

void TServerThread::DoBackupInfo() {
  TDataDirectory& Database = UnpackDatabase();
  const std::string FileName = UnpackText();
  // Reading a backup's description needs the right to restore, not the right to back up.
  CheckRestore(UserName(), Database);
  const std::string Path = ConfineBackupFile(Database, FileName);
  std::string Description;
  double DateTime = 0;
  std::vector<std::string> Tables;
  const bool Result = Database.BackupInfo(Path, Description, DateTime, Tables);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Result ? 1 : 0);
  // Description, time and table names are sent even when the result is false, so the reply has the
  // same items in both cases.
  PackText(Description);
  PackValue<double>(DateTime);
  PackNames(Tables);
  EndPack();
}

void TServerThread::DoRestore() {
  TDataDirectory& Database = UnpackDatabase();
  const std::string FileName = UnpackText();
  // Here the table list follows the file name directly. A backup request has the description and
  // compression between them, so the two cannot share one reading order.
  const std::vector<std::string> Tables = UnpackNames(UnpackCount(0));
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  const bool Log = UnpackValue<std::uint8_t>() != 0;
  CheckRestore(UserName(), Database);
  const std::string Path = ConfineBackupFile(Database, FileName);
  // The order is the same as in DoBackup: first the clearing object, then the callbacks, then the
  // work.
  TBackupCallbacks Callbacks(Database);
  SetBackupCallbacks(Database, Progress, Log);
  const bool Result = Database.Restore(Path, Tables, Progress, Log);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Result ? 1 : 0);
  EndPack();
}

// --- The user's own lists, rights and password ---------------------------------------------

void TServerThread::DoModifyOwnPassword() {
  const std::string Name = UnpackText();
  const std::string Password = UnpackText();
  // The name must be the session's own. For another name the second test is not reached, so no
  // password is changed, and the change itself uses the session's name. Both failures give the
  // same error.
  if (!SameConfigName(Name, UserName()) ||
      !Services().Configuration.ModifyUserPassword(UserName(), Password))
    RaiseEngineError(VORLEX_REMOTENOUSER, {.UserName = Name});
  ReplyEmpty(0);
}

void TServerThread::DoGetDatabaseNames() {
  std::vector<std::string> Names;
  // The list is asked for under the session's user name; the request has no item that could name
  // another user. DoGetProcedureNames does the same.
  Services().Configuration.GetDatabaseList(UserName(), true, Names);
  SetResultCode(0);
  BeginPack();
  PackNames(Names);
  EndPack();
}

void TServerThread::DoGetProcedureNames() {
  std::vector<std::string> Names;
  Services().Configuration.GetProcedureList(UserName(), true, Names);
  SetResultCode(0);
  BeginPack();
  PackNames(Names);
  EndPack();
}

void TServerThread::DoGetDatabaseUser() {
  const std::string Database = UnpackText();
  const std::string Name = UnpackText();
  TConfiguration& Configuration = Services().Configuration;
  // Comes before the database is looked up, so a question about another user gets the same answer
  // whether or not that database exists.
  if (!SameConfigName(Name, UserName()))
    RaiseEngineError(VORLEX_REMOTENODBUSER, {.UserName = Name, .DatabaseName = Database});
  std::string Description, Path;
  // Called to learn whether the database exists. The description and path it fills in are not sent
  // to the client.
  if (!Configuration.GetDatabase(Database, Description, Path))
    RaiseEngineError(VORLEX_REMOTENODB, {.DatabaseName = Database});
  std::uint32_t Rights = 0;
  // The database is known at this point, so a failure means that this user has no entry in it and
  // gets an error of its own.
  if (!Configuration.GetDatabaseUser(Database, UserName(), Rights))
    RaiseEngineError(VORLEX_REMOTENODBUSER, {.UserName = Name, .DatabaseName = Database});
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Rights);
  EndPack();
}

}  // namespace vorlex
