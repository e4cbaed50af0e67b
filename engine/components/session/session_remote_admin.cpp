// The session component's administration of its server: each operation
// checks that the session is active, cuts incoming texts to 255 characters
// and hands over to the engine session, which sends the request; rights and
// scheduled-event values are converted between the components' forms and
// the engine's.

#include <string>
#include <vector>

#include "engine/components/engine/checked_path.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// Turns component calls into requests of the engine session in FHandle. CheckActive comes before
// FHandle is used, so an inactive session raises here and is not started on demand as it would be
// by GetHandle. Names arrive in a local vector and pass through FillList, rights travel as a bit
// mask, and scheduled events travel as a plan. The methods for the current connection at the end
// work differently: they read fields of the engine session, send nothing, and return an empty
// value when the session is inactive.
void FillList(const std::vector<std::string>& Names, TStrings& List) {
  List.Clear();
  for (const std::string& Name : Names) List.Add(Name);
}

}  // namespace

// --- Users -------------------------------------------------------------------

void TVORLEXSession::GetRemoteUserNames(TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteUserNames(Names);
  // Reached after the request has succeeded, so a failure leaves the caller's list as it was; on
  // success the old entries are replaced, not added to.
  FillList(Names, List);
}

// The references go straight to the engine session without local copies, so after an exception the
// caller should not rely on what they hold.
void TVORLEXSession::GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                                   std::string& UserDescription, bool& IsAdministrator,
                                   std::uint16_t& MaxConnections) {
  CheckActive();
  FHandle->GetRemoteUser(ShortString(UserName), UserPassword, UserDescription, IsAdministrator,
                         MaxConnections);
}

// The three texts are cut one by one: a description of 300 characters goes out with 255, while the
// flag and the connection limit pass unchanged.
void TVORLEXSession::AddRemoteUser(const std::string& UserName, const std::string& UserPassword,
                                   const std::string& UserDescription, bool IsAdministrator,
                                   std::uint16_t MaxConnections) {
  CheckActive();
  FHandle->AddRemoteUser(ShortString(UserName), ShortString(UserPassword),
                         ShortString(UserDescription), IsAdministrator, MaxConnections);
}

// Carries the full set of user values, with no way to leave one out. To change a single value,
// read the others with GetRemoteUser first and send them back.
void TVORLEXSession::ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                                      const std::string& UserDescription, bool IsAdministrator,
                                      std::uint16_t MaxConnections) {
  CheckActive();
  FHandle->ModifyRemoteUser(ShortString(UserName), ShortString(UserPassword),
                            ShortString(UserDescription), IsAdministrator, MaxConnections);
}

// Sends the name and the new password alone, so the caller needs neither the description nor the
// administrator flag nor the connection limit, as ModifyRemoteUser would.
void TVORLEXSession::ModifyRemoteUserPassword(const std::string& UserName,
                                              const std::string& UserPassword) {
  CheckActive();
  FHandle->ModifyRemoteUserPassword(ShortString(UserName), ShortString(UserPassword));
}

void TVORLEXSession::DeleteRemoteUser(const std::string& UserName) {
  CheckActive();
  FHandle->DeleteRemoteUser(ShortString(UserName));
}

// --- Databases -------------------------------------------------------------

void TVORLEXSession::GetRemoteDatabaseNames(TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteDatabaseNames(Names);
  FillList(Names, List);
}

// DatabaseName selects the entry; the description and the path are results, filled directly by the
// engine session.
void TVORLEXSession::GetRemoteDatabase(const std::string& DatabaseName,
                                       std::string& DatabaseDescription, std::string& ServerPath) {
  CheckActive();
  FHandle->GetRemoteDatabase(ShortString(DatabaseName), DatabaseDescription, ServerPath);
}

void TVORLEXSession::AddRemoteDatabase(const std::string& DatabaseName,
                                       const std::string& DatabaseDescription,
                                       const std::string& ServerPath) {
  CheckActive();
  // The path goes through CheckedPathLength and not ShortString, because a path cut to 255
  // characters would name a different place.
  FHandle->AddRemoteDatabase(ShortString(DatabaseName), ShortString(DatabaseDescription),
                             CheckedPathLength(ServerPath));
}

// DatabaseName selects the entry and there is no parameter for a new name, so this call cannot
// rename a database. Description and path are both sent, also when one of them stays the same.
void TVORLEXSession::ModifyRemoteDatabase(const std::string& DatabaseName,
                                          const std::string& DatabaseDescription,
                                          const std::string& ServerPath) {
  CheckActive();
  FHandle->ModifyRemoteDatabase(ShortString(DatabaseName), ShortString(DatabaseDescription),
                                CheckedPathLength(ServerPath));
}

void TVORLEXSession::DeleteRemoteDatabase(const std::string& DatabaseName) {
  CheckActive();
  FHandle->DeleteRemoteDatabase(ShortString(DatabaseName));
}

// The database name is an input and is cut like other names; the user names come back through the
// local vector, so List changes after success alone.
void TVORLEXSession::GetRemoteDatabaseUserNames(const std::string& DatabaseName, TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteDatabaseUserNames(ShortString(DatabaseName), Names);
  FillList(Names, List);
}

void TVORLEXSession::GetRemoteDatabaseUser(const std::string& DatabaseName,
                                           const std::string& UserName, TDatabaseRights& Rights) {
  CheckActive();
  // The mask starts with no bits set and is converted after the request has returned, so an
  // exception leaves the caller's Rights as they were.
  std::uint32_t Mask = 0;
  FHandle->GetRemoteDatabaseUser(ShortString(DatabaseName), ShortString(UserName), Mask);
  Rights = EngineRightsToDatabaseRights(Mask);
}

// The conversion runs opposite to the one in GetRemoteDatabaseUser; a change to one direction
// needs the matching change in the other, or rights read and sent back would differ.
void TVORLEXSession::AddRemoteDatabaseUser(const std::string& DatabaseName,
                                           const std::string& UserName, TDatabaseRights Rights) {
  CheckActive();
  FHandle->AddRemoteDatabaseUser(ShortString(DatabaseName), ShortString(UserName),
                                 DatabaseRightsToEngineRights(Rights));
}

// The request carries one whole set of rights, with no mark for adding or taking away a single
// one. Read the set, alter it and send it complete.
void TVORLEXSession::ModifyRemoteDatabaseUser(const std::string& DatabaseName,
                                              const std::string& UserName, TDatabaseRights Rights) {
  CheckActive();
  FHandle->ModifyRemoteDatabaseUser(ShortString(DatabaseName), ShortString(UserName),
                                    DatabaseRightsToEngineRights(Rights));
}

// The database name comes first and the user name second. Both are plain strings, so the compiler
// does not notice when a caller swaps them.
void TVORLEXSession::DeleteRemoteDatabaseUser(const std::string& DatabaseName,
                                              const std::string& UserName) {
  CheckActive();
  FHandle->DeleteRemoteDatabaseUser(ShortString(DatabaseName), ShortString(UserName));
}

// --- Procedures ----------------------------------------------------------------

void TVORLEXSession::GetRemoteProcedureNames(TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteProcedureNames(Names);
  FillList(Names, List);
}

// The name selects the procedure and the description is its one result; the users' rights are
// asked for separately with GetRemoteProcedureUser.
void TVORLEXSession::GetRemoteProcedure(const std::string& ProcedureName,
                                        std::string& ProcedureDescription) {
  CheckActive();
  FHandle->GetRemoteProcedure(ShortString(ProcedureName), ProcedureDescription);
}

// Sends a name and a description, no program text: the work of a procedure is done by the
// OnServerProcedure handler of the server's engine component.
void TVORLEXSession::AddRemoteProcedure(const std::string& ProcedureName,
                                        const std::string& ProcedureDescription) {
  CheckActive();
  FHandle->AddRemoteProcedure(ShortString(ProcedureName), ShortString(ProcedureDescription));
}

// The description is the one value that can change here, since the name serves to find the
// procedure.
void TVORLEXSession::ModifyRemoteProcedure(const std::string& ProcedureName,
                                           const std::string& ProcedureDescription) {
  CheckActive();
  FHandle->ModifyRemoteProcedure(ShortString(ProcedureName), ShortString(ProcedureDescription));
}

void TVORLEXSession::DeleteRemoteProcedure(const std::string& ProcedureName) {
  CheckActive();
  FHandle->DeleteRemoteProcedure(ShortString(ProcedureName));
}

void TVORLEXSession::GetRemoteProcedureUserNames(const std::string& ProcedureName, TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteProcedureUserNames(ShortString(ProcedureName), Names);
  FillList(Names, List);
}

void TVORLEXSession::GetRemoteProcedureUser(const std::string& ProcedureName,
                                            const std::string& UserName, TProcedureRights& Rights) {
  CheckActive();
  // Works like the mask for database rights but has its own pair of conversions; the two kinds of
  // rights must not be passed through each other's functions.
  std::uint32_t Mask = 0;
  FHandle->GetRemoteProcedureUser(ShortString(ProcedureName), ShortString(UserName), Mask);
  Rights = EngineRightsToProcedureRights(Mask);
}

// The rights are turned into the engine's mask while the arguments are built, so the request sees
// no component types.
void TVORLEXSession::AddRemoteProcedureUser(const std::string& ProcedureName,
                                            const std::string& UserName, TProcedureRights Rights) {
  CheckActive();
  FHandle->AddRemoteProcedureUser(ShortString(ProcedureName), ShortString(UserName),
                                  ProcedureRightsToEngineRights(Rights));
}

// As with database users, Rights stands for the whole set to send, not for a difference from the
// present one.
void TVORLEXSession::ModifyRemoteProcedureUser(const std::string& ProcedureName,
                                               const std::string& UserName,
                                               TProcedureRights Rights) {
  CheckActive();
  FHandle->ModifyRemoteProcedureUser(ShortString(ProcedureName), ShortString(UserName),
                                     ProcedureRightsToEngineRights(Rights));
}

// Takes away the entry of one user for one procedure; the procedure name comes first, and a
// swapped pair would still compile.
void TVORLEXSession::DeleteRemoteProcedureUser(const std::string& ProcedureName,
                                               const std::string& UserName) {
  CheckActive();
  FHandle->DeleteRemoteProcedureUser(ShortString(ProcedureName), ShortString(UserName));
}

// --- Scheduled events --------------------------------------------------------

void TVORLEXSession::GetRemoteEventNames(TStrings& List) {
  CheckActive();
  std::vector<std::string> Names;
  FHandle->GetRemoteEventNames(Names);
  FillList(Names, List);
}

void TVORLEXSession::GetRemoteEvent(const std::string& EventName,
                                    TVORLEXEngine::TServerEventSchedule& Schedule,
                                    TDateTime& LastRun) {
  CheckActive();
  // Plan and Last receive the answer first. The caller's Schedule and LastRun are assigned after
  // the request has returned, so an exception in it changes neither.
  TServerEventPlan Plan;
  double Last = 0;
  FHandle->GetRemoteEvent(ShortString(EventName), Plan, Last);
  Schedule = EventPlanToSchedule(Plan);
  LastRun = Last;
}

// The schedule is converted before the request is made, so an error in EventScheduleToPlan means
// that nothing is sent.
void TVORLEXSession::AddRemoteEvent(const std::string& EventName,
                                    const TVORLEXEngine::TServerEventSchedule& Schedule) {
  CheckActive();
  FHandle->AddRemoteEvent(ShortString(EventName), EventScheduleToPlan(Schedule));
}

// Sends the complete schedule again. To move one setting, start from the schedule that
// GetRemoteEvent returns.
void TVORLEXSession::ModifyRemoteEvent(const std::string& EventName,
                                       const TVORLEXEngine::TServerEventSchedule& Schedule) {
  CheckActive();
  FHandle->ModifyRemoteEvent(ShortString(EventName), EventScheduleToPlan(Schedule));
}

void TVORLEXSession::DeleteRemoteEvent(const std::string& EventName) {
  CheckActive();
  FHandle->DeleteRemoteEvent(ShortString(EventName));
}

// --- Settings and log ----------------------------------------------------------

void TVORLEXSession::GetRemoteConfig(TVORLEXEngine::TServerConfig& Config) {
  CheckActive();
  // Both address lists are emptied first, so entries from an earlier read cannot mix with the new
  // ones. If the request fails, the caller is left with empty lists.
  Config.AuthorizedAddresses.clear();
  Config.BlockedAddresses.clear();
  FHandle->GetRemoteConfig(Config);
}

void TVORLEXSession::ModifyRemoteConfig(const TVORLEXEngine::TServerConfig& Config) {
  CheckActive();
  // Works on a copy, because the addresses are shortened below and the caller's settings must stay
  // as they are.
  TVORLEXEngine::TServerConfig Cut = Config;
  // Called for its check: the result is not stored, and the directory goes on without being cut.
  CheckedPathLength(Cut.TempDirectory);
  // The loop variable is a reference, so the cut text replaces the entry in the copy; the number
  // and order of the addresses stay the same.
  for (std::string& Address : Cut.AuthorizedAddresses) Address = ShortString(Address);
  for (std::string& Address : Cut.BlockedAddresses) Address = ShortString(Address);
  FHandle->ModifyRemoteConfig(Cut);
}

std::int32_t TVORLEXSession::GetRemoteLogCount() {
  CheckActive();
  return FHandle->GetRemoteLogCount();
}

// The count and the record are separate requests, so the log may have changed since
// GetRemoteLogCount was called. Number is handed on as given.
TLogRecord TVORLEXSession::GetRemoteLogRecord(std::int32_t Number) {
  CheckActive();
  return FHandle->GetRemoteLogRecord(Number);
}

// --- Listeners, identity and clock ---------------------------------------------

void TVORLEXSession::StartRemoteServer() {
  CheckActive();
  FHandle->StartRemoteServer();
}

// Needs an active session just as starting does, since the request is sent through this session's
// own engine session.
void TVORLEXSession::StopRemoteServer() {
  CheckActive();
  FHandle->StopRemoteServer();
}

// Asks the server for its version. GetEngineVersion, in contrast, returns the constant built into
// this program and works without an active session.
std::string TVORLEXSession::GetRemoteEngineVersion() {
  CheckActive();
  return FHandle->GetRemoteEngineVersion();
}

TDateTime TVORLEXSession::GetRemoteDateTime() {
  CheckActive();
  return FHandle->GetRemoteDateTime();
}

// A second request beside GetRemoteDateTime: the two answers are taken at different moments, so
// their difference is the server's UTC offset plus the time between the calls.
TDateTime TVORLEXSession::GetRemoteUTCDateTime() {
  CheckActive();
  return FHandle->GetRemoteUTCDateTime();
}

// The value is passed on without conversion, so its unit is the one the engine session uses.
std::int64_t TVORLEXSession::GetRemoteUpTime() {
  CheckActive();
  return FHandle->GetRemoteUpTime();
}

double TVORLEXSession::GetRemoteMemoryUsage() {
  CheckActive();
  return FHandle->GetRemoteMemoryUsage();
}

std::string TVORLEXSession::GetRemoteServerName() {
  CheckActive();
  return FHandle->GetRemoteServerName();
}

std::string TVORLEXSession::GetRemoteServerDescription() {
  CheckActive();
  return FHandle->GetRemoteServerDescription();
}

std::string TVORLEXSession::GetRemoteMainAddress() {
  CheckActive();
  return FHandle->GetRemoteMainAddress();
}

// Address and port come from two calls; the pair is not read in one step.
std::int32_t TVORLEXSession::GetRemoteMainPort() {
  CheckActive();
  return FHandle->GetRemoteMainPort();
}

std::int32_t TVORLEXSession::GetRemoteMainThreadCacheSize() {
  CheckActive();
  return FHandle->GetRemoteMainThreadCacheSize();
}

// The three admin getters match the three main ones above but call their own engine session
// methods, so one set says nothing about the other.
std::string TVORLEXSession::GetRemoteAdminAddress() {
  CheckActive();
  return FHandle->GetRemoteAdminAddress();
}

std::int32_t TVORLEXSession::GetRemoteAdminPort() {
  CheckActive();
  return FHandle->GetRemoteAdminPort();
}

std::int32_t TVORLEXSession::GetRemoteAdminThreadCacheSize() {
  CheckActive();
  return FHandle->GetRemoteAdminThreadCacheSize();
}

// --- Server sessions -----------------------------------------------------------

std::int32_t TVORLEXSession::GetRemoteSessionCount() {
  CheckActive();
  return FHandle->GetRemoteSessionCount();
}

// Asked for separately from GetRemoteSessionCount, so the two numbers can belong to different
// moments.
std::int32_t TVORLEXSession::GetRemoteConnectedSessionCount() {
  CheckActive();
  return FHandle->GetRemoteConnectedSessionCount();
}

// SessionNum says which session to look at, while SessionID is the value that
// DisconnectRemoteSession and RemoveRemoteSession expect. When the engine session reports no such
// session, the result is false and none of the output parameters is touched.
bool TVORLEXSession::GetRemoteSessionInfo(std::int32_t SessionNum, std::uint32_t& SessionID,
                                          TDateTime& CreatedOn, TDateTime& LastConnectedOn,
                                          std::string& UserName, std::string& UserAddress,
                                          bool& IsEncrypted, std::string& LastUserAddress) {
  CheckActive();
  TServerSessionInfo Info;
  if (!FHandle->GetRemoteSessionInfo(SessionNum, Info)) return false;
  SplitServerSessionInfo(Info, SessionID, CreatedOn, LastConnectedOn, UserName, UserAddress,
                         IsEncrypted, LastUserAddress);
  return true;
}

// Takes the SessionID reported by GetRemoteSessionInfo, not the number used to ask for it. The
// engine session's answer is returned as it is, so a false result raises nothing here.
bool TVORLEXSession::DisconnectRemoteSession(std::uint32_t SessionID) {
  CheckActive();
  return FHandle->DisconnectRemoteSession(SessionID);
}

// A request of its own beside DisconnectRemoteSession, with the same kind of ID and the same
// handling of the result.
bool TVORLEXSession::RemoveRemoteSession(std::uint32_t SessionID) {
  CheckActive();
  return FHandle->RemoveRemoteSession(SessionID);
}

void TVORLEXSession::RemoveAllRemoteMemoryTables() {
  CheckActive();
  FHandle->RemoveAllRemoteMemoryTables();
}

// --- The current connection ------------------------------------------------------

std::string TVORLEXSession::GetCurrentRemoteUser() const {
  // No CheckActive here: an inactive session gives an empty text, so the method can be called at
  // any time without raising.
  return GetActive() ? FHandle->RemoteUser : std::string();
}

// Answers for a component that was handed a server's engine session, under the same conditions as
// SendProcedureProgress. A client session logged in to a server gets its user from
// GetCurrentRemoteUser but an empty text from here.
std::string TVORLEXSession::GetCurrentServerUser() const {
  if (!GetActive() || !FHandedIn || !FHandle->InsideEngine) return {};
  if (EngineComponent().GetEngineType() != etServer) return {};
  return FHandle->RemoteUser;
}

// Returns 0 for an inactive session; otherwise the ID is read from the engine session without a
// request.
std::uint32_t TVORLEXSession::GetCurrentRemoteID() const {
  return GetActive() ? FHandle->RemoteSessionID : 0;
}

}  // namespace vorlex
