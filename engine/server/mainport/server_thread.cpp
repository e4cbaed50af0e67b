/*
 * Serves one client connection of the main port: decodes each request code, runs its handler and
 * answers through the packing calls of the base thread. A connection gets its session from
 * DoConnectionParams or DoReconnect. DoLogin then ties a user to a new session, and the other
 * handlers work on the session that ServerSession() returns. Objects are named to the client by
 * handles recorded in that session, so a number is resolved only through its list. The static
 * callbacks at the end run the other way: the engine session calls them with the thread's address
 * to ask for paths, rights and progress.
 */
#include "engine/server/mainport/server_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/short_string.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/configuration.h"
#include "engine/server/log/server_log.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_session_registry.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Lowest client version that gets ServerBuildNumber in the connect reply. It compares with the raw
// version number, so 42299 goes without the field and 42300 receives it.
constexpr std::int64_t BuildNumberVersion = 42300;
constexpr std::int32_t ServerBuildNumber = 5;
constexpr const char* ServerEdition = "Server";

// Turns the callback owner value back into the thread. The value must have been made from a
// TServerThread pointer, since reinterpret_cast adjusts nothing, and the thread must still be
// alive. This is why a reattached session has its callbacks moved to the new thread.
TServerThread& ThreadOf(std::intptr_t Owner) {
  return *reinterpret_cast<TServerThread*>(Owner);
}

}  // namespace

// Passes the connection part of the services to the base and keeps the whole set in FMain, through
// which the handlers reach the session registry.
TServerThread::TServerThread(TMainPortServices& Services, int Socket, std::string PeerAddress)
    : TBaseThread(Services.Connection, Socket, std::move(PeerAddress)), FMain(Services) {}

TServerThread::~TServerThread() = default;

// The base holds the session under its own type, and the unchecked cast relies on the registry
// attaching only TServerSession objects to this thread. The result is null while no session is
// attached, so code that can run before connecting or after a logout has to test it.
TServerSession* TServerThread::ServerSession() const {
  return static_cast<TServerSession*>(Session());
}

// --- Handles ------------------------------------------------------------------------

std::uint32_t TServerThread::HandOut(const TSafeObject& Object, THandleKind Kind) {
  // Records the handle together with its kind before the number leaves the server. ResolveObject
  // refuses a handle that was not recorded here, so an object returned to a client without this
  // step could not be used in later requests.
  ServerSession()->Handles().Add(Object.Handle(), Kind);
  return Object.Handle();
}

// Takes the handle out of the session's list, after which ResolveObject answers null for it. It
// does not free the object itself.
void TServerThread::Forget(std::uint32_t Handle) {
  ServerSession()->Handles().Remove(Handle);
}

// Looks up a handle sent by the client. FromHandle takes nothing but the number, so the session's
// list must be asked first: it ties the handle to this session and to the expected kind. A
// cursor's handle sent where a statement is expected gives null, as does any handle when no
// session is attached.
TSafeObject* TServerThread::ResolveObject(std::uint32_t Handle, THandleKind Kind) {
  TServerSession* Session = ServerSession();
  if (Session == nullptr || !Session->Handles().Has(Handle, Kind)) return nullptr;
  return TSafeObject::FromHandle(Handle);
}

// Answers a bad handle with the same error as an invalid request, raised as an engine error rather
// than returned.
void TServerThread::RefuseHandle() {
  RaiseEngineError(VORLEX_REMOTEINVREQUEST);
}

// --- Dispatch ----------------------------------------------------------------------

void TServerThread::HandleReceive(std::uint16_t Code) {
  // The base gets the first look at the code. What it handles, signalled by true, must not reach
  // the switch, or the request would be answered twice or end in DoInvalidRequest.
  if (HandleSessionRequest(Code)) return;
  // clang-format off
  switch (Code) {
    // Session.
    case REQUEST_LOGOUT: DoLogout(); break;
    case REQUEST_SESSIONPARAMS: DoSessionParams(); break;
    // Databases.
    case REQUEST_DELALLMEMTABLES: DoDeleteAllMemoryTables(); break;
    case REQUEST_GETTABLENAMES: DoGetTableNames(); break;
    case REQUEST_OPENDATADIR: DoOpenDataDirectory(); break;
    case REQUEST_CLOSEDATADIR: DoCloseDataDirectory(); break;
    case REQUEST_ADDPASSWORD: DoAddPassword(); break;
    case REQUEST_DELPASSWORD: DoDeletePassword(); break;
    case REQUEST_DELALLPASSWORDS: DoDeleteAllPasswords(); break;
    case REQUEST_STARTTRANS: DoStartTransaction(); break;
    case REQUEST_COMMITTRANS: DoCommitTransaction(); break;
    case REQUEST_ROLLBACKTRANS: DoRollbackTransaction(); break;
    case REQUEST_BACKUP: DoBackup(); break;
    case REQUEST_BACKUPINFO: DoBackupInfo(); break;
    case REQUEST_RESTORE: DoRestore(); break;
    case REQUEST_MODIFYOWNPASSWORD: DoModifyOwnPassword(); break;
    case REQUEST_GETDBNAMES: DoGetDatabaseNames(); break;
    case REQUEST_GETPROCNAMES: DoGetProcedureNames(); break;
    case REQUEST_GETDBUSER: DoGetDatabaseUser(); break;
    // Cursors and record blocks.
    case REQUEST_CREATECURSOR: DoCreateCursor(); break;
    case REQUEST_OPENCURSOR: DoOpenCursor(); break;
    case REQUEST_CLOSECURSOR: DoCloseCursor(); break;
    case REQUEST_FREECURSOR: DoFreeCursor(); break;
    case REQUEST_SETINDEXNAME: DoSetIndexName(); break;
    case REQUEST_SETTOBEGIN: DoSetToBegin(); break;
    case REQUEST_SETTOEND: DoSetToEnd(); break;
    case REQUEST_SETTORECNO: DoSetToRecordNumber(); break;
    case REQUEST_SETTOCURSOR: DoSetToCursor(); break;
    case REQUEST_GETCURRECORD: DoGetCurrentRecord(); break;
    case REQUEST_CLONECURRECORD: DoCloneCurrentRecord(); break;
    // Both directions share one handler: true reads forward, false reads backward.
    case REQUEST_GETNEXTRECORD: DoReadRecords(true); break;
    case REQUEST_GETPRIORRECORD: DoReadRecords(false); break;
    case REQUEST_APPENDRECORD: DoAppendRecord(); break;
    case REQUEST_MODIFYRECORD: DoModifyRecord(); break;
    case REQUEST_DELETERECORD: DoDeleteRecord(); break;
    case REQUEST_CANCELRECORD: DoCancelRecord(); break;
    case REQUEST_FLUSHBUFFERS: DoFlushBuffers(); break;
    case REQUEST_FLUSHOSBUFFERS: DoFlushOSBuffers(); break;
    case REQUEST_REFRESH: DoRefresh(); break;
    case REQUEST_SETTOBOOKMARK: DoSetToBookmark(); break;
    case REQUEST_FIND: DoFind(); break;
    case REQUEST_LOCATE: DoLocate(); break;
    case REQUEST_SETRANGE: DoSetRange(); break;
    case REQUEST_RESETRANGE: DoResetRange(); break;
    case REQUEST_LOCKTABLE: DoLockTable(); break;
    case REQUEST_UNLOCKTABLE: DoUnlockTable(); break;
    case REQUEST_UNLOCKRECORD: DoUnlockRecord(); break;
    // One handler serves both requests, with true to lock and false to unlock.
    case REQUEST_LOCKSEMAPHORE: DoLockSemaphore(true); break;
    case REQUEST_UNLOCKSEMAPHORE: DoLockSemaphore(false); break;
    case REQUEST_GETDATAHEADER: DoGetDataHeader(); break;
    case REQUEST_TABLEEXISTS: DoTableExists(); break;
    case REQUEST_TABLESIZE: DoTableSize(); break;
    case REQUEST_TEXTINDEXPARAMS: DoTextIndexParams(); break;
    // Record blocks.
    case REQUEST_READNEXTRECORDBLOCK:
    // The six read requests share one handler and differ only in where the block starts, so the
    // code itself is passed on to tell them apart.
    case REQUEST_READPRIORRECORDBLOCK:
    case REQUEST_READFIRSTRECORDBLOCK:
    case REQUEST_READLASTRECORDBLOCK:
    case REQUEST_READABSOLUTERECORDBLOCK:
    case REQUEST_READBOOKMARKRECORDBLOCK: DoReadRecordBlock(Code); break;
    case REQUEST_REFRESHRECORDBLOCK: DoRefreshRecordBlock(); break;
    // The flag separates adding (true) from updating (false). The same pattern serves import and
    // export, and primary and secondary indexes, below.
    case REQUEST_ADDRECORDBLOCK: DoWriteRecordBlock(true); break;
    case REQUEST_UPDATERECORDBLOCK: DoWriteRecordBlock(false); break;
    case REQUEST_DELETERECORDBLOCK: DoDeleteRecordBlock(); break;
    // Tables and BLOBs.
    case REQUEST_CREATETABLE: DoCreateTable(); break;
    case REQUEST_ALTERTABLE: DoAlterTable(); break;
    case REQUEST_REPAIRTABLE: DoRepairTable(); break;
    case REQUEST_UPGRADETABLE: DoUpgradeTable(); break;
    case REQUEST_EMPTYTABLE: DoEmptyTable(); break;
    case REQUEST_DELETETABLE: DoDeleteTable(); break;
    case REQUEST_RENAMETABLE: DoRenameTable(); break;
    case REQUEST_OPTIMIZETABLE: DoOptimizeTable(); break;
    case REQUEST_COPYTABLE: DoCopyTable(); break;
    case REQUEST_IMPORTTABLE: DoImportExportTable(true); break;
    case REQUEST_EXPORTTABLE: DoImportExportTable(false); break;
    case REQUEST_ADDPRIMARYINDEX: DoAddIndex(true); break;
    case REQUEST_ADDSECONDARYINDEX: DoAddIndex(false); break;
    case REQUEST_DELETEINDEX: DoDeleteIndex(); break;
    case REQUEST_DELETEALLINDEXES: DoDeleteAllIndexes(); break;
    case REQUEST_OPENBLOB: DoOpenBlob(); break;
    case REQUEST_FREEBLOB: DoFreeBlob(); break;
    case REQUEST_FREEALLBLOBS: DoFreeAllBlobs(); break;
    case REQUEST_GETBLOB: DoGetBlob(); break;
    case REQUEST_PUTBLOB: DoPutBlob(); break;
    case REQUEST_TRUNCATEBLOB: DoTruncateBlob(); break;
    case REQUEST_GETBLOBSIZE: DoGetBlobSize(); break;
    // Streams, filters, statements and the server itself.
    case REQUEST_LOADFROMSTREAM: DoLoadFromStream(); break;
    case REQUEST_SAVETOSTREAM: DoSaveToStream(); break;
    case REQUEST_ADDEXPRFILTER: DoAddExprFilter(); break;
    case REQUEST_ADDCALLBACKFILTER: DoAddCallbackFilter(); break;
    case REQUEST_DROPFILTER: DoDropFilter(); break;
    case REQUEST_ACTIVATEFILTER: DoActivateFilter(); break;
    case REQUEST_DEACTIVATEFILTER: DoDeactivateFilter(); break;
    case REQUEST_CREATESTMT: DoCreateStatement(); break;
    case REQUEST_PREPARESTMT: DoPrepareStatement(); break;
    case REQUEST_EXECUTESTMT: DoExecuteStatement(); break;
    case REQUEST_FREESTMT: DoFreeStatement(); break;
    case REQUEST_SAVERESULT: DoSaveResult(); break;
    case REQUEST_GETSERVERNAME: DoGetServerName(); break;
    case REQUEST_GETSERVERDESC: DoGetServerDesc(); break;
    case REQUEST_GETDATETIME: DoGetDateTime(); break;
    case REQUEST_GETUTCDATETIME: DoGetUTCDateTime(); break;
    case REQUEST_PROCEDURE: DoProcedure(); break;
    // Codes without a case still go to a handler, so an unknown request is dealt with instead of
    // being dropped silently.
    default: DoInvalidRequest(); break;
  }
  // clang-format on
}

// Tells whether a request may run while an earlier one is still waiting for the client's answer to
// a callback. The list names what is refused and the default allows, so a new request that frees
// or closes something in use has to be added here.
bool TServerThread::AllowedDuringCallback(std::uint16_t Code) const {
  // Requests that close the session, free objects or change a cursor's
  // filters could free what the waiting request uses.
  switch (Code) {
    // These three set up or replace the session or its user, which the waiting request is still
    // working with.
    case REQUEST_CONNECTPARAMS:
    case REQUEST_RECONNECT:
    case REQUEST_LOGIN:
    case REQUEST_LOGOUT:
    case REQUEST_CLOSEDATADIR:
    case REQUEST_CLOSECURSOR:
    case REQUEST_FREECURSOR:
    case REQUEST_FREESTMT:
    // A callback filter may be waiting in the middle of its cursor's filter
    // list: changing the list then would free or move what is evaluated.
    case REQUEST_ADDEXPRFILTER:
    case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_DROPFILTER:
    case REQUEST_ACTIVATEFILTER:
    case REQUEST_DEACTIVATEFILTER:
      return false;
    default:
      return true;
  }
}

// --- Session requests ----------------------------------------------------------------

bool TServerThread::DoConnectionParams() {
  // The fields are read in the order the client packed them, and each read moves on through the
  // request. Reordering them or changing a width would shift all that follow.
  FClientVersion = UnpackValue<std::int64_t>();
  FEncrypted = UnpackValue<std::uint8_t>();
  FClientID = UnpackText();
  FClientThreadValue = UnpackValue<std::uint32_t>();
  TConfiguration& Configuration = Services().Configuration;
  auto Refuse = [&](std::uint16_t Code, TLogEventType Event, const char* Text) {
    return RefuseConnection(Code, Event, Text, 0);
  };
  // Integer division keeps the major part: 42300 / 10000 is 4, so versions 40000 to 49999 pass,
  // while 39999 gives 3 and 50000 gives 5.
  if (FClientVersion / 10000 != 4)
    return Refuse(VORLEX_REMOTEVERSION, leMaxConnect,
                  "Connection rejected, incorrect client version");
  if (Services().EncryptedOnly && FEncrypted == 0)
    return Refuse(VORLEX_REMOTEENCRYPTREQ, leMaxConnect,
                  "Connection rejected, encrypted connection required");
  // MaxConnections bounds the sessions that logged in, checked at login:
  // strangers who never log in cannot keep users out.
  if (!Configuration.CheckIPAddress(ClientAddress()))
    return Refuse(VORLEX_REMOTEADDRESSBLOCK, leAddressBlock,
                  "Connection rejected, address is blocked");
  // The session is made only after the checks above, so a client refused by them leaves nothing in
  // the registry. From here on ServerSession() is this session, still without a user.
  TServerSession& Session = FMain.Sessions.ConnectServerSession(*this);
  LogBeforeLogin(lcInformation, leConnect, "Connection accepted", Session.Id());
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Session.Id());
  PackValue<std::int64_t>(ServerEngineVersion);
  // The field sits in the middle of the reply, before the edition text. An older client does not
  // expect it and would read its bytes as the start of that text.
  if (FClientVersion >= BuildNumberVersion) PackValue<std::int32_t>(ServerBuildNumber);
  PackText(ServerEdition);
  EndPack();
  return true;
}

// Attaches this connection to a session kept from an earlier one. The limits and the address are
// checked before the registry is asked, and the session takes the place of a login: on success the
// thread is marked logged in without DoLogin having run.
bool TServerThread::DoReconnect() {
  FClientVersion = UnpackValue<std::int64_t>();
  // Here the session id comes between the version and the encryption flag, unlike in
  // DoConnectionParams.
  const auto SessionID = UnpackValue<std::uint32_t>();
  FEncrypted = UnpackValue<std::uint8_t>();
  FClientID = UnpackText();
  FClientThreadValue = UnpackValue<std::uint32_t>();
  // The owner proves itself with the block of its last login.
  std::string ProofUser, ProofPassword;
  // The block is read only if bytes are left. Without one, or with one that cannot be read,
  // HasProof stays false and Proof below fails for any session.
  const bool HasProof = Remaining() > 0 && ReadLoginBlock(ProofUser, ProofPassword);
  TConfiguration& Configuration = Services().Configuration;
  auto Refuse = [&](std::uint16_t Code, TLogEventType Event, const char* Text) {
    return RefuseConnection(Code, Event, Text, SessionID);
  };
  if (Services().EncryptedOnly && FEncrypted == 0)
    return Refuse(VORLEX_REMOTEENCRYPTREQ, leMaxConnect,
                  "Re-connection rejected, encrypted connection required");
  // Uses >= because this connection would add one more: with a limit of 10, nine connected users
  // let it in and ten do not.
  if (FMain.Sessions.LoggedInConnectedCount() >= Configuration.GetServer().MaxConnections)
    return Refuse(VORLEX_REMOTEMAXCONNECT, leMaxConnect,
                  "Re-connection rejected, max connections reached");
  if (!Configuration.CheckIPAddress(ClientAddress()))
    return Refuse(VORLEX_REMOTEADDRESSBLOCK, leAddressBlock,
                  "Re-connection rejected, address is blocked");
  // The registry calls this with its lock held. The cheap tests come first, so the password is
  // checked only for a session that has a user, whose name matches and whose login used the same
  // encryption setting as this connection. LoginUser is the check DoLogin makes, so a password no
  // longer accepted there does not work here either.
  const TServerSessionRegistry::TOwnerProof Proof = [&](const TServerSession& Session) {
    return HasProof && !Session.UserName().empty() &&
           SameConfigName(Session.UserName(), ProofUser) &&
           Session.LoginEncrypted() == (FEncrypted != 0) &&
           Configuration.LoginUser(Session.UserName(), ProofPassword);
  };
  TServerSession* Session = nullptr;
  // An older thread may still hold the session when its client returns. The registry then closes
  // that connection, sets StaleClosed and answers false, and the attempt has to be repeated once
  // that thread has let go. ReconnectAttachWaitMs is the limit given for this.
  const bool Attached = WaitToReattach(
      [&](bool& StaleClosed) {
        return FMain.Sessions.ReconnectServerSession(*this, SessionID, Proof, StaleClosed, Session);
      },
      ReconnectAttachWaitMs);
  // An unknown id, a failed proof and a session not released in time all get this one answer, so
  // the reply does not tell the client which it was.
  if (!Attached)
    return Refuse(VORLEX_REMOTECONNECT, leNoSession, "Re-connection rejected, session not found");
  // The user's name is taken from the session, so the per-user count can be made only after the
  // attach succeeded.
  if (!CountUserConnection(Session->UserName()))
    return RefuseConnection(VORLEX_REMOTEMAXCONNECT, leMaxConnect,
                            "Connection rejected, max user connections reached", Session->Id());
  MarkLoggedIn();
  Log(lcInformation, leReconnect, "Re-connection accepted", Session->Id());
  ReplyEmpty(0);
  return true;
}

// Needs a session from DoConnectionParams. Each outcome logs and replies once; only the one where
// both limits have room binds the user to the session.
void TServerThread::DoLogin() {
  std::string UserName, Password;
  const bool Readable = UnpackLogin(UserName, Password);
  TConfiguration& Configuration = Services().Configuration;
  TServerSession& Session = *ServerSession();
  // Tested before the password, so attempts made while logins are denied do not add to
  // FFailedLogins.
  if (Configuration.GetServer().DenyLogins) {
    LogLogin(lcWarning, leLoginDenied, "Login denied", UserName);
    ReplyEmpty(VORLEX_REMOTENOLOGIN);
  } else if (!Readable || !Configuration.LoginUser(UserName, Password)) {
    // A block that cannot be read and a wrong password get the same answer and count alike as a
    // failure.
    LogLogin(lcWarning, leInvalidLogin, "Invalid login", UserName);
    ReplyEmpty(VORLEX_REMOTEINVLOGIN);
    // A client asks its user three times; more is guessing.
    if (++FFailedLogins >= MaxFailedLogins) CloseAfterReply = true;
  } else if (CountUserConnection(UserName)) {
    // Two limits apply in turn: CountUserConnection has already taken a place for this user, and
    // the registry now checks the total and records the login under its lock. When it answers
    // false the session is unchanged, but the user's place must be given back, as done below, or
    // it would stay counted for a login that never happened.
    if (FMain.Sessions.LoginServerSession(Session, UserName,
                                          Configuration.GetServer().MaxConnections)) {
      MarkLoggedIn();
      // Kept on the session because it outlives this thread: DoReconnect compares it with the
      // encryption flag of the new connection.
      Session.SetLoginEncrypted(FEncrypted != 0);
      LogLogin(lcInformation, leLogin, "Login", UserName);
      ReplyEmpty(0);
    } else {
      DropUserConnection();
      LogLogin(lcWarning, leMaxConnect, "Connection rejected, max connections reached", UserName);
      ReplyEmpty(VORLEX_REMOTEMAXCONNECT);
      // As a refused connection was: the client is told, then let go.
      CloseAfterReply = true;
    }
  } else {
    // No place was taken here, so there is none to give back. The connection stays open, unlike
    // when the server's total is reached, and the client may try another user.
    LogLogin(lcWarning, leMaxConnect, "Connection rejected, max user connections reached",
             UserName);
    ReplyEmpty(VORLEX_REMOTEMAXCONNECT);
  }
  // Overwrites the password's characters before the string releases its memory. The branches above
  // do not return early, so each of them passes through here.
  std::fill(Password.begin(), Password.end(), '\0');
}

void TServerThread::DoLogout() {
  TServerSession& Session = *ServerSession();
  Log(lcInformation, leLogout, "Logout", Session.Id());
  DropUserConnection();
  // Must come last, because it frees the session and leaves the Session reference dangling. The
  // log line above still needs its id.
  FMain.Sessions.RemoveServerSession(Session);
}

void TServerThread::DoSessionParams() {
  TDataSession& Data = ServerSession()->DataSession();
  // All six values are read before the first is applied, so a read that raises leaves the
  // session's settings as they were. The order and widths are those of the request.
  const bool ForceBufferFlush = UnpackValue<std::uint8_t>() != 0;
  const bool StrictChangeDetection = UnpackValue<std::uint8_t>() != 0;
  const auto LockRetryCount = UnpackValue<std::uint8_t>();
  const auto LockWaitTime = UnpackValue<std::uint16_t>();
  const auto LockProtocol = UnpackValue<std::uint8_t>();
  const auto ProgressSteps = UnpackValue<std::uint16_t>();
  Data.SetForceBufferFlush(ForceBufferFlush);
  Data.SetStrictChangeDetection(StrictChangeDetection);
  Data.SetLockRetries(LockRetryCount);
  Data.SetLockWait(LockWaitTime);
  Data.SetLockProtocol(LockProtocol);
  Data.SetProgress(ProgressSteps);
  ReplyEmpty(0);
}

// Ends the connection's use of the thread. The session goes last because the registry may free it:
// one with a user is kept for DoReconnect, one without is not. There may be none, as when the
// client was refused before a session was made.
void TServerThread::Reset() {
  TBaseThread::Reset();
  LogConnectionClosed("Connection closed");
  DropUserConnection();
  if (TServerSession* Session = ServerSession()) FMain.Sessions.DisconnectServerSession(*Session);
}

// --- Rights ----------------------------------------------------------------------------

void TServerThread::CheckRight(const std::string& UserName, const TDataDirectory& Database,
                               std::uint8_t Right) {
  // Values past srRestore are not looked up in the mask and return without an error.
  if (Right > srRestore) return;
  // Right is a bit number, not a mask: a value of 3 tests 1 << 3, which is 8, so Rights of 12 (8 +
  // 4) grants it and Rights of 4 does not.
  if ((Database.Rights & (std::uint32_t{1} << Right)) != 0) return;
  RaiseEngineError(VORLEX_REMOTENOTAUTH,
                   {.UserName = UserName, .DatabaseName = Database.DataDirectoryName});
}

// This and the checks below each fix one right for CheckRight. They return normally when it is
// granted and raise otherwise, so a handler must call them before it changes anything. The user
// name serves only the error; the decision rests on the rights held in D.
void TServerThread::CheckRead(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srRead);
}
void TServerThread::CheckInsert(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srInsert);
}
void TServerThread::CheckUpdate(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srUpdate);
}
void TServerThread::CheckDelete(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srDelete);
}
void TServerThread::CheckCreate(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srCreate);
}
void TServerThread::CheckAlter(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srAlter);
}
void TServerThread::CheckDrop(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srDrop);
}
void TServerThread::CheckRename(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srRename);
}
void TServerThread::CheckMaintain(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srMaintain);
}
void TServerThread::CheckBackup(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srBackup);
}
void TServerThread::CheckRestore(const std::string& U, const TDataDirectory& D) {
  CheckRight(U, D, srRestore);
}

// --- The engine session's callbacks --------------------------------------------------------

bool TServerThread::SessionPasswordCallback(std::intptr_t Owner) {
  return ThreadOf(Owner).PasswordCallback();
}

// Gives the engine the directory behind a database name. An unknown name, or one CheckForDatabase
// does not grant this user, raises instead of answering false.
bool TServerThread::SessionGetPathCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                           std::string& Path, int PathMax) {
  TServerThread& Thread = ThreadOf(Owner);
  TServerSession& Session = *Thread.ServerSession();
  // Tested before the configuration, so this name leads to the session's own in-memory path even
  // if a configured database is called the same.
  if (SameConfigName(DatabaseName, "Memory")) {
    // Cuts the path to PathMax characters; a negative PathMax counts as 0 and gives an empty path.
    Path = Session.MemoryPath().substr(0, static_cast<std::size_t>(std::max(PathMax, 0)));
    return true;
  }
  if (!Thread.Services().Configuration.CheckForDatabase(Session.UserName(), DatabaseName, Path))
    RaiseEngineError(VORLEX_REMOTENODB, {.DatabaseName = DatabaseName});
  if (Path.size() > static_cast<std::size_t>(std::max(PathMax, 0)))
    Path.resize(static_cast<std::size_t>(PathMax));
  return true;
}

bool TServerThread::SessionGetRightsCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                             std::uint32_t& Rights) {
  TServerThread& Thread = ThreadOf(Owner);
  if (SameConfigName(DatabaseName, "Memory")) {
    // The in-memory database has no entry to look rights up in: its path belongs to the session,
    // and its user gets the full administrator set. Other names get what the configuration grants
    // this user.
    Rights = TConfiguration::GetAdminRights();
  } else {
    Rights = Thread.Services().Configuration.GetDatabaseRights(Thread.ServerSession()->UserName(),
                                                               DatabaseName);
  }
  return true;
}

bool TServerThread::SessionCheckRightsCallback(std::intptr_t Owner, TSafeObject* Object,
                                               std::uint8_t Right) {
  TServerThread& Thread = ThreadOf(Owner);
  // Only database objects carry a rights mask. The cast gives null for another type or a null
  // Object, and no check is made then. A missing right leaves through the exception from
  // CheckRight, so the true below means only that nothing was raised.
  if (const auto* Database = dynamic_cast<const TDataDirectory*>(Object))
    Thread.CheckRight(Thread.ServerSession()->UserName(), *Database, Right);
  return true;
}

bool TServerThread::SessionProcedureProgressCallback(std::intptr_t Owner, const std::string& Status,
                                                     std::uint16_t Percent, bool& Abort) {
  // A request to stop travels back through Abort, which the thread's method may set. The return
  // value is true either way and does not carry it.
  ThreadOf(Owner).ProcedureProgressCallback(Status, Percent, Abort);
  return true;
}

}  // namespace vorlex
