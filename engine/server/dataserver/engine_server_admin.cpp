// The engine object's administration of its own server: each operation
// forwards to the server's configuration or to the server, raising the
// engine's errors 11290 to 11307 where a name is missing, empty or taken;
// on an engine without a server each does nothing.
#include <algorithm>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/config_paths.h"
#include "engine/server/config/configuration.h"
#include "engine/server/dataserver/data_server.h"

namespace vorlex {

namespace {

// The floor ModifyServerConfig puts under the connect time-out. It has the type of the setting
// itself because std::max takes two arguments of one type.
constexpr std::uint16_t MinimumConnectTimeout = 60;

// A run type this engine does not know is kept as given, as the
// configuration file's reader keeps it: the scheduler never finds such an
// event due, and a later engine that knows the type still finds it.
TEventRunType RunTypeOf(std::uint8_t Value) {
  return static_cast<TEventRunType>(Value);
}

// Copies the plan field by field for AddServerEvent and ModifyServerEvent; GetServerEvent does the
// reverse. A field added to the plan must be added in both places, or it is lost on the way into
// the configuration or back out of it.
TConfigEventSettings EventSettingsOf(const TServerEventPlan& Plan) {
  TConfigEventSettings S;
  S.Description = Plan.Description;
  S.RunType = RunTypeOf(Plan.RunType);
  S.StartDate = Plan.StartDate;
  S.EndDate = Plan.EndDate;
  S.StartTime = Plan.StartTime;
  S.EndTime = Plan.EndTime;
  S.Interval = Plan.Interval;
  S.Days = Plan.Days;
  S.DayOfMonth = Plan.DayOfMonth;
  S.DayOfWeek = Plan.DayOfWeek;
  S.Months = Plan.Months;
  return S;
}

// A database change refused: 11293 with why its folder cannot be used
// (the message context, which names the path) when that is the reason,
// else Otherwise.
[[noreturn]] void RaiseDatabaseError(const std::string& DirectoryProblem, std::uint16_t Otherwise,
                                     TErrorContext Context) {
  // This function may not return, so it relies on RaiseEngineError throwing. Were that to return,
  // an empty problem would fall through to the folder error below. Context is taken by value,
  // which lets the message be filled in without touching the caller's copy.
  if (DirectoryProblem.empty()) RaiseEngineError(Otherwise, Context);
  Context.Message = DirectoryProblem;
  RaiseEngineError(VORLEX_REMOTEINVDB, Context);
}

}  // namespace

// The server of a server engine, or null.
#define VORLEX_SERVER_OR_RETURN(Value) \
  if (!FServerEngine || FServer == nullptr) return Value;

// Follows FServer without a test, so it may be used only after VORLEX_SERVER_OR_RETURN has let the
// method go on.
#define VORLEX_CONFIG (FServer->Configuration())

// --- Users -------------------------------------------------------------------------

void TDataEngine::GetServerUserNames(std::vector<std::string>& List) {
  // Cleared ahead of the guard, so that an engine without a server hands back an empty list and
  // not what the caller had in it. The other methods that fill a list of names keep the same
  // order.
  List.clear();
  // The empty argument turns the guard into a plain return; methods with a result pass the value
  // to give instead, such as 0 or false. The macro brings its own semicolon, so none follows it
  // here.
  VORLEX_SERVER_OR_RETURN()
  VORLEX_CONFIG.GetUserList(List);
}

// The results are written only once the user is found. Without a server, or when the error is
// raised, the caller's variables keep what they held, so a caller on an engine without a server
// cannot tell from them that nothing was read.
void TDataEngine::GetServerUser(const std::string& Name, std::string& Password,
                                std::string& Description, bool& Administrator,
                                std::uint16_t& MaxConnections) {
  VORLEX_SERVER_OR_RETURN()
  TConfigUserSettings S;
  // Read into a local first: the four results below are then set together or not at all.
  if (!VORLEX_CONFIG.GetUser(Name, S))
    RaiseEngineError(VORLEX_REMOTENOUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
  Password = S.Password;
  Description = S.Description;
  Administrator = S.Administrator;
  MaxConnections = S.MaxConnections;
}

// The empty name is refused before the configuration is asked, because a false from AddUser is
// reported as a name already taken and would give the wrong reason.
void TDataEngine::AddServerUser(const std::string& Name, const std::string& Password,
                                const std::string& Description, bool Administrator,
                                std::uint16_t MaxConnections) {
  VORLEX_SERVER_OR_RETURN()
  if (Name.empty())
    RaiseEngineError(VORLEX_REMOTEINVUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
  if (!VORLEX_CONFIG.AddUser(Name, {.Password = Password,
                                    .Description = Description,
                                    .Administrator = Administrator,
                                    .MaxConnections = MaxConnections}))
    RaiseEngineError(VORLEX_REMOTEDUPUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
}

// All four settings are handed over together and none can be marked as unchanged. A caller that
// means to change one reads the others with GetServerUser and passes them back.
void TDataEngine::ModifyServerUser(const std::string& Name, const std::string& Password,
                                   const std::string& Description, bool Administrator,
                                   std::uint16_t MaxConnections) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyUser(Name, {.Password = Password,
                                       .Description = Description,
                                       .Administrator = Administrator,
                                       .MaxConnections = MaxConnections}))
    RaiseEngineError(VORLEX_REMOTENOUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
}

// Changes the password alone, so the caller need not know or resend the description, the
// administrator flag or the connection limit as ModifyServerUser requires.
void TDataEngine::ModifyServerUserPassword(const std::string& Name, const std::string& Password) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyUserPassword(Name, Password))
    RaiseEngineError(VORLEX_REMOTENOUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
}

void TDataEngine::DeleteServerUser(const std::string& Name) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteUser(Name))
    RaiseEngineError(VORLEX_REMOTENOUSER, {.ServerAddress = FServer->Name(), .UserName = Name});
}

// --- Databases -----------------------------------------------------------------------

void TDataEngine::GetServerDatabaseNames(std::vector<std::string>& List) {
  List.clear();
  VORLEX_SERVER_OR_RETURN()
  VORLEX_CONFIG.GetAllDatabaseList(List);
}

// Description and Path go straight to the configuration with no local copy between, unlike the
// results of GetServerUser. A caller should use them only when no error was raised.
void TDataEngine::GetServerDatabase(const std::string& Name, std::string& Description,
                                    std::string& Path) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetDatabase(Name, Description, Path))
    RaiseEngineError(VORLEX_REMOTENODB, {.ServerAddress = FServer->Name(), .DatabaseName = Name});
}

void TDataEngine::AddServerDatabase(const std::string& Name, const std::string& Description,
                                    const std::string& Path) {
  VORLEX_SERVER_OR_RETURN()
  const TErrorContext Context{.ServerAddress = FServer->Name(), .DatabaseName = Name};
  // Besides the empty name, two names are reserved and refused as invalid, not as duplicates. They
  // are matched with SameConfigName, the configuration's own comparison of names, not with a plain
  // string comparison.
  if (Name.empty() || SameConfigName(Name, "Memory") || SameConfigName(Name, "Remote_Query"))
    RaiseEngineError(VORLEX_REMOTEINVDB, Context);
  std::string DirectoryProblem;
  // AddDatabase can fail for two reasons and returns only false. The text tells them apart: if it
  // is filled, the folder cannot be used and the invalid-database error carries it; if it is
  // empty, the name is taken.
  if (!VORLEX_CONFIG.AddDatabase(Name, Description, Path, DirectoryProblem))
    RaiseDatabaseError(DirectoryProblem, VORLEX_REMOTEDUPDB, Context);
}

void TDataEngine::ModifyServerDatabase(const std::string& Name, const std::string& Description,
                                       const std::string& Path) {
  VORLEX_SERVER_OR_RETURN()
  std::string DirectoryProblem;
  // No check for empty or reserved names is made here, as a change creates no name. A failure
  // without a folder problem is reported as a database that does not exist.
  if (!VORLEX_CONFIG.ModifyDatabase(Name, Description, Path, DirectoryProblem))
    RaiseDatabaseError(DirectoryProblem, VORLEX_REMOTENODB,
                       {.ServerAddress = FServer->Name(), .DatabaseName = Name});
}

void TDataEngine::DeleteServerDatabase(const std::string& Name) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteDatabase(Name))
    RaiseEngineError(VORLEX_REMOTENODB, {.ServerAddress = FServer->Name(), .DatabaseName = Name});
}

void TDataEngine::GetServerDatabaseUserNames(const std::string& Database,
                                             std::vector<std::string>& List) {
  // An empty list can mean a database without users or an engine without a server; an unknown
  // database raises an error instead.
  List.clear();
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetDatabaseUserList(Database, List))
    RaiseEngineError(VORLEX_REMOTENODB,
                     {.ServerAddress = FServer->Name(), .DatabaseName = Database});
}

namespace {

// The database (procedure) exists: else its "no such" error.
void RaiseMissingUser(TConfiguration& Configuration, const std::string& ServerName,
                      const std::string& Database, const std::string& Pattern, bool IsProcedure,
                      std::uint16_t UserCode) {
  // Called only after an operation on a user has failed, to find out why, since the configuration
  // answers with a bare false. The descriptions and the path are read just because the lookups
  // demand them, and are dropped.
  std::string Description, Path;
  // Database holds the procedure's name when IsProcedure is set. For example, if reading user
  // "ann" of "Stock" fails, a missing "Stock" gives the no-such-database error, while an existing
  // one leaves the blame with the user and gives UserCode.
  const bool Exists = IsProcedure ? Configuration.GetProcedure(Database, Description)
                                  : Configuration.GetDatabase(Database, Description, Path);
  if (!Exists) {
    if (IsProcedure)
      RaiseEngineError(VORLEX_REMOTENOPROC,
                       {.ServerAddress = ServerName, .ProcedureName = Database});
    RaiseEngineError(VORLEX_REMOTENODB, {.ServerAddress = ServerName, .DatabaseName = Database});
  }
  // Each raise must end the function. If this one returned, the database form below would follow
  // it for a procedure. The pattern travels in the error's UserName field, as the context gets no
  // field of its own for it.
  if (IsProcedure)
    RaiseEngineError(UserCode,
                     {.ServerAddress = ServerName, .UserName = Pattern, .ProcedureName = Database});
  RaiseEngineError(UserCode,
                   {.ServerAddress = ServerName, .UserName = Pattern, .DatabaseName = Database});
}

}  // namespace

void TDataEngine::GetServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                                        std::uint32_t& Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetDatabaseUser(Database, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Database, Pattern, false,
                     VORLEX_REMOTENODBUSER);
}

// Here the user's code is the duplicate error: once the database is known to exist, a refused
// addition is put down to a pattern already present. The get, modify and delete forms pass the
// no-such-user code instead.
void TDataEngine::AddServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                                        std::uint32_t Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.AddDatabaseUser(Database, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Database, Pattern, false,
                     VORLEX_REMOTEDUPDBUSER);
}

void TDataEngine::ModifyServerDatabaseUser(const std::string& Database, const std::string& Pattern,
                                           std::uint32_t Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyDatabaseUser(Database, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Database, Pattern, false,
                     VORLEX_REMOTENODBUSER);
}

void TDataEngine::DeleteServerDatabaseUser(const std::string& Database,
                                           const std::string& Pattern) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteDatabaseUser(Database, Pattern))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Database, Pattern, false,
                     VORLEX_REMOTENODBUSER);
}

// --- Procedures ------------------------------------------------------------------------

void TDataEngine::GetServerProcedureNames(std::vector<std::string>& List) {
  List.clear();
  VORLEX_SERVER_OR_RETURN()
  VORLEX_CONFIG.GetAllProcedureList(List);
}

void TDataEngine::GetServerProcedure(const std::string& Name, std::string& Description) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetProcedure(Name, Description))
    RaiseEngineError(VORLEX_REMOTENOPROC,
                     {.ServerAddress = FServer->Name(), .ProcedureName = Name});
}

// Procedures have no folder and no reserved names, so an empty name and a duplicate are the only
// errors raised here, and both share one context.
void TDataEngine::AddServerProcedure(const std::string& Name, const std::string& Description) {
  VORLEX_SERVER_OR_RETURN()
  const TErrorContext Context{.ServerAddress = FServer->Name(), .ProcedureName = Name};
  if (Name.empty()) RaiseEngineError(VORLEX_REMOTEINVPROC, Context);
  if (!VORLEX_CONFIG.AddProcedure(Name, Description))
    RaiseEngineError(VORLEX_REMOTEDUPPROC, Context);
}

void TDataEngine::ModifyServerProcedure(const std::string& Name, const std::string& Description) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyProcedure(Name, Description))
    RaiseEngineError(VORLEX_REMOTENOPROC,
                     {.ServerAddress = FServer->Name(), .ProcedureName = Name});
}

void TDataEngine::DeleteServerProcedure(const std::string& Name) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteProcedure(Name))
    RaiseEngineError(VORLEX_REMOTENOPROC,
                     {.ServerAddress = FServer->Name(), .ProcedureName = Name});
}

void TDataEngine::GetServerProcedureUserNames(const std::string& Procedure,
                                              std::vector<std::string>& List) {
  List.clear();
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetProcedureUserList(Procedure, List))
    RaiseEngineError(VORLEX_REMOTENOPROC,
                     {.ServerAddress = FServer->Name(), .ProcedureName = Procedure});
}

// The true passed below makes RaiseMissingUser look the name up among the procedures and put it in
// the error's ProcedureName. With false, a procedure's name would be sought among the databases.
void TDataEngine::GetServerProcedureUser(const std::string& Procedure, const std::string& Pattern,
                                         std::uint32_t& Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.GetProcedureUser(Procedure, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Procedure, Pattern, true,
                     VORLEX_REMOTENOPROCUSER);
}

void TDataEngine::AddServerProcedureUser(const std::string& Procedure, const std::string& Pattern,
                                         std::uint32_t Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.AddProcedureUser(Procedure, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Procedure, Pattern, true,
                     VORLEX_REMOTEDUPPROCUSER);
}

void TDataEngine::ModifyServerProcedureUser(const std::string& Procedure,
                                            const std::string& Pattern, std::uint32_t Rights) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyProcedureUser(Procedure, Pattern, Rights))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Procedure, Pattern, true,
                     VORLEX_REMOTENOPROCUSER);
}

void TDataEngine::DeleteServerProcedureUser(const std::string& Procedure,
                                            const std::string& Pattern) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteProcedureUser(Procedure, Pattern))
    RaiseMissingUser(VORLEX_CONFIG, FServer->Name(), Procedure, Pattern, true,
                     VORLEX_REMOTENOPROCUSER);
}

// --- Events --------------------------------------------------------------------------------

void TDataEngine::GetServerEventNames(std::vector<std::string>& List) {
  List.clear();
  VORLEX_SERVER_OR_RETURN()
  VORLEX_CONFIG.GetEventList(List);
}

// Plan is replaced only after the event is found, but LastRun is handed directly to the
// configuration. On an engine without a server both stay as the caller left them.
void TDataEngine::GetServerEvent(const std::string& Name, TServerEventPlan& Plan, double& LastRun) {
  VORLEX_SERVER_OR_RETURN()
  TConfigEventSettings S;
  // GetEvent reports this as well, but the engine's method has no parameter for it, so it ends
  // here.
  bool InProgress = false;
  if (!VORLEX_CONFIG.GetEvent(Name, S, LastRun, InProgress))
    RaiseEngineError(VORLEX_REMOTENOEVENT, {.ServerAddress = FServer->Name(), .EventName = Name});
  // The reverse of EventSettingsOf. The whole plan is assigned, so a field not named here would go
  // back to its default instead of keeping the caller's value.
  Plan = {.Description = S.Description,
          .RunType = S.RunType,
          .StartDate = S.StartDate,
          .EndDate = S.EndDate,
          .StartTime = S.StartTime,
          .EndTime = S.EndTime,
          .Interval = S.Interval,
          .Days = S.Days,
          .DayOfMonth = S.DayOfMonth,
          .DayOfWeek = S.DayOfWeek,
          .Months = S.Months};
}

void TDataEngine::AddServerEvent(const std::string& Name, const TServerEventPlan& Plan) {
  VORLEX_SERVER_OR_RETURN()
  const TErrorContext Context{.ServerAddress = FServer->Name(), .EventName = Name};
  if (Name.empty()) RaiseEngineError(VORLEX_REMOTEINVEVENT, Context);
  if (!VORLEX_CONFIG.AddEvent(Name, EventSettingsOf(Plan)))
    RaiseEngineError(VORLEX_REMOTEDUPEVENT, Context);
}

// The plan replaces the event's settings as a whole. To change a single field, read the plan with
// GetServerEvent, alter it and pass it back; the time of the last run is not part of it.
void TDataEngine::ModifyServerEvent(const std::string& Name, const TServerEventPlan& Plan) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.ModifyEvent(Name, EventSettingsOf(Plan)))
    RaiseEngineError(VORLEX_REMOTENOEVENT, {.ServerAddress = FServer->Name(), .EventName = Name});
}

void TDataEngine::DeleteServerEvent(const std::string& Name) {
  VORLEX_SERVER_OR_RETURN()
  if (!VORLEX_CONFIG.DeleteEvent(Name))
    RaiseEngineError(VORLEX_REMOTENOEVENT, {.ServerAddress = FServer->Name(), .EventName = Name});
}

// --- Settings ------------------------------------------------------------------------------

void TDataEngine::GetServerConfig(TServerConfigValues& Values) {
  // Only the two address lists are emptied for an engine without a server; the other fields keep
  // the caller's values.
  Values.AuthorizedAddresses.clear();
  Values.BlockedAddresses.clear();
  VORLEX_SERVER_OR_RETURN()
  const TConfigServerSettings S = VORLEX_CONFIG.GetServer();
  // All fields come from the one copy taken above, so they belong to a single reading of the
  // settings and not to several calls between which they could change.
  Values = {.DenyLogins = S.DenyLogins,
            .MaxConnections = S.MaxConnections,
            .ConnectTimeout = S.ConnectTimeout,
            .DeadSessionInterval = S.DeadSessionInterval,
            .DeadSessionExpiration = S.DeadSessionExpiration,
            .MaxDeadSessions = S.MaxDeadSessions,
            .TempDirectory = S.TempDirectory,
            .AuthorizedAddresses = S.AuthorizedAddresses,
            .BlockedAddresses = S.BlockedAddresses};
}

// The order matters: the folder is tested first, so a refusal leaves the stored settings as they
// were; then the settings are stored, and only then do the timer and the descriptor check read
// them back. An empty folder name skips the test.
void TDataEngine::ModifyServerConfig(const TServerConfigValues& Values) {
  VORLEX_SERVER_OR_RETURN()
  // Every session's private folder is made in the temporary folder: one
  // that is no folder, or takes no entries, would refuse every connection
  // from now on.
  if (!Values.TempDirectory.empty()) {
    const std::string Problem =
        PrepareWritableConfigFolder("the temporary folder", Values.TempDirectory);
    // The server's own error with its reason, as a session's private
    // folder that cannot be made is reported: a table's error would name
    // the table alone, without the folder.
    if (!Problem.empty())
      RaiseEngineError(VORLEX_REMOTEUNKNOWN,
                       {.ServerAddress = FServer->Name(), .Message = Problem});
  }
  // A connect time-out under the floor is raised without an error: 10 is stored as 60, while 300
  // stays 300. The other values are passed on as given, so a caller that sets one setting must
  // supply all of them.
  VORLEX_CONFIG.ModifyServer(
      {.DenyLogins = Values.DenyLogins,
       .MaxConnections = Values.MaxConnections,
       .ConnectTimeout = std::max(Values.ConnectTimeout, MinimumConnectTimeout),
       .DeadSessionInterval = Values.DeadSessionInterval,
       .DeadSessionExpiration = Values.DeadSessionExpiration,
       .MaxDeadSessions = Values.MaxDeadSessions,
       .TempDirectory = Values.TempDirectory,
       .AuthorizedAddresses = Values.AuthorizedAddresses,
       .BlockedAddresses = Values.BlockedAddresses});
  // Must follow ModifyServer, because the timer takes its interval from the configuration and not
  // from Values. An interval of 30 becomes 30000 milliseconds. Without this call the sweep would
  // go on at the old pace.
  FServer->ResetDeadSessionTimer();
  // A raised MaxConnections may need more descriptors than the process can open: 1000 sessions
  // with 50 waiting logins need 1114, counting the server's own 64. A stopped main port is passed
  // over, since its start makes the same check.
  if (FServer->MainActive()) FServer->CheckDescriptorLimit();
}

// --- Listeners and sessions ----------------------------------------------------------------

void TDataEngine::StartMainServer() {
  VORLEX_SERVER_OR_RETURN()
  FServer->StartMainServer();
}

void TDataEngine::StopMainServer() {
  VORLEX_SERVER_OR_RETURN()
  FServer->StopMainServer();
}

void TDataEngine::StartAdminServer() {
  VORLEX_SERVER_OR_RETURN()
  FServer->StartAdminServer();
}

void TDataEngine::StopAdminServer() {
  VORLEX_SERVER_OR_RETURN()
  FServer->StopAdminServer();
}

double TDataEngine::GetServerUTCDateTime() {
  VORLEX_SERVER_OR_RETURN(0)
  return FServer->GetUTCDateTime();
}

// Three kinds of answer: 0 without a server, -1 while the main port is stopped, otherwise the
// seconds since its start. A 0 can therefore also come from a port that has just started.
std::int64_t TDataEngine::GetServerUpTime() {
  VORLEX_SERVER_OR_RETURN(0)
  return FServer->GetUpTime();
}

std::int64_t TDataEngine::GetServerMemoryUsage() {
  return 0;
}

// Counts what the registry holds, whether or not the main port runs;
// GetServerConnectedSessionCount gives 0 as soon as that port is stopped.
std::int32_t TDataEngine::GetServerSessionCount() {
  VORLEX_SERVER_OR_RETURN(0)
  return FServer->GetServerSessionCount();
}

std::int32_t TDataEngine::GetServerConnectedSessionCount() {
  VORLEX_SERVER_OR_RETURN(0)
  return FServer->GetServerConnectedSessionCount();
}

// Without a server the result is false and Info is left untouched, so the caller must test the
// result before reading it.
bool TDataEngine::GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info) {
  VORLEX_SERVER_OR_RETURN(false)
  return FServer->GetServerSessionInfo(Number, Info);
}

// Unlike the operations on users and databases, this raises no error of its own when it fails:
// false covers both a missing server and a refusal by the session registry. RemoveServerSession
// answers in the same way.
bool TDataEngine::DisconnectServerSession(std::uint32_t SessionHandle) {
  VORLEX_SERVER_OR_RETURN(false)
  return FServer->DisconnectServerSession(SessionHandle);
}

bool TDataEngine::RemoveServerSession(std::uint32_t SessionHandle) {
  VORLEX_SERVER_OR_RETURN(false)
  return FServer->RemoveServerSession(SessionHandle);
}

#undef VORLEX_CONFIG
#undef VORLEX_SERVER_OR_RETURN

}  // namespace vorlex
