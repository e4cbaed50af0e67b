/*
 * Serves one administration connection: opens or reclaims its session, checks the login and turns
 * request codes into engine calls. HandleReceive offers a code to the session requests first, then
 * to logout and session parameters, and last to a chain of handler groups. A group that knows the
 * code unpacks the fields in wire order, calls the engine and sends one reply; otherwise it
 * answers false with the request still unread. The client version read when the connection opens
 * decides which optional fields travel. The registry owns the session, and logout and Reset both
 * give back the user's connection count before letting the session go.
 */
#include "engine/server/adminport/admin_thread.h"

#include <chrono>
#include <thread>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/short_string.h"
#include "engine/server/adminport/admin_session.h"
#include "engine/server/adminport/admin_session_registry.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/configuration.h"
#include "engine/server/log/server_log.h"

namespace vorlex {

namespace {

// A client that reports 42300 or more finds the build number at the end of its connection reply;
// for an older one, such as 42299, the reply stops after the engine version.
constexpr std::int64_t BuildNumberVersion = 42300;
constexpr std::int32_t ServerBuildNumber = 5;
// Clients from this version on send and read a user's maximum connections.
constexpr std::int64_t UserMaxConnectionsVersion = 40900;
// Passed to the engine for both an add and a modify when the client is too old to send the field.
constexpr std::uint16_t DefaultUserMaxConnections = 100;
// A connection gives up after this many refused logins.
constexpr int MaxFailedAdminLogins = 3;
// How long a reconnection waits for the old connection to let go.
constexpr std::uint32_t AdminReconnectWaitMs = 10000;

}  // namespace

TAdminThread::TAdminThread(TAdminPortServices& Services, int Socket, std::string PeerAddress)
    : TBaseThread(Services.Connection, Socket, std::move(PeerAddress)), FAdmin(Services) {}

TAdminThread::~TAdminThread() = default;

// The cast is unchecked: it relies on this thread being attached only to sessions of the
// administration registry, which creates no other type. Null stays null, and Reset depends on
// that.
TAdminSession* TAdminThread::AdminSession() const {
  return static_cast<TAdminSession*>(Session());
}

// --- Dispatch ----------------------------------------------------------------------

void TAdminThread::HandleReceive(std::uint16_t Code) {
  if (HandleSessionRequest(Code)) return;
  switch (Code) {
    case REQUEST_LOGOUT:
      DoLogout();
      return;
    case REQUEST_SESSIONPARAMS:
      // Accepted for the protocol's sake: the parameters are neither unpacked nor stored.
      ReplyEmpty(0);
      return;
    default:
      if (!DoAdministration(Code)) DoInvalidRequest();
      return;
  }
}

// Opens a successful reply that has a body; the caller packs the fields and must finish with
// EndPack. Replies that carry only a result code use ReplyEmpty instead.
void TAdminThread::BeginReply() {
  SetResultCode(0);
  BeginPack();
}

// --- Session requests ----------------------------------------------------------------

bool TAdminThread::DoConnectionParams() {
  // The fields are read in the order they are sent, and all of them before the first check, so
  // each refusal below finds the client's details already stored in the thread.
  FClientVersion = UnpackValue<std::int64_t>();
  FEncrypted = UnpackValue<std::uint8_t>();
  FClientID = UnpackText();
  FClientThreadValue = UnpackValue<std::uint32_t>();
  // No session exists yet, so refusals here carry session id 0; those of DoReconnect carry the id
  // the client asked for.
  auto Refuse = [&](std::uint16_t Code, TLogEventType Event, const char* Text) {
    return RefuseConnection(Code, Event, Text, 0);
  };
  // Integer division leaves the major version: 40900 and 42300 both give 4 and pass, while 39999
  // gives 3 and 50000 gives 5, and both are refused.
  if (FClientVersion / 10000 != 4)
    return Refuse(VORLEX_REMOTEVERSION, leMaxConnect,
                  "Connection rejected, incorrect client version");
  // Administration always travels enciphered, whatever the main port asks.
  if (FEncrypted == 0)
    return Refuse(VORLEX_REMOTEENCRYPTREQ, leMaxConnect,
                  "Admin connection rejected, encrypted connection required");
  if (!Services().Configuration.CheckIPAddress(ClientAddress()))
    return Refuse(VORLEX_REMOTEADDRESSBLOCK, leAddressBlock,
                  "Admin connection rejected, address is blocked");
  // Created only after every check has passed, so a refused client leaves nothing in the registry.
  // The session has no user yet; if the connection ends before a login, Reset has it freed.
  TAdminSession& Session = FAdmin.Sessions.ConnectAdminSession(*this);
  LogBeforeLogin(lcInformation, leConnect, "Admin connection accepted", Session.Id());
  BeginReply();
  PackValue<std::uint32_t>(Session.Id());
  PackValue<std::int64_t>(ServerEngineVersion);
  if (FClientVersion >= BuildNumberVersion) PackValue<std::int32_t>(ServerBuildNumber);
  EndPack();
  return true;
}

bool TAdminThread::DoReconnect() {
  FClientVersion = UnpackValue<std::int64_t>();
  const auto SessionID = UnpackValue<std::uint32_t>();
  FEncrypted = UnpackValue<std::uint8_t>();
  FClientID = UnpackText();
  // Client id and thread value must be in place before the registry is asked, since it compares
  // the thread's values with those of the session.
  FClientThreadValue = UnpackValue<std::uint32_t>();
  // The owner proves itself with the block of its last login.
  std::string ProofUser, ProofPassword;
  // The login block is optional on the wire. A request that ends before it is still read to the
  // end, but HasProof is then false and the owner's proof fails.
  const bool HasProof = Remaining() > 0 && ReadLoginBlock(ProofUser, ProofPassword);
  TConfiguration& Configuration = Services().Configuration;
  auto Refuse = [&](std::uint16_t Code, TLogEventType Event, const char* Text) {
    return RefuseConnection(Code, Event, Text, SessionID);
  };
  if (FEncrypted == 0)
    return Refuse(VORLEX_REMOTEENCRYPTREQ, leMaxConnect,
                  "Admin re-connection rejected, encrypted connection required");
  if (!Configuration.CheckIPAddress(ClientAddress()))
    return Refuse(VORLEX_REMOTEADDRESSBLOCK, leAddressBlock,
                  "Admin re-connection rejected, address is blocked");
  // Called by the registry, under its lock, for the session with the requested id. A session
  // without a user can never be reclaimed. Password and administrator right are put to the
  // configuration again at each attempt and not remembered from the login, so a user who has since
  // lost the right is turned away.
  const TAdminSessionRegistry::TOwnerProof Proof = [&](const TAdminSession& Session) {
    return HasProof && !Session.UserName().empty() &&
           SameConfigName(Session.UserName(), ProofUser) &&
           Configuration.LoginUser(Session.UserName(), ProofPassword) &&
           Configuration.CheckForAdministrator(Session.UserName());
  };
  // Set only when the registry attaches the session, so it may be read only once Attached is true.
  TAdminSession* Session = nullptr;
  // While the old thread still holds the session, an attempt fails but closes that thread's
  // connection and reports it through StaleClosed. The wait, limited to 10000 ms or ten seconds,
  // gives the old thread time to detach so that a later attempt can succeed.
  const bool Attached = WaitToReattach(
      [&](bool& StaleClosed) {
        return FAdmin.Sessions.ReconnectAdminSession(*this, SessionID, Proof, StaleClosed, Session);
      },
      AdminReconnectWaitMs);
  // An unknown id, another client's identity, a failed proof and an old connection that never let
  // go all end here with one answer, so the client does not learn which it was.
  if (!Attached)
    return Refuse(VORLEX_REMOTECONNECT, leNoSession,
                  "Admin re-connection rejected, session not found");
  // The user is known only from the reclaimed session, so the count comes after attaching. On
  // refusal the session is still attached and named; when Reset detaches it, the registry keeps it
  // for another try.
  if (!CountUserConnection(Session->UserName()))
    return RefuseConnection(VORLEX_REMOTEMAXCONNECT, leMaxConnect,
                            "Connection rejected, max user connections reached", Session->Id());
  MarkLoggedIn();
  Log(lcInformation, leReconnect, "Admin re-connection accepted", Session->Id());
  ReplyEmpty(0);
  return true;
}

void TAdminThread::DoLogin() {
  std::string UserName, Password;
  const bool Readable = UnpackLogin(UserName, Password);
  TConfiguration& Configuration = Services().Configuration;
  // The pointer is dereferenced at once, so a login needs a session that DoConnectionParams has
  // already attached.
  TAdminSession& Session = *AdminSession();
  // Kept apart from the administrator check so that the reply can tell a wrong login from a valid
  // user who is no administrator. An unreadable block counts as a wrong login without asking the
  // configuration.
  const bool Valid = Readable && Configuration.LoginUser(UserName, Password);
  // The plain password is overwritten as soon as it has been used, before any branch logs or
  // replies.
  std::fill(Password.begin(), Password.end(), '\0');
  if (!Valid || !Configuration.CheckForAdministrator(UserName)) {
    LogLogin(lcWarning, leInvalidLogin, "Invalid admin login", UserName);
    ReplyEmpty(Valid ? VORLEX_REMOTENOTADMIN : VORLEX_REMOTEINVLOGIN);
    // Both kinds of refusal count. The first and second leave the connection open for another try;
    // the third makes 3 >= 3 true, and the connection closes only after the client has been sent
    // its answer.
    if (++FFailedLogins >= MaxFailedAdminLogins) CloseAfterReply = true;
  } else if (CountUserConnection(UserName)) {
    FAdmin.Sessions.LoginAdminSession(Session, UserName);
    MarkLoggedIn();
    LogLogin(lcInformation, leLogin, "Admin login", UserName);
    ReplyEmpty(0);
  } else {
    LogLogin(lcWarning, leMaxConnect, "Connection rejected, max user connections reached",
             UserName);
    ReplyEmpty(VORLEX_REMOTEMAXCONNECT);
  }
}

// The order matters: the log line needs the session's id, and RemoveAdminSession frees the
// session, so the reference must not be used after it. Unlike a lost connection, a logout leaves
// nothing to reconnect to.
void TAdminThread::DoLogout() {
  TAdminSession& Session = *AdminSession();
  Log(lcInformation, leLogout, "Logout", Session.Id());
  DropUserConnection();
  FAdmin.Sessions.RemoveAdminSession(Session);
}

// Ends the connection's hold on its user and session. A logged-in session is only detached and
// waits in the registry; one without a user is freed. No session is attached if the connection was
// refused, hence the null test.
void TAdminThread::Reset() {
  TBaseThread::Reset();
  LogConnectionClosed("Admin connection closed");
  DropUserConnection();
  if (TAdminSession* Session = AdminSession()) FAdmin.Sessions.DisconnectAdminSession(*Session);
}

// --- Administration ----------------------------------------------------------------------

bool TAdminThread::DoAdministration(std::uint16_t Code) {
  // Evaluation stops at the first group that claims the code. This works because a group unpacks
  // nothing before it has recognised the code; one that read ahead and then answered false would
  // leave the next group in the middle of the request.
  return DoUserRequest(Code) || DoDatabaseRequest(Code) || DoProcedureRequest(Code) ||
         DoPatternRequest(Code) || DoEventRequest(Code) || DoServerRequest(Code);
}

bool TAdminThread::DoUserRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  // The same test governs reading the field in an add or modify and writing it in the answer to a
  // get, so both directions agree for a given client.
  const bool WithMaxConnections = FClientVersion >= UserMaxConnectionsVersion;
  switch (Code) {
    case REQUEST_GETUSERNAMES: {
      std::vector<std::string> Names;
      Engine.GetServerUserNames(Names);
      // Begun only after the engine has answered, so an exception from the engine cannot leave a
      // half-packed successful reply.
      BeginReply();
      PackTextList(Names);
      EndPack();
      return true;
    }
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER: {
      // Each field is unpacked in a statement of its own: every call moves the read position, and
      // C++ does not fix the order in which function arguments are evaluated.
      const std::string Name = UnpackText();
      const std::string Password = UnpackText();
      const std::string Description = UnpackText();
      const bool Administrator = UnpackValue<std::uint8_t>() != 0;
      const std::uint16_t MaxConnections =
          WithMaxConnections ? UnpackValue<std::uint16_t>() : DefaultUserMaxConnections;
      if (Code == REQUEST_ADDUSER) {
        Engine.AddServerUser(Name, Password, Description, Administrator, MaxConnections);
      } else {
        Engine.ModifyServerUser(Name, Password, Description, Administrator, MaxConnections);
      }
      ReplyEmpty(0);
      return true;
    }
    case REQUEST_DELETEUSER:
      Engine.DeleteServerUser(UnpackText());
      ReplyEmpty(0);
      return true;
    case REQUEST_GETUSER: {
      std::string Password, Description;
      bool Administrator = false;
      std::uint16_t MaxConnections = 0;
      // Unpacking inside the argument list is fine here because the name is the request's only
      // field. The reply leaves the name out and sends the rest in the order an add request uses.
      Engine.GetServerUser(UnpackText(), Password, Description, Administrator, MaxConnections);
      BeginReply();
      PackText(Password);
      PackText(Description);
      PackValue<std::uint8_t>(Administrator ? 1 : 0);
      if (WithMaxConnections) PackValue<std::uint16_t>(MaxConnections);
      EndPack();
      return true;
    }
    default:
      return false;
  }
}

bool TAdminThread::DoDatabaseRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  switch (Code) {
    case REQUEST_GETDBNAMES: {
      std::vector<std::string> Names;
      Engine.GetServerDatabaseNames(Names);
      BeginReply();
      PackTextList(Names);
      EndPack();
      return true;
    }
    case REQUEST_ADDDB:
    case REQUEST_MODIFYDB: {
      // Add and modify share one layout, with the description ahead of the path; the answer to
      // REQUEST_GETDB keeps that order.
      const std::string Name = UnpackText();
      const std::string Description = UnpackText();
      const std::string Path = UnpackText();
      if (Code == REQUEST_ADDDB) {
        Engine.AddServerDatabase(Name, Description, Path);
      } else {
        Engine.ModifyServerDatabase(Name, Description, Path);
      }
      ReplyEmpty(0);
      return true;
    }
    case REQUEST_DELETEDB:
      Engine.DeleteServerDatabase(UnpackText());
      ReplyEmpty(0);
      return true;
    case REQUEST_GETDB: {
      std::string Description, Path;
      Engine.GetServerDatabase(UnpackText(), Description, Path);
      BeginReply();
      PackText(Description);
      PackText(Path);
      EndPack();
      return true;
    }
    default:
      return false;
  }
}

// Handles only a procedure's name and description. The users allowed on it have requests of their
// own, served by DoPatternRequest.
bool TAdminThread::DoProcedureRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  switch (Code) {
    case REQUEST_GETPROCNAMES: {
      std::vector<std::string> Names;
      Engine.GetServerProcedureNames(Names);
      BeginReply();
      PackTextList(Names);
      EndPack();
      return true;
    }
    case REQUEST_ADDPROC:
    case REQUEST_MODIFYPROC: {
      const std::string Name = UnpackText();
      const std::string Description = UnpackText();
      if (Code == REQUEST_ADDPROC) {
        Engine.AddServerProcedure(Name, Description);
      } else {
        Engine.ModifyServerProcedure(Name, Description);
      }
      ReplyEmpty(0);
      return true;
    }
    case REQUEST_DELETEPROC:
      Engine.DeleteServerProcedure(UnpackText());
      ReplyEmpty(0);
      return true;
    case REQUEST_GETPROC: {
      std::string Description;
      Engine.GetServerProcedure(UnpackText(), Description);
      BeginReply();
      PackText(Description);
      EndPack();
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The user patterns allowed on a database or a procedure: the same five
// requests on either.
struct TPatternRequests {
  // DoPatternRequest compares an incoming code with these five to find out whether the table is
  // the right one and which operation is meant.
  std::uint16_t Names, Add, Modify, Delete, Get;
  // The error of an empty pattern.
  std::uint16_t EmptyPattern;
  // Chooses the field of the error context that receives the owner's name: the procedure's or the
  // database's.
  bool Procedure;
  // Pointers to the engine's methods let one body serve both kinds of owner. This requires the
  // database and procedure methods to have the same signatures.
  void (TDataEngine::*GetNames)(const std::string&, std::vector<std::string>&);
  void (TDataEngine::*AddPattern)(const std::string&, const std::string&, std::uint32_t);
  void (TDataEngine::*ModifyPattern)(const std::string&, const std::string&, std::uint32_t);
  void (TDataEngine::*DeletePattern)(const std::string&, const std::string&);
  void (TDataEngine::*GetPattern)(const std::string&, const std::string&, std::uint32_t&);
};

// Filled by position. The request codes share one type, and so do the add and modify methods, so
// the compiler would not notice two of them swapped; the order must follow the struct.
constexpr TPatternRequests DatabasePatterns{REQUEST_GETDBUSERNAMES,
                                            REQUEST_ADDDBUSER,
                                            REQUEST_MODIFYDBUSER,
                                            REQUEST_DELETEDBUSER,
                                            REQUEST_GETDBUSER,
                                            VORLEX_REMOTEINVDBUSER,
                                            false,
                                            &TDataEngine::GetServerDatabaseUserNames,
                                            &TDataEngine::AddServerDatabaseUser,
                                            &TDataEngine::ModifyServerDatabaseUser,
                                            &TDataEngine::DeleteServerDatabaseUser,
                                            &TDataEngine::GetServerDatabaseUser};

constexpr TPatternRequests ProcedurePatterns{REQUEST_GETPROCUSERNAMES,
                                             REQUEST_ADDPROCUSER,
                                             REQUEST_MODIFYPROCUSER,
                                             REQUEST_DELETEPROCUSER,
                                             REQUEST_GETPROCUSER,
                                             VORLEX_REMOTEINVPROCUSER,
                                             true,
                                             &TDataEngine::GetServerProcedureUserNames,
                                             &TDataEngine::AddServerProcedureUser,
                                             &TDataEngine::ModifyServerProcedureUser,
                                             &TDataEngine::DeleteServerProcedureUser,
                                             &TDataEngine::GetServerProcedureUser};

}  // namespace

bool TAdminThread::DoPatternRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  for (const TPatternRequests* P : {&DatabasePatterns, &ProcedurePatterns}) {
    // REQUEST_GETPROCUSER, for example, matches none of the database codes, skips to the second
    // table and is recognised as its Get. The owner is unpacked only after a match, so an
    // unclaimed code leaves the request unread.
    if (Code != P->Names && Code != P->Add && Code != P->Modify && Code != P->Delete &&
        Code != P->Get)
      continue;
    // Every request names the database or procedure first.
    const std::string Owner = UnpackText();
    // Answered before the pattern is unpacked, because this request carries the owner alone.
    if (Code == P->Names) {
      std::vector<std::string> Names;
      (Engine.*P->GetNames)(Owner, Names);
      BeginReply();
      PackTextList(Names);
      EndPack();
      return true;
    }
    const std::string Pattern = UnpackText();
    if (Code == P->Delete) {
      (Engine.*P->DeletePattern)(Owner, Pattern);
    } else if (Code == P->Get) {
      // A get sends its own reply and returns; delete, add and modify share the empty reply at the
      // end.
      std::uint32_t Rights = 0;
      (Engine.*P->GetPattern)(Owner, Pattern, Rights);
      BeginReply();
      PackValue<std::uint32_t>(Rights);
      EndPack();
      return true;
    } else {
      const auto Rights = UnpackValue<std::uint32_t>();
      // Only an add is stopped here for an empty pattern; a modify hands it to the engine like any
      // other. The error raised is the table's own, so the client learns which kind of owner was
      // meant.
      if (Code == P->Add && Pattern.empty()) {
        TErrorContext Context{.ServerAddress = FAdmin.ServerName, .UserName = Pattern};
        (P->Procedure ? Context.ProcedureName : Context.DatabaseName) = Owner;
        RaiseEngineError(P->EmptyPattern, Context);
      }
      (Engine.*(Code == P->Add ? P->AddPattern : P->ModifyPattern))(Owner, Pattern, Rights);
    }
    ReplyEmpty(0);
    return true;
  }
  return false;
}

bool TAdminThread::DoEventRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  // Reads a plan in exactly the order in which REQUEST_GETEVENT packs one, so a field added here
  // has to be added there at the same place. The event's name comes first on the wire and is left
  // to the caller.
  auto ReadPlan = [&] {
    TServerEventPlan Plan;
    Plan.Description = UnpackText();
    Plan.RunType = UnpackValue<std::uint8_t>();
    Plan.StartDate = UnpackValue<double>();
    Plan.EndDate = UnpackValue<double>();
    Plan.StartTime = UnpackValue<double>();
    Plan.EndTime = UnpackValue<double>();
    Plan.Interval = UnpackValue<std::uint16_t>();
    // Each weekday travels as one byte, and any value but 0 means set: 1 0 0 0 0 0 2 sets Days[0]
    // and Days[6]. The loop runs to the plan's size, so the plan may not hold more than the seven
    // flags read; the twelve months work alike.
    std::uint8_t Days[7] = {};
    Unpack(Days, sizeof Days);
    for (std::size_t I = 0; I < Plan.Days.size(); ++I) Plan.Days[I] = Days[I] != 0;
    Plan.DayOfMonth = UnpackValue<std::uint8_t>();
    Plan.DayOfWeek = UnpackValue<std::uint8_t>();
    std::uint8_t Months[12] = {};
    Unpack(Months, sizeof Months);
    for (std::size_t I = 0; I < Plan.Months.size(); ++I) Plan.Months[I] = Months[I] != 0;
    return Plan;
  };
  switch (Code) {
    case REQUEST_GETEVENTNAMES: {
      std::vector<std::string> Names;
      Engine.GetServerEventNames(Names);
      BeginReply();
      PackTextList(Names);
      EndPack();
      return true;
    }
    case REQUEST_ADDEVENT:
    case REQUEST_MODIFYEVENT: {
      const std::string Name = UnpackText();
      // Must follow the name, as both advance the same read position.
      const TServerEventPlan Plan = ReadPlan();
      if (Code == REQUEST_ADDEVENT) {
        Engine.AddServerEvent(Name, Plan);
      } else {
        Engine.ModifyServerEvent(Name, Plan);
      }
      ReplyEmpty(0);
      return true;
    }
    case REQUEST_DELETEEVENT:
      Engine.DeleteServerEvent(UnpackText());
      ReplyEmpty(0);
      return true;
    case REQUEST_GETEVENT: {
      TServerEventPlan Plan;
      double LastRun = 0;
      Engine.GetServerEvent(UnpackText(), Plan, LastRun);
      BeginReply();
      PackText(Plan.Description);
      PackValue<std::uint8_t>(Plan.RunType);
      PackValue<double>(Plan.StartDate);
      PackValue<double>(Plan.EndDate);
      PackValue<double>(Plan.StartTime);
      PackValue<double>(Plan.EndTime);
      PackValue<std::uint16_t>(Plan.Interval);
      // Not zeroed, so the loop must fill all seven bytes before they are sent; that needs a plan
      // with exactly seven day flags. The month bytes below need twelve in the same way.
      std::uint8_t Days[7];
      for (std::size_t I = 0; I < Plan.Days.size(); ++I) Days[I] = Plan.Days[I] ? 1 : 0;
      Pack(Days, sizeof Days);
      PackValue<std::uint8_t>(Plan.DayOfMonth);
      PackValue<std::uint8_t>(Plan.DayOfWeek);
      std::uint8_t Months[12];
      for (std::size_t I = 0; I < Plan.Months.size(); ++I) Months[I] = Plan.Months[I] ? 1 : 0;
      Pack(Months, sizeof Months);
      // Follows the plan's fields because it is no part of the plan: an add or modify request has
      // no place for it, so a client can read the last run but not set it.
      PackValue<double>(LastRun);
      EndPack();
      return true;
    }
    default:
      return false;
  }
}

bool TAdminThread::DoServerRequest(std::uint16_t Code) {
  TDataEngine& Engine = FAdmin.Engine;
  // Texts answered through this helper pass through ShortString first, unlike the names and
  // descriptions that the other groups pack as the engine gives them.
  auto ReplyText = [&](const std::string& Text) {
    BeginReply();
    PackText(ShortString(Text));
    EndPack();
  };
  // The value is an argument, so it has been worked out before the reply is begun; an engine call
  // that throws leaves no reply started. The float and flag helpers work the same way.
  auto ReplyInt32 = [&](std::int32_t Value) {
    BeginReply();
    PackValue<std::int32_t>(Value);
    EndPack();
  };
  auto ReplyFloat = [&](double Value) {
    BeginReply();
    PackValue<double>(Value);
    EndPack();
  };
  auto ReplyFlag = [&](bool Value) {
    BeginReply();
    PackValue<std::uint8_t>(Value ? 1 : 0);
    EndPack();
  };
  switch (Code) {
    case REQUEST_MODIFYCONFIG: {
      // The request carries all nine values, never a part of them, so a client that changes one
      // must send the others back as they were. REQUEST_GETCONFIG packs them in the same order.
      TServerConfigValues Values;
      Values.DenyLogins = UnpackValue<std::uint8_t>() != 0;
      Values.MaxConnections = UnpackValue<std::uint16_t>();
      Values.ConnectTimeout = UnpackValue<std::uint16_t>();
      Values.DeadSessionInterval = UnpackValue<std::uint16_t>();
      Values.DeadSessionExpiration = UnpackValue<std::uint16_t>();
      Values.MaxDeadSessions = UnpackValue<std::uint16_t>();
      Values.TempDirectory = UnpackText();
      UnpackTextList(Values.AuthorizedAddresses);
      UnpackTextList(Values.BlockedAddresses);
      // The time-out is held to at least a minute, and the dead-session
      // sweep takes the new interval.
      Engine.ModifyServerConfig(Values);
      ReplyEmpty(0);
      return true;
    }
    case REQUEST_GETCONFIG: {
      TServerConfigValues Values;
      Engine.GetServerConfig(Values);
      BeginReply();
      PackValue<std::uint8_t>(Values.DenyLogins ? 1 : 0);
      PackValue<std::uint16_t>(Values.MaxConnections);
      PackValue<std::uint16_t>(Values.ConnectTimeout);
      PackValue<std::uint16_t>(Values.DeadSessionInterval);
      PackValue<std::uint16_t>(Values.DeadSessionExpiration);
      PackValue<std::uint16_t>(Values.MaxDeadSessions);
      PackText(ShortString(Values.TempDirectory));
      PackTextList(Values.AuthorizedAddresses);
      PackTextList(Values.BlockedAddresses);
      EndPack();
      return true;
    }
    case REQUEST_GETLOGCOUNT:
      ReplyInt32(Services().Log.GetLogCount());
      return true;
    case REQUEST_GETLOGRECORD: {
      TDataLogRecord Record;
      Services().Log.GetLogRecord(UnpackValue<std::int32_t>(), Record);
      // The record goes out in its own byte form, with no count or field added here. The local
      // keeps the bytes alive until Pack has run.
      const auto Bytes = Record.ToBytes();
      BeginReply();
      Pack(Bytes.data(), static_cast<std::uint32_t>(Bytes.size()));
      EndPack();
      return true;
    }
    case REQUEST_GETSERVERNAME:
      ReplyText(FAdmin.ServerName);
      return true;
    case REQUEST_GETSERVERDESC:
      ReplyText(FAdmin.ServerDescription);
      return true;
    case REQUEST_STARTSERVER:
      // The reply follows the call, so a success code tells the client that the start returned
      // without an exception; the stop below works alike.
      Engine.StartMainServer();
      ReplyEmpty(0);
      return true;
    case REQUEST_STOPSERVER:
      Engine.StopMainServer();
      ReplyEmpty(0);
      return true;
    case REQUEST_GETUPTIME:
      BeginReply();
      PackValue<std::int64_t>(Engine.GetServerUpTime());
      EndPack();
      return true;
    case REQUEST_GETMEMORYUSAGE:
      ReplyFloat(0);
      return true;
    case REQUEST_GETMAINPORT:
      // Obtained by a call at the time of the request, whereas the server's name and addresses are
      // read as stored values.
      ReplyInt32(FAdmin.MainPort());
      return true;
    case REQUEST_GETADMINPORT:
      ReplyInt32(FAdmin.AdminPort());
      return true;
    case REQUEST_GETMAINADDRESS:
      ReplyText(FAdmin.MainAddress);
      return true;
    case REQUEST_GETADMINADDRESS:
      ReplyText(FAdmin.AdminAddress);
      return true;
    case REQUEST_GETSESSIONS:
      ReplyInt32(Engine.GetServerSessionCount());
      return true;
    case REQUEST_GETCONNECTEDSESSIONS:
      ReplyInt32(Engine.GetServerConnectedSessionCount());
      return true;
    case REQUEST_GETSESSIONINFO: {
      TServerSessionInfo Info;
      // A session that is not found is no error: the result code is still 0 and the body is the
      // single byte 0. The client must test that byte before it reads on, since the other fields
      // follow only after a 1.
      const bool Found = Engine.GetServerSessionInfo(UnpackValue<std::int32_t>(), Info);
      BeginReply();
      PackValue<std::uint8_t>(Found ? 1 : 0);
      if (Found) {
        PackValue<std::uint32_t>(Info.Handle);
        PackValue<double>(Info.CreatedOn);
        PackValue<double>(Info.LastConnectedOn);
        PackText(ShortString(Info.UserName));
        PackText(ShortString(Info.Address));
        PackValue<std::uint8_t>(Info.Encrypted ? 1 : 0);
        PackText(ShortString(Info.LastAddress));
      }
      EndPack();
      return true;
    }
    case REQUEST_DISCONNECTSESSION:
      // The session is named by an unsigned 32-bit handle, the type in which
      // REQUEST_GETSESSIONINFO reports one, not by the signed number that request takes. A false
      // result travels as a 0 byte in a successful reply.
      ReplyFlag(Engine.DisconnectServerSession(UnpackValue<std::uint32_t>()));
      return true;
    case REQUEST_REMOVESESSION:
      ReplyFlag(Engine.RemoveServerSession(UnpackValue<std::uint32_t>()));
      return true;
    case REQUEST_GETDATETIME:
      ReplyFloat(OSLocalDateTime());
      return true;
    case REQUEST_GETUTCDATETIME:
      ReplyFloat(Engine.GetServerUTCDateTime());
      return true;
    default:
      // The last group of the chain: false here makes HandleReceive treat the code as an invalid
      // request.
      return false;
  }
}

}  // namespace vorlex
