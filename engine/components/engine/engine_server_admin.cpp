// The engine component's server administration: each operation checks that
// the engine is active, cuts incoming texts to 255 characters and hands over
// to the engine object, converting rights and scheduled-event enumerations
// between the components' forms and the engine's.

#include "engine/components/engine/checked_path.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/foundation/os/short_string.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// Carries administration calls for users, databases, procedures, events, configuration, the log,
// the servers and their sessions from the component to FEngine. Every TVORLEXEngine method here
// runs CheckActive before it uses FEngine or converts an argument, so the state check comes ahead
// of any other error. Name lists are gathered in a local vector and copied into the caller's
// TStrings as the last step. Rights travel as a bit mask and schedules as a TServerEventPlan, with
// free functions that convert in both directions.
void FillList(const std::vector<std::string>& Names, TStrings& List) {
  // Old entries go first, so an empty Names leaves an empty List instead of the names from an
  // earlier call.
  List.Clear();
  for (const std::string& Name : Names) List.Add(Name);
}

}  // namespace

// Builds the engine's form of a schedule for AddServerEvent and ModifyServerEvent.
// EventPlanToSchedule is its inverse, so a field added to one must be added to the other, or it is
// lost when a schedule is read, edited and written back.
TServerEventPlan EventScheduleToPlan(const TVORLEXEngine::TServerEventSchedule& Schedule) {
  TServerEventPlan Plan;
  // The cut is made here, so both callers pass a bounded description without having to do it
  // themselves.
  Plan.Description = ShortString(Schedule.Description);
  // The run type keeps its ordinal; unlike the two day fields below, it is not shifted.
  Plan.RunType = static_cast<std::uint8_t>(Schedule.RunType);
  Plan.StartDate = Schedule.StartDate;
  Plan.EndDate = Schedule.EndDate;
  Plan.StartTime = Schedule.StartTime;
  Plan.EndTime = Schedule.EndTime;
  Plan.Interval = Schedule.Interval;
  Plan.Days = Schedule.Days;
  // The enumeration counts from 0 and the engine from 1: md1st (0) goes out as 1 and md31st (30)
  // as 31. The week-based values follow on, from mdFirstDayOfWeek (31) as 32 to mdLastDayOfWeek
  // (35) as 36, so reordering the enumeration would change what the engine is told.
  Plan.DayOfMonth = static_cast<std::uint8_t>(Schedule.DayOfMonth + 1);
  // The same shift for weekdays: wdSunday (0) goes out as 1 and wdSaturday (6) as 7.
  Plan.DayOfWeek = static_cast<std::uint8_t>(Schedule.DayOfWeek + 1);
  Plan.Months = Schedule.Months;
  return Plan;
}

// Turns the plan that GetServerEvent reads from the engine back into the component's schedule. The
// description is taken over as it is, because only texts on their way to the engine are cut.
TVORLEXEngine::TServerEventSchedule EventPlanToSchedule(const TServerEventPlan& Plan) {
  TVORLEXEngine::TServerEventSchedule Schedule;
  Schedule.Description = Plan.Description;
  Schedule.RunType = static_cast<TEventRunType>(Plan.RunType);
  Schedule.StartDate = Plan.StartDate;
  Schedule.EndDate = Plan.EndDate;
  Schedule.StartTime = Plan.StartTime;
  Schedule.EndTime = Plan.EndTime;
  Schedule.Interval = Plan.Interval;
  Schedule.Days = Plan.Days;
  // Undoes the shift of EventScheduleToPlan: 1 becomes md1st (0) and 32 becomes mdFirstDayOfWeek
  // (31). The plan must hold 1 to 36 for the result to be a named value.
  Schedule.DayOfMonth = static_cast<TEventDayOfMonth>(Plan.DayOfMonth - 1);
  // Here 1 becomes wdSunday (0) and 7 becomes wdSaturday (6), so the plan must hold 1 to 7.
  Schedule.DayOfWeek = static_cast<TEventDayOfWeek>(Plan.DayOfWeek - 1);
  Schedule.Months = Plan.Months;
  return Schedule;
}

// Spreads one session record over separate output parameters. It assigns all seven of them, so it
// should run only once the record has been filled, as GetServerSessionInfo makes sure.
void SplitServerSessionInfo(const TServerSessionInfo& Info, std::uint32_t& SessionID,
                            TDateTime& CreatedOn, TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& IsEncrypted,
                            std::string& LastUserAddress) {
  // The engine's handle is what callers see as the session ID.
  SessionID = Info.Handle;
  CreatedOn = Info.CreatedOn;
  LastConnectedOn = Info.LastConnectedOn;
  UserName = Info.UserName;
  UserAddress = Info.Address;
  IsEncrypted = Info.Encrypted;
  LastUserAddress = Info.LastAddress;
}

// Tests the mask bit by bit and collects the matching rights. For example, mask 5 (binary 101)
// gives the rights with ordinals 0 and 2.
TDatabaseRights EngineRightsToDatabaseRights(std::uint32_t Mask) {
  TDatabaseRights Rights;
  // The loop stops at DatabaseRightCount, so a mask read here and written back through
  // DatabaseRightsToEngineRights comes out without any bits above that range.
  for (int N = 0; N < DatabaseRightCount; ++N) {
    if ((Mask & (std::uint32_t{1} << N)) != 0) Rights.Include(static_cast<TDatabaseRight>(N));
  }
  return Rights;
}

// Inverse of EngineRightsToDatabaseRights: a set holding ordinals 0 and 2 gives 1 | 4 = 5, and an
// empty set gives 0.
std::uint32_t DatabaseRightsToEngineRights(TDatabaseRights Rights) {
  std::uint32_t Mask = 0;
  for (int N = 0; N < DatabaseRightCount; ++N) {
    // The unsigned 1 keeps the shift and the result in the mask's own 32-bit type.
    if (Rights.Contains(static_cast<TDatabaseRight>(N))) Mask |= std::uint32_t{1} << N;
  }
  return Mask;
}

// Execute is the only procedure right read, and it sits in bit 0: masks 1 and 3 both give a set
// with just prExecute, while mask 2 gives an empty set.
TProcedureRights EngineRightsToProcedureRights(std::uint32_t Mask) {
  TProcedureRights Rights;
  if ((Mask & 1) != 0) Rights.Include(prExecute);
  return Rights;
}

// Yields 1 or 0 and no other value, matching the single bit that EngineRightsToProcedureRights
// reads.
std::uint32_t ProcedureRightsToEngineRights(TProcedureRights Rights) {
  return Rights.Contains(prExecute) ? 1 : 0;
}

void TVORLEXEngine::GetServerUserNames(TStrings& List) const {
  CheckActive();
  // The engine fills a local vector first, so List keeps its former content if the call raises.
  // The other name queries work the same way.
  std::vector<std::string> Names;
  FEngine->GetServerUserNames(Names);
  FillList(Names, List);
}

// Looks up one user by name; the remaining parameters are handed on by reference for the engine to
// fill.
void TVORLEXEngine::GetServerUser(const std::string& UserName, std::string& UserPassword,
                                  std::string& UserDescription, bool& IsAdministrator,
                                  std::uint16_t& MaxConnections) const {
  CheckActive();
  FEngine->GetServerUser(ShortString(UserName), UserPassword, UserDescription, IsAdministrator,
                         MaxConnections);
}

// Adds a user, cutting all three texts before they reach the engine. The method can be const
// although it changes the server, because const covers the component's own members and not the
// engine object behind FEngine.
void TVORLEXEngine::AddServerUser(const std::string& UserName, const std::string& UserPassword,
                                  const std::string& UserDescription, bool IsAdministrator,
                                  std::uint16_t MaxConnections) const {
  CheckActive();
  FEngine->AddServerUser(ShortString(UserName), ShortString(UserPassword),
                         ShortString(UserDescription), IsAdministrator, MaxConnections);
}

// Takes the full set of user properties, so a caller that wants to change one of them must supply
// the others too, for instance from GetServerUser. A change of password alone can go through
// ModifyServerUserPassword.
void TVORLEXEngine::ModifyServerUser(const std::string& UserName, const std::string& UserPassword,
                                     const std::string& UserDescription, bool IsAdministrator,
                                     std::uint16_t MaxConnections) const {
  CheckActive();
  FEngine->ModifyServerUser(ShortString(UserName), ShortString(UserPassword),
                            ShortString(UserDescription), IsAdministrator, MaxConnections);
}

// Sends only the name and the new password, so the caller needs neither the description nor the
// administrator flag nor the connection limit.
void TVORLEXEngine::ModifyServerUserPassword(const std::string& UserName,
                                             const std::string& UserPassword) const {
  CheckActive();
  FEngine->ModifyServerUserPassword(ShortString(UserName), ShortString(UserPassword));
}

void TVORLEXEngine::DeleteServerUser(const std::string& UserName) const {
  CheckActive();
  FEngine->DeleteServerUser(ShortString(UserName));
}

void TVORLEXEngine::GetServerDatabaseNames(TStrings& List) const {
  CheckActive();
  std::vector<std::string> Names;
  FEngine->GetServerDatabaseNames(Names);
  FillList(Names, List);
}

// Only the name is cut, being the one text going in; the description and path are outputs and come
// back as the engine writes them.
void TVORLEXEngine::GetServerDatabase(const std::string& DatabaseName,
                                      std::string& DatabaseDescription,
                                      std::string& ServerPath) const {
  CheckActive();
  FEngine->GetServerDatabase(ShortString(DatabaseName), DatabaseDescription, ServerPath);
}

void TVORLEXEngine::AddServerDatabase(const std::string& DatabaseName,
                                      const std::string& DatabaseDescription,
                                      const std::string& ServerPath) const {
  CheckActive();
  // The path goes through CheckedPathLength and not ShortString, since a path cut at the end would
  // name a different place.
  FEngine->AddServerDatabase(ShortString(DatabaseName), ShortString(DatabaseDescription),
                             CheckedPathLength(ServerPath));
}

void TVORLEXEngine::ModifyServerDatabase(const std::string& DatabaseName,
                                         const std::string& DatabaseDescription,
                                         const std::string& ServerPath) const {
  CheckActive();
  // As in AddServerDatabase, the path is checked and not cut.
  FEngine->ModifyServerDatabase(ShortString(DatabaseName), ShortString(DatabaseDescription),
                                CheckedPathLength(ServerPath));
}

void TVORLEXEngine::DeleteServerDatabase(const std::string& DatabaseName) const {
  CheckActive();
  FEngine->DeleteServerDatabase(ShortString(DatabaseName));
}

// Lists the users of one database; GetServerUserNames, by contrast, takes no database name and
// asks for the server's users.
void TVORLEXEngine::GetServerDatabaseUserNames(const std::string& DatabaseName,
                                               TStrings& List) const {
  CheckActive();
  std::vector<std::string> Names;
  FEngine->GetServerDatabaseUserNames(ShortString(DatabaseName), Names);
  FillList(Names, List);
}

void TVORLEXEngine::GetServerDatabaseUser(const std::string& DatabaseName,
                                          const std::string& UserName,
                                          TDatabaseRights& Rights) const {
  CheckActive();
  // Starts at 0, so the rights come out empty if the engine call returns without writing the mask.
  std::uint32_t Mask = 0;
  FEngine->GetServerDatabaseUser(ShortString(DatabaseName), ShortString(UserName), Mask);
  // Assigned only after the engine call has returned, so the caller's Rights stay as they were if
  // that call raises.
  Rights = EngineRightsToDatabaseRights(Mask);
}

// Gives a user rights on a database, sent as a mask; an empty set is passed on as 0 and not
// refused here.
void TVORLEXEngine::AddServerDatabaseUser(const std::string& DatabaseName,
                                          const std::string& UserName,
                                          TDatabaseRights Rights) const {
  CheckActive();
  FEngine->AddServerDatabaseUser(ShortString(DatabaseName), ShortString(UserName),
                                 DatabaseRightsToEngineRights(Rights));
}

// Sends the whole mask, not a difference: to add one right, read the present set with
// GetServerDatabaseUser, include the right and pass the full set back.
void TVORLEXEngine::ModifyServerDatabaseUser(const std::string& DatabaseName,
                                             const std::string& UserName,
                                             TDatabaseRights Rights) const {
  CheckActive();
  FEngine->ModifyServerDatabaseUser(ShortString(DatabaseName), ShortString(UserName),
                                    DatabaseRightsToEngineRights(Rights));
}

void TVORLEXEngine::DeleteServerDatabaseUser(const std::string& DatabaseName,
                                             const std::string& UserName) const {
  CheckActive();
  FEngine->DeleteServerDatabaseUser(ShortString(DatabaseName), ShortString(UserName));
}

void TVORLEXEngine::GetServerProcedureNames(TStrings& List) const {
  CheckActive();
  std::vector<std::string> Names;
  FEngine->GetServerProcedureNames(Names);
  FillList(Names, List);
}

// Fills only the description; users and their rights are read through GetServerProcedureUserNames
// and GetServerProcedureUser.
void TVORLEXEngine::GetServerProcedure(const std::string& ProcedureName,
                                       std::string& ProcedureDescription) const {
  CheckActive();
  FEngine->GetServerProcedure(ShortString(ProcedureName), ProcedureDescription);
}

void TVORLEXEngine::AddServerProcedure(const std::string& ProcedureName,
                                       const std::string& ProcedureDescription) const {
  CheckActive();
  FEngine->AddServerProcedure(ShortString(ProcedureName), ShortString(ProcedureDescription));
}

void TVORLEXEngine::ModifyServerProcedure(const std::string& ProcedureName,
                                          const std::string& ProcedureDescription) const {
  CheckActive();
  FEngine->ModifyServerProcedure(ShortString(ProcedureName), ShortString(ProcedureDescription));
}

void TVORLEXEngine::DeleteServerProcedure(const std::string& ProcedureName) const {
  CheckActive();
  FEngine->DeleteServerProcedure(ShortString(ProcedureName));
}

void TVORLEXEngine::GetServerProcedureUserNames(const std::string& ProcedureName,
                                                TStrings& List) const {
  CheckActive();
  std::vector<std::string> Names;
  FEngine->GetServerProcedureUserNames(ShortString(ProcedureName), Names);
  FillList(Names, List);
}

// Follows the pattern of GetServerDatabaseUser with the procedure conversion, so the result is
// either empty or holds just prExecute.
void TVORLEXEngine::GetServerProcedureUser(const std::string& ProcedureName,
                                           const std::string& UserName,
                                           TProcedureRights& Rights) const {
  CheckActive();
  std::uint32_t Mask = 0;
  FEngine->GetServerProcedureUser(ShortString(ProcedureName), ShortString(UserName), Mask);
  Rights = EngineRightsToProcedureRights(Mask);
}

// The mask sent is 1 when Rights holds prExecute and 0 otherwise.
void TVORLEXEngine::AddServerProcedureUser(const std::string& ProcedureName,
                                           const std::string& UserName,
                                           TProcedureRights Rights) const {
  CheckActive();
  FEngine->AddServerProcedureUser(ShortString(ProcedureName), ShortString(UserName),
                                  ProcedureRightsToEngineRights(Rights));
}

void TVORLEXEngine::ModifyServerProcedureUser(const std::string& ProcedureName,
                                              const std::string& UserName,
                                              TProcedureRights Rights) const {
  CheckActive();
  FEngine->ModifyServerProcedureUser(ShortString(ProcedureName), ShortString(UserName),
                                     ProcedureRightsToEngineRights(Rights));
}

void TVORLEXEngine::DeleteServerProcedureUser(const std::string& ProcedureName,
                                              const std::string& UserName) const {
  CheckActive();
  FEngine->DeleteServerProcedureUser(ShortString(ProcedureName), ShortString(UserName));
}

void TVORLEXEngine::GetServerEventNames(TStrings& List) const {
  CheckActive();
  std::vector<std::string> Names;
  FEngine->GetServerEventNames(Names);
  FillList(Names, List);
}

// Reads one event into engine-side locals and converts them afterwards, so Schedule and LastRun
// are both left alone if the engine call raises.
void TVORLEXEngine::GetServerEvent(const std::string& EventName, TServerEventSchedule& Schedule,
                                   TDateTime& LastRun) const {
  CheckActive();
  TServerEventPlan Plan;
  // The engine reports the last run as a plain double, while the caller's variable is a TDateTime,
  // hence the separate local.
  double Last = 0;
  FEngine->GetServerEvent(ShortString(EventName), Plan, Last);
  Schedule = EventPlanToSchedule(Plan);
  LastRun = Last;
}

void TVORLEXEngine::AddServerEvent(const std::string& EventName,
                                   const TServerEventSchedule& Schedule) const {
  CheckActive();
  FEngine->AddServerEvent(ShortString(EventName), EventScheduleToPlan(Schedule));
}

// Replaces the schedule as a whole: EventScheduleToPlan sends every field it converts, so start
// from the schedule that GetServerEvent returned when changing a single one.
void TVORLEXEngine::ModifyServerEvent(const std::string& EventName,
                                      const TServerEventSchedule& Schedule) const {
  CheckActive();
  FEngine->ModifyServerEvent(ShortString(EventName), EventScheduleToPlan(Schedule));
}

void TVORLEXEngine::DeleteServerEvent(const std::string& EventName) const {
  CheckActive();
  FEngine->DeleteServerEvent(ShortString(EventName));
}

void TVORLEXEngine::GetServerConfig(TServerConfig& Config) const {
  CheckActive();
  FEngine->GetServerConfig(Config);
}

// Prepares a bounded copy of the configuration and sends that. The temporary directory and the two
// address lists are adjusted here; the other values are passed on as they are in Config.
void TVORLEXEngine::ModifyServerConfig(const TServerConfig& Config) const {
  CheckActive();
  // A copy is needed because Config is const and the steps below rewrite texts in place.
  TServerConfigValues Values = Config;
  Values.TempDirectory = CheckedPathLength(Config.TempDirectory);
  // Taken by reference so that the shortened text replaces the list entry itself; a by-value loop
  // variable would leave the list unchanged.
  for (std::string& Address : Values.AuthorizedAddresses) Address = ShortString(Address);
  for (std::string& Address : Values.BlockedAddresses) Address = ShortString(Address);
  FEngine->ModifyServerConfig(Values);
}

std::int32_t TVORLEXEngine::GetServerLogCount() const {
  CheckActive();
  return FEngine->GetServerLogCount();
}

// Passes Number on without a range check of its own, so the engine decides what happens to one
// outside the log.
TLogRecord TVORLEXEngine::GetServerLogRecord(std::int32_t Number) const {
  CheckActive();
  TLogRecord Record;
  FEngine->GetServerLogRecord(Number, Record);
  return Record;
}

void TVORLEXEngine::StartAdminServer() const {
  CheckActive();
  FEngine->StartAdminServer();
}

void TVORLEXEngine::StopAdminServer() const {
  CheckActive();
  FEngine->StopAdminServer();
}

void TVORLEXEngine::StartMainServer() const {
  CheckActive();
  FEngine->StartMainServer();
}

void TVORLEXEngine::StopMainServer() const {
  CheckActive();
  FEngine->StopMainServer();
}

TDateTime TVORLEXEngine::GetServerUTCDateTime() const {
  CheckActive();
  return FEngine->GetServerUTCDateTime();
}

std::int64_t TVORLEXEngine::GetServerUpTime() const {
  CheckActive();
  return FEngine->GetServerUpTime();
}

// Converts the engine's figure to double without scaling it, so the unit is the engine's.
double TVORLEXEngine::GetServerMemoryUsage() const {
  CheckActive();
  return static_cast<double>(FEngine->GetServerMemoryUsage());
}

std::int32_t TVORLEXEngine::GetServerSessionCount() const {
  CheckActive();
  return FEngine->GetServerSessionCount();
}

std::int32_t TVORLEXEngine::GetServerConnectedSessionCount() const {
  CheckActive();
  return FEngine->GetServerConnectedSessionCount();
}

// Fetches one session by its number and splits the record into the output parameters. SessionNum
// picks the record, whereas the SessionID handed back is the kind of value that
// DisconnectServerSession and RemoveServerSession take.
bool TVORLEXEngine::GetServerSessionInfo(std::int32_t SessionNum, std::uint32_t& SessionID,
                                         TDateTime& CreatedOn, TDateTime& LastConnectedOn,
                                         std::string& UserName, std::string& UserAddress,
                                         bool& IsEncrypted, std::string& LastUserAddress) const {
  CheckActive();
  TServerSessionInfo Info;
  // On false the output parameters are not written, so callers must test the result before using
  // them.
  if (!FEngine->GetServerSessionInfo(SessionNum, Info)) return false;
  SplitServerSessionInfo(Info, SessionID, CreatedOn, LastConnectedOn, UserName, UserAddress,
                         IsEncrypted, LastUserAddress);
  return true;
}

// Passes back the engine's own result, so a false answer has to be handled by the caller and does
// not raise here.
bool TVORLEXEngine::DisconnectServerSession(std::uint32_t SessionID) const {
  CheckActive();
  return FEngine->DisconnectServerSession(SessionID);
}

bool TVORLEXEngine::RemoveServerSession(std::uint32_t SessionID) const {
  CheckActive();
  return FEngine->RemoveServerSession(SessionID);
}

}  // namespace vorlex
