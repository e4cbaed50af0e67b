// The operations of the configuration store; its file is configuration_file.cpp.
#include "engine/server/config/configuration.h"

#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/strings/pattern_match.h"
#include "engine/foundation/strings/rights.h"
#include "engine/server/config/config_paths.h"
#include "engine/server/config/config_versions.h"
#include "engine/sql/model/sql_enums.h"

namespace vorlex {

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// What the folders the configuration names are called in the reasons
// given for them.
constexpr char DatabaseFolderText[] = "the database folder";
constexpr char TemporaryFolderText[] = "the temporary folder";

// An empty pattern list matches nothing. CheckIPAddress relies on this both ways: with no
// authorized patterns nobody enters, with no blocked ones nobody is turned away.
bool MatchesAny(const std::string& Text, const std::vector<std::string>& Patterns) {
  for (const std::string& Pattern : Patterns) {
    if (MatchString(Text, Pattern, false, {}, false)) return true;
  }
  return false;
}

// Makes a database's folder exist: why a non-empty path cannot be one,
// else empty.
std::string PrepareDatabaseFolder(const std::string& Path) {
  // An empty path passes without touching the disk, so a database can be stored before it has a
  // folder; CheckDatabaseFolders skips such entries.
  return Path.empty() ? std::string() : PrepareConfigFolder(DatabaseFolderText, Path);
}

// Serves all four name lists, since each yields pairs with the name first. Names already in List
// stay there; a caller that wants a fresh list passes an empty one.
template <typename TEntry>
void AppendNames(const TConfigNameList<TEntry>& Entries, std::vector<std::string>& List) {
  for (const auto& Item : Entries) List.push_back(Item.first);
}

}  // namespace

TConfiguration::TConfiguration(TConfigurationOptions Options)
    : FOptions(std::move(Options)), FFileVersion(ConfigFileVersion) {
  // The settings structure leaves this directory empty, so the system's one is filled in here and
  // sessions have a place before any file is read.
  FSettings.TempDirectory = OSGetTempDirectory();
  // Keys the cipher at once, so that the object can read and write its file even if the caller
  // never gives a password of its own.
  SetPassword(DefaultServerConfigPassword);
}

TConfiguration::~TConfiguration() {
  // Waits for an operation still running in another thread before the cipher goes. New calls must
  // have stopped by then, because the lock itself is destroyed with the object.
  TGuard Guard(FLock);
  FreeCipher();
}

// Without a log function in the options, messages are dropped. The folder checks below call this
// with FLock held, so the log function runs inside the lock and should not wait for another thread
// that needs the configuration.
void TConfiguration::Log(TLogCategory Category, const std::string& Message) {
  if (FOptions.Log) FOptions.Log(Category, leConfiguration, Message);
}

// Takes no lock itself: the caller must hold FLock, as the user could otherwise be deleted between
// the lookup and the read. An unknown name is no administrator.
bool TConfiguration::IsAdministrator(const std::string& UserName) const {
  const TConfigUser* User = FUsers.Find(UserName);
  return User != nullptr && User->Settings().Administrator;
}

// An administrator passes without any entry on the database. For everyone else Authorize gives the
// rights mask and only its drRead bit counts here, so a user holding other rights but not that one
// is refused. The caller holds FLock.
bool TConfiguration::UserMayRead(const std::string& UserName,
                                 const TConfigDatabase& Database) const {
  return IsAdministrator(UserName) || IsRightSet(Database.Authorize(UserName), drRead);
}

// The counterpart of UserMayRead for procedures, deciding by the prExecute bit; the caller holds
// FLock here too.
bool TConfiguration::UserMayExecute(const std::string& UserName,
                                    const TConfigProcedure& Procedure) const {
  return IsAdministrator(UserName) || IsRightSet(Procedure.Authorize(UserName), prExecute);
}

// --- Checks --------------------------------------------------------------------

bool TConfiguration::CheckIPAddress(const std::string& Address) {
  TGuard Guard(FLock);
  // Blocking wins over authorizing, whatever the order of the patterns. With "*" authorized and
  // one pattern blocked, every address enters except those the blocked pattern matches.
  return MatchesAny(Address, FSettings.AuthorizedAddresses) &&
         !MatchesAny(Address, FSettings.BlockedAddresses);
}

bool TConfiguration::LoginUser(const std::string& UserName, const std::string& Password) {
  TGuard Guard(FLock);
  const TConfigUser* User = FUsers.Find(UserName);
  if (User == nullptr) return false;
  // Every byte is looked at whatever differs, so the time taken tells
  // nothing about how much of a guess was right.
  const std::string& Stored = User->Settings().Password;
  // A difference in length is recorded first, and the loop can only add bits, never clear them.
  // Without this, "ab" would pass for the stored "abc", since the loop compares just the bytes
  // offered.
  unsigned char Difference = Stored.size() == Password.size() ? 0 : 1;
  // The index wraps at the stored length plus one, so it stays in bounds for a longer guess and
  // for an empty stored password. With "abc" stored, index 3 reads the string's closing null and
  // index 4 starts again at "a".
  for (std::size_t I = 0; I < Password.size(); ++I)
    Difference |= static_cast<unsigned char>(Password[I] ^ Stored[I % (Stored.size() + 1)]);
  return Difference == 0;
}

// The limit is tested and the connection counted under one lock, so two threads cannot both take
// the last place. Each true answer needs one DisconnectUser later; a false one, for an unknown
// user or a full limit, counted nothing and needs none.
bool TConfiguration::CheckUserMaxConnections(const std::string& UserName) {
  TGuard Guard(FLock);
  TConfigUser* User = FUsers.Find(UserName);
  return User != nullptr && User->AddConnection();
}

void TConfiguration::DisconnectUser(const std::string& UserName) {
  TGuard Guard(FLock);
  // A user deleted while connected is no longer found, and its count went with it, so there is
  // nothing to do.
  if (TConfigUser* User = FUsers.Find(UserName)) User->RemoveConnection();
}

std::optional<std::uint16_t> TConfiguration::ConnectionCount(const std::string& UserName) {
  TGuard Guard(FLock);
  const TConfigUser* User = FUsers.Find(UserName);
  // Keeps an unknown user apart from a known one with 0 connections.
  if (User == nullptr) return std::nullopt;
  return User->ConnectionCount();
}

bool TConfiguration::CheckForAdministrator(const std::string& UserName) {
  TGuard Guard(FLock);
  return IsAdministrator(UserName);
}

std::uint32_t TConfiguration::GetAdminRights() {
  // Sets one bit for each right: with three rights, 1 shifted by 3 is 8, less 1 is 7, which is
  // bits 0 to 2. The count must stay below 32 for the shift to be defined.
  return (std::uint32_t{1} << DatabaseRightCount) - 1;
}

std::uint32_t TConfiguration::GetDatabaseRights(const std::string& UserName,
                                                const std::string& DatabaseName) {
  TGuard Guard(FLock);
  // Tested before the database is looked up, so an administrator gets the full mask even for a
  // name that does not exist.
  if (IsAdministrator(UserName)) return GetAdminRights();
  const TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  return Database == nullptr ? 0 : Database->Authorize(UserName);
}

bool TConfiguration::CheckForDatabase(const std::string& UserName, const std::string& DatabaseName,
                                      std::string& Path) {
  TGuard Guard(FLock);
  const TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  // A missing database and one the user may not read give the same answer, and Path is left as it
  // was in both cases.
  if (Database == nullptr || !UserMayRead(UserName, *Database)) return false;
  // The path is expanded at each use because the stored one may be relative; GetDatabase hands out
  // the stored form instead.
  Path = ExpandConfigPath(Database->Path());
  return true;
}

bool TConfiguration::CheckForProcedure(const std::string& UserName,
                                       const std::string& ProcedureName) {
  TGuard Guard(FLock);
  const TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  // As with databases, an unknown procedure and a forbidden one cannot be told apart by the
  // answer.
  return Procedure != nullptr && UserMayExecute(UserName, *Procedure);
}

// --- Lists ---------------------------------------------------------------------

void TConfiguration::GetUserList(std::vector<std::string>& List) {
  TGuard Guard(FLock);
  AppendNames(FUsers, List);
}

void TConfiguration::GetAllDatabaseList(std::vector<std::string>& List) {
  TGuard Guard(FLock);
  AppendNames(FDatabases, List);
}

void TConfiguration::GetAllProcedureList(std::vector<std::string>& List) {
  TGuard Guard(FLock);
  AppendNames(FProcedures, List);
}

void TConfiguration::GetEventList(std::vector<std::string>& List) {
  TGuard Guard(FLock);
  AppendNames(FEvents, List);
}

void TConfiguration::GetDatabaseList(const std::string& UserName, bool CheckRights,
                                     std::vector<std::string>& List) {
  TGuard Guard(FLock);
  for (const auto& [Name, Database] : FDatabases) {
    // With CheckRights off, UserName is not looked at and every name is listed.
    if (!CheckRights || UserMayRead(UserName, *Database)) List.push_back(Name);
  }
}

void TConfiguration::GetProcedureList(const std::string& UserName, bool CheckRights,
                                      std::vector<std::string>& List) {
  TGuard Guard(FLock);
  for (const auto& [Name, Procedure] : FProcedures) {
    // The same filter as for databases, but by the right to execute.
    if (!CheckRights || UserMayExecute(UserName, *Procedure)) List.push_back(Name);
  }
}

bool TConfiguration::GetDatabaseUserList(const std::string& DatabaseName,
                                         std::vector<std::string>& List) {
  TGuard Guard(FLock);
  const TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  if (Database == nullptr) return false;
  // These are the patterns as entered, not the users they match. A known database without patterns
  // still answers true, so the answer tells only whether the database exists.
  Database->AuthorizedUsers().AppendPatterns(List);
  return true;
}

bool TConfiguration::GetProcedureUserList(const std::string& ProcedureName,
                                          std::vector<std::string>& List) {
  TGuard Guard(FLock);
  const TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  if (Procedure == nullptr) return false;
  Procedure->AuthorizedUsers().AppendPatterns(List);
  return true;
}

// --- Users ---------------------------------------------------------------------

bool TConfiguration::AddUser(const std::string& Name, const TConfigUserSettings& Settings) {
  // The changing operations share this order: test the name, BeginChange, change, Changed.
  // BeginChange can raise, so it must come before anything in memory is touched; Changed answers
  // true or raises, so false can only come from the tests before it.
  TGuard Guard(FLock);
  if (FUsers.Find(Name) != nullptr) return false;
  BeginChange();
  // A user made here has no reserved text; only a record read from a file brings one.
  FUsers.Add(Name, std::make_unique<TConfigUser>(std::string(), Settings));
  return Changed();
}

bool TConfiguration::ModifyUser(const std::string& Name, const TConfigUserSettings& Settings) {
  TGuard Guard(FLock);
  TConfigUser* User = FUsers.Find(Name);
  if (User == nullptr) return false;
  BeginChange();
  // Replaces the password and the limit too, but keeps the reserved text and the live connection
  // count, which lie outside the settings. Lowering the limit disconnects nobody: with 8 connected
  // and a new limit of 5, new ones are refused until the count is down to 4.
  User->SetSettings(Settings);
  return Changed();
}

bool TConfiguration::ModifyUserPassword(const std::string& Name, const std::string& Password) {
  TGuard Guard(FLock);
  TConfigUser* User = FUsers.Find(Name);
  if (User == nullptr) return false;
  BeginChange();
  // Leaves the other settings alone, so the caller need not read them first as it would for
  // ModifyUser.
  User->SetPassword(Password);
  return Changed();
}

bool TConfiguration::DeleteUser(const std::string& Name) {
  TGuard Guard(FLock);
  if (FUsers.Find(Name) == nullptr) return false;
  BeginChange();
  // Only the user list changes. Patterns on databases and procedures that match this name stay,
  // and would apply again to a new user of the same name.
  FUsers.Remove(Name);
  return Changed();
}

bool TConfiguration::GetUser(const std::string& Name, TConfigUserSettings& Settings) {
  TGuard Guard(FLock);
  const TConfigUser* User = FUsers.Find(Name);
  if (User == nullptr) return false;
  // A copy made under the lock, so later changes to the user do not show in it.
  Settings = User->Settings();
  return true;
}

// --- Databases -----------------------------------------------------------------

bool TConfiguration::AddDatabase(const std::string& Name, const std::string& Description,
                                 const std::string& Path, std::string& DirectoryProblem) {
  TGuard Guard(FLock);
  // Cleared first so that the caller can tell two refusals apart: false with an empty text means
  // the name is taken, false with a text means the folder could not be had.
  DirectoryProblem.clear();
  if (FDatabases.Find(Name) != nullptr) return false;
  // Before the folder is made, so that a change refused makes nothing.
  BeginChange();
  DirectoryProblem = PrepareDatabaseFolder(Path);
  if (!DirectoryProblem.empty()) return false;
  // Only the slashes are converted before storing; a relative path stays relative and is expanded
  // when it is used.
  FDatabases.Add(Name, std::make_unique<TConfigDatabase>(Description, ConvertSlashes(Path)));
  return Changed();
}

bool TConfiguration::ModifyDatabase(const std::string& Name, const std::string& Description,
                                    const std::string& Path, std::string& DirectoryProblem) {
  TGuard Guard(FLock);
  DirectoryProblem.clear();
  TConfigDatabase* Database = FDatabases.Find(Name);
  if (Database == nullptr) return false;
  // Before the folder is made, so that a change refused makes nothing.
  BeginChange();
  DirectoryProblem = PrepareDatabaseFolder(Path);
  // Leaves before either field is set, so a bad folder never ends up with a new description beside
  // the old path.
  if (!DirectoryProblem.empty()) return false;
  Database->SetDescription(Description);
  // Only the entry is pointed at the new folder; the old path is not consulted, so existing
  // database files are not moved.
  Database->SetPath(ConvertSlashes(Path));
  return Changed();
}

bool TConfiguration::DeleteDatabase(const std::string& Name) {
  TGuard Guard(FLock);
  if (FDatabases.Find(Name) == nullptr) return false;
  BeginChange();
  // Removes the entry together with its user patterns; no step here touches the folder on disk.
  FDatabases.Remove(Name);
  return Changed();
}

bool TConfiguration::GetDatabase(const std::string& Name, std::string& Description,
                                 std::string& Path) {
  TGuard Guard(FLock);
  const TConfigDatabase* Database = FDatabases.Find(Name);
  if (Database == nullptr) return false;
  Description = Database->Description();
  Path = Database->Path();
  return true;
}

bool TConfiguration::AddDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                                     std::uint32_t Rights) {
  TGuard Guard(FLock);
  TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  std::uint32_t Held = 0;
  // Held only gives Get somewhere to put the rights; its answer is what counts. Adding a pattern
  // already present is refused, and the rights it has stay as they are.
  if (Database == nullptr || Database->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  Database->AuthorizedUsers().Add(Pattern, Rights);
  return Changed();
}

bool TConfiguration::ModifyDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                                        std::uint32_t Rights) {
  TGuard Guard(FLock);
  TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  std::uint32_t Held = 0;
  // The opposite test to AddDatabaseUser: the pattern must already be there, so a mistyped one is
  // refused and not added.
  if (Database == nullptr || !Database->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  Database->AuthorizedUsers().Modify(Pattern, Rights);
  return Changed();
}

bool TConfiguration::DeleteDatabaseUser(const std::string& DatabaseName,
                                        const std::string& Pattern) {
  TGuard Guard(FLock);
  TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  std::uint32_t Held = 0;
  if (Database == nullptr || !Database->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  // Withdraws this one entry; a user may still have rights through another pattern that matches,
  // or as an administrator.
  Database->AuthorizedUsers().Remove(Pattern);
  return Changed();
}

bool TConfiguration::GetDatabaseUser(const std::string& DatabaseName, const std::string& Pattern,
                                     std::uint32_t& Rights) {
  TGuard Guard(FLock);
  const TConfigDatabase* Database = FDatabases.Find(DatabaseName);
  // Gives the rights entered under one pattern. What a user may really do, administrators
  // included, comes from GetDatabaseRights.
  return Database != nullptr && Database->AuthorizedUsers().Get(Pattern, Rights);
}

// --- Procedures ----------------------------------------------------------------

bool TConfiguration::AddProcedure(const std::string& Name, const std::string& Description) {
  TGuard Guard(FLock);
  if (FProcedures.Find(Name) != nullptr) return false;
  BeginChange();
  FProcedures.Add(Name, std::make_unique<TConfigProcedure>(Description));
  return Changed();
}

bool TConfiguration::ModifyProcedure(const std::string& Name, const std::string& Description) {
  TGuard Guard(FLock);
  TConfigProcedure* Procedure = FProcedures.Find(Name);
  if (Procedure == nullptr) return false;
  BeginChange();
  // The user patterns are kept, so a new description does not alter who may execute the procedure.
  Procedure->SetDescription(Description);
  return Changed();
}

bool TConfiguration::DeleteProcedure(const std::string& Name) {
  TGuard Guard(FLock);
  if (FProcedures.Find(Name) == nullptr) return false;
  BeginChange();
  FProcedures.Remove(Name);
  return Changed();
}

bool TConfiguration::GetProcedure(const std::string& Name, std::string& Description) {
  TGuard Guard(FLock);
  const TConfigProcedure* Procedure = FProcedures.Find(Name);
  if (Procedure == nullptr) return false;
  Description = Procedure->Description();
  return true;
}

bool TConfiguration::AddProcedureUser(const std::string& ProcedureName, const std::string& Pattern,
                                      std::uint32_t Rights) {
  TGuard Guard(FLock);
  TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  std::uint32_t Held = 0;
  // Procedure patterns follow the same rules as database ones, but bit n of Rights here means
  // TProcedureRight n, so masks must not be carried from one kind to the other.
  if (Procedure == nullptr || Procedure->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  Procedure->AuthorizedUsers().Add(Pattern, Rights);
  return Changed();
}

bool TConfiguration::ModifyProcedureUser(const std::string& ProcedureName,
                                         const std::string& Pattern, std::uint32_t Rights) {
  TGuard Guard(FLock);
  TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  std::uint32_t Held = 0;
  // An unknown procedure and an unknown pattern both answer false, before BeginChange has looked
  // at the file.
  if (Procedure == nullptr || !Procedure->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  Procedure->AuthorizedUsers().Modify(Pattern, Rights);
  return Changed();
}

bool TConfiguration::DeleteProcedureUser(const std::string& ProcedureName,
                                         const std::string& Pattern) {
  TGuard Guard(FLock);
  TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  std::uint32_t Held = 0;
  if (Procedure == nullptr || !Procedure->AuthorizedUsers().Get(Pattern, Held)) return false;
  BeginChange();
  Procedure->AuthorizedUsers().Remove(Pattern);
  return Changed();
}

bool TConfiguration::GetProcedureUser(const std::string& ProcedureName, const std::string& Pattern,
                                      std::uint32_t& Rights) {
  TGuard Guard(FLock);
  const TConfigProcedure* Procedure = FProcedures.Find(ProcedureName);
  return Procedure != nullptr && Procedure->AuthorizedUsers().Get(Pattern, Rights);
}

// --- Events --------------------------------------------------------------------

bool TConfiguration::AddEvent(const std::string& Name, const TConfigEventSettings& Settings) {
  TGuard Guard(FLock);
  if (FEvents.Find(Name) != nullptr) return false;
  BeginChange();
  FEvents.Add(Name, std::make_unique<TConfigEvent>(Settings));
  return Changed();
}

bool TConfiguration::ModifyEvent(const std::string& Name, const TConfigEventSettings& Settings) {
  TGuard Guard(FLock);
  TConfigEvent* Event = FEvents.Find(Name);
  if (Event == nullptr) return false;
  BeginChange();
  // Replaces the schedule's settings alone; the run state is set only through the two operations
  // for runs below.
  Event->SetSettings(Settings);
  return Changed();
}

bool TConfiguration::DeleteEvent(const std::string& Name) {
  TGuard Guard(FLock);
  if (FEvents.Find(Name) == nullptr) return false;
  BeginChange();
  FEvents.Remove(Name);
  return Changed();
}

bool TConfiguration::GetEvent(const std::string& Name, TConfigEventSettings& Settings,
                              double& LastRun, bool& InProgress) {
  TGuard Guard(FLock);
  const TConfigEvent* Event = FEvents.Find(Name);
  if (Event == nullptr) return false;
  // Settings and run state are taken under one lock, so they belong to the same moment; on false
  // none of the three is written.
  Settings = Event->Settings();
  LastRun = Event->LastRun();
  InProgress = Event->InProgress();
  return true;
}

bool TConfiguration::ModifyEventInProgress(const std::string& Name, bool InProgress) {
  TGuard Guard(FLock);
  TConfigEvent* Event = FEvents.Find(Name);
  if (Event == nullptr) return false;
  // There is no BeginChange or Changed around this, so a run can be marked even while the file
  // cannot be saved.
  Event->SetInProgress(InProgress, OSLocalDateTime());
  return true;
}

bool TConfiguration::ModifyEventLastRun(const std::string& Name) {
  TGuard Guard(FLock);
  TConfigEvent* Event = FEvents.Find(Name);
  if (Event == nullptr) return false;
  // Relies on ModifyEventInProgress having marked the run begun earlier, because the time noted
  // then is the one that becomes the last run.
  Event->CompleteRun();
  // The scheduler's own note: a save that fails is logged and retried, and
  // the run is not undone.
  FModified = true;
  // Does nothing unless FModified is set, which is why the flag comes first. Unlike Changed it
  // does not raise on a failed save, so the true below means that the run was noted, not that it
  // reached the disk.
  WriteToFile();
  return true;
}

// --- Settings ------------------------------------------------------------------

TConfigServerSettings TConfiguration::GetServer() {
  TGuard Guard(FLock);
  return FSettings;
}

void TConfiguration::ModifyServer(const TConfigServerSettings& Settings) {
  TGuard Guard(FLock);
  BeginChange();
  // Every field is replaced, the address lists included, so a caller changing one setting should
  // start from GetServer. The temporary directory is taken unchecked; CheckTemporaryDirectory does
  // that.
  FSettings = Settings;
  // The answer can be ignored: it is true, or the call raises.
  Changed();
}

void TConfiguration::CheckTemporaryDirectory() {
  TGuard Guard(FLock);
  // None named: the system's, without a word.
  if (FSettings.TempDirectory.empty()) {
    // FModified is left alone here and in the fallback below, so neither causes a save by itself.
    FSettings.TempDirectory = OSGetTempDirectory();
    return;
  }
  // The reason is worded before TempDirectory is replaced, so the warning names the refused folder
  // first and its substitute last.
  const std::string Problem =
      PrepareWritableConfigFolder(TemporaryFolderText, FSettings.TempDirectory);
  if (Problem.empty()) return;
  FSettings.TempDirectory = OSGetTempDirectory();
  Log(lcWarning, Problem + "; the sessions use " + FSettings.TempDirectory + " instead");
}

void TConfiguration::CheckDatabaseFolders() {
  TGuard Guard(FLock);
  for (const auto& [Name, Database] : FDatabases) {
    if (Database->Path().empty()) continue;
    // Checks the expanded path, the same one CheckForDatabase hands out, so the warning concerns
    // the folder that would really be used.
    const std::string Problem =
        FolderPathProblem(DatabaseFolderText, ExpandConfigPath(Database->Path()));
    // The loop goes on after a warning, so one start reports all databases with a bad folder.
    if (!Problem.empty()) Log(lcWarning, "Database " + Name + ": " + Problem);
  }
}

}  // namespace vorlex
