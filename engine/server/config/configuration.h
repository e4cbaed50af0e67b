// The database server's configuration store: its users, its databases with
// the user patterns authorized on each, its procedures likewise, its
// scheduled events and its settings, kept in one enciphered file.
//
// Every operation holds the configuration's one re-entrant lock for its whole
// run, its file write included, so any thread may call any operation. An
// operation that changes something marks the configuration modified and
// writes the whole file before it answers true; a name that is missing (or,
// for an addition, present) makes it answer false and change nothing. A
// change that could not be kept is never answered as made: it raises the
// write error (9218) naming the file and why, before anything changes when
// the save is known to be impossible (the folder takes no file, another
// server holds the file, the file changed since this server read or saved
// it), after the change when the write itself fails (the change then holds
// in memory and goes with the next save that succeeds). Names
// compare ignoring letter case; user names and addresses match patterns in
// which "*" stands for any run of characters. Rights are masks with bit n
// for TDatabaseRight n (databases) or TProcedureRight n (procedures).
//
// The file: the version (64-bit, 42500 when written) and then the body,
// compressed at level 9 and enciphered with Blowfish under the MD5 digest of
// the configuration password. Before each write the file in place is copied
// to its ".scb" name; both are written whole under a name of their own and
// put in place in one step (config_file_store.h). A file that cannot be read
// (missing access, a wrong password, damage of any kind, a version before
// 40000) is reported and the default configuration is used in its place; it
// is never written over: the first save sets it and its previous copy aside
// under names of their own (".unreadable"), which the log gives.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/server/config/config_database.h"
#include "engine/server/config/config_event.h"
#include "engine/server/config/config_file_store.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/config_options.h"
#include "engine/server/config/config_procedure.h"
#include "engine/server/config/config_server_settings.h"
#include "engine/server/config/config_user.h"

namespace vorlex {

class TConfigBuffer;

class TConfiguration {
 public:
  // Empty, with the default settings and the default configuration password;
  // give it its password (SetPassword) and read it (ReadFromFile).
  explicit TConfiguration(TConfigurationOptions Options);
  ~TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // --- Checks of the connection threads ---
  // Some authorized pattern matches Address and no blocked one does.
  bool CheckIPAddress(const std::string& Address);
  // The user exists and Password equals its password byte for byte.
  bool LoginUser(const std::string& UserName, const std::string& Password);
  // One more connection of the user, when its limit allows.
  bool CheckUserMaxConnections(const std::string& UserName);
  // One connection of the user fewer (never below 0).
  void DisconnectUser(const std::string& UserName);
  // The user's connections now; none for an unknown user.
  std::optional<std::uint16_t> ConnectionCount(const std::string& UserName);
  bool CheckForAdministrator(const std::string& UserName);
  // Every database right.
  static std::uint32_t GetAdminRights();
  // All rights for an administrator, else the database's Authorize (none
  // for an unknown database).
  std::uint32_t GetDatabaseRights(const std::string& UserName, const std::string& DatabaseName);
  // The database's directory as an absolute path, when the user may read it.
  bool CheckForDatabase(const std::string& UserName, const std::string& DatabaseName,
                        std::string& Path);
  bool CheckForProcedure(const std::string& UserName, const std::string& ProcedureName);

  // --- Lists: each appends names in sorted order ---
  void GetUserList(std::vector<std::string>& List);
  void GetAllDatabaseList(std::vector<std::string>& List);
  void GetAllProcedureList(std::vector<std::string>& List);
  void GetEventList(std::vector<std::string>& List);
  // With CheckRights only the databases (procedures) the user may read
  // (execute).
  void GetDatabaseList(const std::string& UserName, bool CheckRights,
                       std::vector<std::string>& List);
  void GetProcedureList(const std::string& UserName, bool CheckRights,
                        std::vector<std::string>& List);
  bool GetDatabaseUserList(const std::string& DatabaseName, std::vector<std::string>& List);
  bool GetProcedureUserList(const std::string& ProcedureName, std::vector<std::string>& List);

  // --- Users ---
  bool AddUser(const std::string& Name, const TConfigUserSettings& Settings);
  bool ModifyUser(const std::string& Name, const TConfigUserSettings& Settings);
  bool ModifyUserPassword(const std::string& Name, const std::string& Password);
  bool DeleteUser(const std::string& Name);
  bool GetUser(const std::string& Name, TConfigUserSettings& Settings);

  // --- Databases ---
  // A non-empty Path ("\" taken for "/") is made absolute and created with
  // its missing parents; when something of another kind is in the way (a
  // file, a step of the path that is a file) or the folder cannot be made,
  // DirectoryProblem says why, naming the path, and nothing changes.
  bool AddDatabase(const std::string& Name, const std::string& Description, const std::string& Path,
                   std::string& DirectoryProblem);
  bool ModifyDatabase(const std::string& Name, const std::string& Description,
                      const std::string& Path, std::string& DirectoryProblem);
  bool DeleteDatabase(const std::string& Name);
  // The path as stored, not made absolute.
  bool GetDatabase(const std::string& Name, std::string& Description, std::string& Path);
  bool AddDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                       std::uint32_t Rights);
  bool ModifyDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                          std::uint32_t Rights);
  bool DeleteDatabaseUser(const std::string& DatabaseName, const std::string& Pattern);
  bool GetDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                       std::uint32_t& Rights);

  // --- Procedures ---
  bool AddProcedure(const std::string& Name, const std::string& Description);
  bool ModifyProcedure(const std::string& Name, const std::string& Description);
  bool DeleteProcedure(const std::string& Name);
  bool GetProcedure(const std::string& Name, std::string& Description);
  bool AddProcedureUser(const std::string& ProcedureName, const std::string& Pattern,
                        std::uint32_t Rights);
  bool ModifyProcedureUser(const std::string& ProcedureName, const std::string& Pattern,
                           std::uint32_t Rights);
  bool DeleteProcedureUser(const std::string& ProcedureName, const std::string& Pattern);
  bool GetProcedureUser(const std::string& ProcedureName, const std::string& Pattern,
                        std::uint32_t& Rights);

  // --- Scheduled events ---
  // A new event has never run.
  bool AddEvent(const std::string& Name, const TConfigEventSettings& Settings);
  // Keeps the last run.
  bool ModifyEvent(const std::string& Name, const TConfigEventSettings& Settings);
  bool DeleteEvent(const std::string& Name);
  bool GetEvent(const std::string& Name, TConfigEventSettings& Settings, double& LastRun,
                bool& InProgress);
  // Marks a run begun (noting its run time from the clock's local time) or
  // ended; in memory only, the file is not written.
  bool ModifyEventInProgress(const std::string& Name, bool InProgress);
  // The run noted as begun becomes the last run.
  bool ModifyEventLastRun(const std::string& Name);

  // --- Settings ---
  TConfigServerSettings GetServer();
  void ModifyServer(const TConfigServerSettings& Settings);
  // Creates TempDirectory with its missing parents when it does not exist;
  // when it cannot (or something of another kind is in the way, or the
  // folder takes no entries: PrepareWritableConfigFolder), TempDirectory
  // becomes the per-user temporary directory and a warning names the path
  // and why. Not written.
  void CheckTemporaryDirectory();
  // Warns of each database whose folder is missing or no folder (a file,
  // below a file), naming the database and the path. Nothing changes.
  void CheckDatabaseFolders();

  // --- The file ---
  // Keys the file with the password's MD5 digest. A password equal to the
  // current one byte for byte changes nothing.
  void SetPassword(const std::string& Password);
  // Fills the configuration from its file, or with the default
  // configuration when there is none or it cannot be read (reported); then
  // not modified.
  void ReadFromFile();
  // Writes the file when the configuration is modified; a save that cannot
  // be made is logged, naming the path and why, and the change stays in
  // memory. The first save that succeeds after one that failed (or after a
  // start that CheckSaving warned of) is logged as well.
  void WriteToFile();
  // Warns, naming the path and why, when the configuration cannot be saved
  // now: its changes will not be kept until it can (RetrySaving). Called at
  // the server's start.
  void CheckSaving();
  // After a save that failed, or a start CheckSaving warned of: when a save
  // can be made now, makes it (or, with nothing changed, says that changes
  // are kept again); a new reason why it cannot is logged once. Called
  // from a timer, so that the lock is taken as soon as saving is possible.
  void RetrySaving();
  // Looks whether the lock of the file is still this server's
  // (TConfigFileLock::Watch) and logs what it found: a lock file removed or
  // replaced is taken back, or, when another server has taken it, this
  // server saves no more (LockLost). Called every second from a timer.
  void WatchLock();
  // Another server took the file's lock: this server should stop.
  bool LockLost();
  // Adds "*" to the authorized addresses, the default settings, and the
  // initial administrator unless a user of that name exists.
  void SetDefault();
  bool Modified();
  // The version of the file read; 42500 until one is read.
  std::int64_t FileVersion();
  // Whether the file is keyed with the built-in configuration password, and
  // whether some user's password is the built-in administrator password:
  // for the server's warning at its start.
  bool UsesDefaultConfigPassword();
  bool UsesDefaultUserPassword();

 private:
  // Before a change is made: raises the write error (9218) naming the file
  // and why, so that nothing changes, when the change could not be kept
  // (SaveProblem).
  void BeginChange();
  // Marks the change and writes the file; answers true. A write that fails
  // now is logged and raises the write error: the change holds in memory
  // and is saved with the next save that succeeds.
  bool Changed();
  [[noreturn]] void RaiseNotKept(const std::string& Why) const;
  std::string LockLostText() const;
  void NoteLockWatch(TConfigFileLock::TWatch Found);
  // Renames the file that could not be read, and its previous copy, to
  // names of their own beside them (".unreadable", numbered when taken),
  // saying so; why not, else empty.
  std::string SetAsideUnreadable();
  // Why no save can be made now, naming the path; empty when one can. Takes
  // the lock (FOptions.Lock) when it is not held yet, and lets it go again
  // when the file changed since it was read.
  std::string SaveProblem();
  // Writes the file: why it could not, else empty.
  std::string Save();
  void SaveFailed(const std::string& Problem);
  void Saved();
  void Log(TLogCategory Category, const std::string& Message);
  // Builds the plain body of the current form.
  void WriteBody(TConfigBuffer& Buffer) const;
  // Parses a plain body of Version into the lists and settings.
  void ReadBody(TConfigBuffer& Buffer, std::int64_t Version);
  // The file's version and the enciphered body; raises on any failure.
  void ReadFileContents(std::int64_t& Version, std::vector<char>& Body);
  void FreeCipher();
  bool UserMayRead(const std::string& UserName, const TConfigDatabase& Database) const;
  bool UserMayExecute(const std::string& UserName, const TConfigProcedure& Procedure) const;
  bool IsAdministrator(const std::string& UserName) const;

  TConfigurationOptions FOptions;
  std::recursive_mutex FLock;
  // The configuration password, and the cipher context keyed with its digest.
  std::string FPassword;
  void* FCipher = nullptr;
  int FCipherSize = 0;
  std::int64_t FFileVersion;
  bool FModified = false;
  // The last save failed (or the start found that none could be made): the
  // next one that succeeds is said.
  bool FSaveFailing = false;
  // Why, as last logged.
  std::string FLastSaveProblem;
  // The file's digest as this server last read or saved it
  // (FileContentDigest; empty: there was none).
  std::string FKnownDigest;
  // The file at the start could not be read: it is set aside at the first
  // save.
  bool FUnreadable = false;
  // Said once each: the lock's name leads to nothing lockable, another
  // server took the lock.
  bool FLockAstray = false;
  bool FLockLostSaid = false;
  // Another server changed the file since it was read: never saved again.
  bool FSuperseded = false;
  TConfigServerSettings FSettings;
  TConfigNameList<TConfigUser> FUsers;
  TConfigNameList<TConfigDatabase> FDatabases;
  TConfigNameList<TConfigProcedure> FProcedures;
  TConfigNameList<TConfigEvent> FEvents;
};

}  // namespace vorlex
