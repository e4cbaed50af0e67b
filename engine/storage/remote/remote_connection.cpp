/*
 * Runs the client end of a remote session: connecting, logging in, exchanging requests for
 * replies, reconnecting and pinging. A request sets FRequestCode, is packed into FRequest between
 * BeginPack and EndPack, and is sent; the answer is then read from FReply. Callbacks, reconnects
 * and pings use the same buffers, so an exchange runs inside a TRequestScope and a nested one sets
 * the outer frame aside with TSavedRequest. Login must have succeeded once before Reconnect can
 * work, because it leaves the login block that proves who owns the session.
 */
#include "engine/storage/remote/remote_connection.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/objects/thread_timer.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/remote/ping_thread.h"
#include "engine/storage/remote/repeatable_requests.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Versions that change what a reply carries.
constexpr std::int64_t BuildNumberVersion = 42300;
// Error replies from older servers end after their texts, without a line and column.
constexpr std::int64_t ErrorPositionVersion = 40900;
constexpr std::int64_t MemoryTablesVersion = 42000;
constexpr int MaxLoginTries = 3;

// Keeps the request being built aside while another exchange runs inside
// it (a reconnect, a callback's answer), and puts it back afterwards.
class TSavedRequest {
 public:
  // Scopes may nest: Receive saves the frame around a password callback and AnswerCallback saves
  // again inside it. Each destructor puts back its own level, also when an exception passes
  // through.
  TSavedRequest(TFramePacker& Request, std::uint16_t& Code)
      : FRequest(Request), FCode(Code), FSaved(std::move(Request)), FSavedCode(Code) {
    // A moved-from packer is in no known state, so the nested exchange starts with a fresh one.
    FRequest = TFramePacker();
  }
  ~TSavedRequest() {
    FRequest = std::move(FSaved);
    FCode = FSavedCode;
  }
  TSavedRequest(const TSavedRequest&) = delete;
  TSavedRequest& operator=(const TSavedRequest&) = delete;

 private:
  TFramePacker& FRequest;
  std::uint16_t& FCode;
  TFramePacker FSaved;
  std::uint16_t FSavedCode;
};

// Runs one request under the session's lock.
class TRequestScope {
 public:
  explicit TRequestScope(TRemoteConnection& Connection) : FConnection(Connection) {
    FConnection.StartRemoteRequest();
  }
  ~TRequestScope() { FConnection.EndRemoteRequest(); }
  TRequestScope(const TRequestScope&) = delete;
  TRequestScope& operator=(const TRequestScope&) = delete;

 private:
  TRemoteConnection& FConnection;
};

// Whether an engine error means the connection was lost.
bool LostConnection(const EVORLEXEngineError& E) {
  return E.ErrorCode == VORLEX_REMOTECOMMLOST;
}

}  // namespace

// The ping thread as the timer's handler reaches it.
struct TPingShared {
  // Guards Thread. PulsePing pulses under this lock and StopPinging takes the thread out under it,
  // so a pulse cannot reach a thread that is being destroyed.
  std::mutex Mutex;
  std::shared_ptr<TPingThread> Thread;
};

namespace {

// Pulses the ping thread unless a ping is already on its way.
void PulsePing(TPingShared& Shared, TDataSession& Session) {
  std::lock_guard<std::mutex> Lock(Shared.Mutex);
  // Tested before the flag is set; otherwise it would be set with no thread there to clear it.
  if (!Shared.Thread) return;
  // Tests and sets in one step. The flag stays set until Ping ends or StopPinging clears it, so
  // ticks during a slow ping are dropped, not queued.
  if (Session.RequestInProgress.exchange(true)) return;
  Shared.Thread->Pulse();
}

}  // namespace

TRemoteConnection::TRemoteConnection(TDataSession& Session)
    : FSession(Session), FPing(std::make_shared<TPingShared>()) {}

TRemoteConnection::~TRemoteConnection() {
  // The ping thread calls back into this object, so it has to end before the members go.
  StopPinging();
}

// Makes the connection on first use and leaves it with the session, which owns it. The cast relies
// on RemoteLink holding nothing but a TRemoteConnection.
TRemoteConnection& TRemoteConnection::Of(TDataSession& Session) {
  if (!Session.RemoteLink) Session.RemoteLink = std::make_unique<TRemoteConnection>(Session);
  return static_cast<TRemoteConnection&>(*Session.RemoteLink);
}

// --- One request -------------------------------------------------------------

void TRemoteConnection::StartRemoteRequest() {
  FSession.StartRemoteRequest();
}

void TRemoteConnection::EndRemoteRequest() {
  // Both buffers are resized before the session is let go, since the next request uses the same
  // ones. Whatever is needed from a reply must be read before the scope ends.
  ResizeSendBuffer(FrameKeptBufferSize, true);
  ResizeReceiveBuffer(FrameKeptBufferSize, true);
  FSession.EndRemoteRequest();
}

void TRemoteConnection::BeginPack() {
  FRequest.BeginPack();
}

// Null while Connecting, so the connect and reconnect exchanges go without frame encryption; they
// are what tells the server whether it is wanted. Sending and receiving both ask here and so
// agree.
void* TRemoteConnection::FrameCipher() const {
  return FSession.RemoteEncryption && !FSession.Connecting ? FSession.SessionCipher : nullptr;
}

void TRemoteConnection::EndPack() {
  // Seals the frame with the code, version and cipher of this moment, so FRequestCode must be set
  // before. SendReceive may send the same sealed frame again after a reconnect, which leaves
  // SessionCipher as it was.
  FRequest.EndPack({.Code = FRequestCode,
                    .Compression = FSession.RemoteCompression,
                    .ReduceSmall = FSession.RemoteVersion >= FrameReducedLevelVersion,
                    .Cipher = FrameCipher(),
                    .Compressor = &FCompressor});
}

void TRemoteConnection::RaiseRemote(std::uint16_t Code) const {
  RaiseEngineError(Code, {.ServerAddress = FSession.GetRemoteLocation()});
}

void TRemoteConnection::Trace(std::uint8_t Kind, std::uint32_t Start, std::uint16_t Code,
                              std::uint32_t Bytes) {
  if (!FSession.RemoteTrace) return;
  TDataTraceRecord Record;
  Record.DateTime = OSLocalDateTime();
  Record.EventType = static_cast<TDataTraceEventType>(Kind);
  Record.Duration = OSCalcElapsedTime(Start, OSGetTickCount());
  Record.RemoteEncryption = FSession.RemoteEncryption;
  Record.RemoteCompression = FSession.RemoteCompression;
  Record.RemoteHost = FSession.RemoteHost;
  Record.RemoteAddress = FSession.RemoteAddress;
  Record.RemotePort = FSession.RemotePort;
  Record.RemoteService = FSession.RemoteService;
  Record.RemoteUser = FSession.RemoteUser;
  if (Kind == teRequest) {
    Record.RequestCode = Code;
    Record.RequestName = ShortString(TDataEngine::TranslateRequestConstant(Code));
    Record.RequestSize = static_cast<std::int32_t>(Bytes);
  } else if (Kind == teReply) {
    Record.ReplyResultCode = Code;
    Record.ReplyResultName = ShortString(TDataEngine::TranslateErrorConstant(Code));
    Record.ReplySize = static_cast<std::int32_t>(Bytes);
  }
  FSession.DoTrace(Record);
}

// Reports failure instead of raising, so that SendReceive and SendOnly can try again. A frame is
// traced only once it has been sent whole.
bool TRemoteConnection::InternalSend() {
  const std::uint32_t Start = OSGetTickCount();
  if (!FTransport.Send(FRequest.Data(), FRequest.Total(), *this)) return false;
  Trace(teRequest, Start, FRequestCode, FRequest.Total());
  return true;
}

void TRemoteConnection::SendProgress(std::uint32_t Bytes, std::uint16_t Percent) {
  FSession.DoSendProgress(static_cast<std::int32_t>(Bytes), Percent);
}

void TRemoteConnection::ReceiveProgress(std::uint32_t Bytes, std::uint16_t Percent) {
  FSession.DoReceiveProgress(static_cast<std::int32_t>(Bytes), Percent);
}

int TRemoteConnection::ProgressStep() const {
  return FSession.GetProgressPercent();
}

TFrameTransferEvents::TStallAnswer TRemoteConnection::Stalled() {
  // A reply that has begun is waited for while the connection stands; the
  // time-out callback, when there is one, is asked at each period and may
  // give up.
  bool KeepWaiting = false;
  // With no decision from a callback the wait goes on, because part of the reply is already here.
  // Receive takes the same answer as a lost connection when nothing has come at all.
  if (!FSession.DoTimeout(KeepWaiting)) return TStallAnswer::KeepWaiting;
  return KeepWaiting ? TStallAnswer::KeepWaiting : TStallAnswer::Abandon;
}

// For exchanges that are not retried: a failure closes the connection and raises.
void TRemoteConnection::Send() {
  if (!InternalSend()) DropConnection(VORLEX_REMOTECOMMLOST);
}

// Does not return, and callers rely on that.
void TRemoteConnection::DropConnection(std::uint16_t Code) {
  // Closing the socket must not lose the reason it failed.
  const std::uint32_t SocketError = OSLastSocketError();
  Disconnect();
  PendingSocketError() = static_cast<std::int32_t>(SocketError);
  RaiseRemote(Code);
}

TFrameReceiveResult TRemoteConnection::InternalReceive() {
  // The traced duration includes the wait for the server to answer, not just the transfer.
  const std::uint32_t Start = OSGetTickCount();
  const TFrameReceiveResult Result =
      FTransport.Receive(FReply,
                         {.TimeoutMs = std::uint32_t{FSession.RemoteTimeout} * 1000,
                          .Limit = FSession.RemoteFrameLimit,
                          .Cipher = FrameCipher(),
                          .Decompressor = &FDecompressor},
                         *this);
  if (Result == TFrameReceiveResult::Complete) {
    Trace(teReply, Start, FReply.Code(), FReply.Total());
  }
  return Result;
}

// Loops until a frame arrives that the caller has to see. Password and progress callbacks are
// answered here and the wait goes on; any other callback is returned with its kind in
// CallbackKind, which is otherwise 0, and is left for the caller to answer.
std::uint16_t TRemoteConnection::Receive(std::uint16_t& CallbackKind) {
  CallbackKind = 0;
  for (;;) {
    const TFrameReceiveResult Result = InternalReceive();
    switch (Result) {
      case TFrameReceiveResult::Timeout: {
        bool KeepWaiting = false;
        if (!FSession.DoTimeout(KeepWaiting)) {
          Disconnect();
          RaiseRemote(VORLEX_REMOTECOMMLOST);
        }
        if (KeepWaiting) continue;
        // The connection is closed because the reply could still come later and would then be
        // taken for the answer to the next request.
        Disconnect();
        throw EAbort();
      }
      case TFrameReceiveResult::Abandoned:
        Disconnect();
        throw EAbort();
      case TFrameReceiveResult::Broken:
        // Raises, so control does not run on into the next case.
        DropConnection(VORLEX_REMOTECOMMLOST);
      case TFrameReceiveResult::Undecompressible:
        // The whole frame was read: the connection stays in step.
        RaiseRemote(VORLEX_UNCOMPRESS);
      case TFrameReceiveResult::Complete:
        break;
    }
    const std::uint16_t Code = FReply.Code();
    if (Code != VORLEX_REMOTECALLBACK) return Code;
    const auto Kind = FReply.UnpackValue<std::uint16_t>();
    if (Kind == CallbackKindPassword) {
      // The callback usually adds a password, itself a request: the frame
      // being answered is kept aside meanwhile.
      TSavedRequest Saved(FRequest, FRequestCode);
      const bool Supplied = FSession.AskForPassword();
      AnswerCallback(Supplied ? 1 : 0);
      continue;
    }
    if (Kind == CallbackKindProcedureProgress) {
      // The items are read before the handler is called, since another exchange would overwrite
      // FReply.
      const std::string Status = FReply.UnpackText();
      const auto Percent = FReply.UnpackValue<std::uint16_t>();
      // Starts with the server's value; what it holds after the handler is sent back as the
      // answer.
      bool Abort = FReply.UnpackValue<std::uint8_t>() != 0;
      TSavedRequest Saved(FRequest, FRequestCode);
      FSession.DoProcedureProgress(Status, Percent, Abort);
      AnswerCallback(Abort ? 1 : 0);
      continue;
    }
    CallbackKind = Kind;
    return Code;
  }
}

void TRemoteConnection::AnswerCallback(std::uint8_t Answer) {
  AnswerCallback({Answer});
}

void TRemoteConnection::AnswerCallback(std::initializer_list<std::uint8_t> Answers) {
  // The frame set aside is the original request, which SendReceive may still have to send again if
  // the connection breaks after this answer.
  TSavedRequest Saved(FRequest, FRequestCode);
  FRequestCode = REQUEST_CALLBACKRESPONSE;
  BeginPack();
  for (const std::uint8_t Answer : Answers) PackValue<std::uint8_t>(Answer);
  EndPack();
  // No reply is awaited here: the server goes on with the request, and its next frame is read by
  // Receive.
  Send();
}

std::uint16_t TRemoteConnection::SendReceive(std::uint16_t& CallbackKind) {
  // Decides whether a repeat is allowed. While it is false the server did not get the whole frame,
  // so any request may go again; once it is true, only those RepeatableRequest accepts.
  bool SentWhole = false;
  try {
    if (!InternalSend()) DropConnection(VORLEX_REMOTECOMMLOST);
    SentWhole = true;
    return Receive(CallbackKind);
  } catch (const EVORLEXEngineError& E) {
    // Only a lost connection is retried; the server's answers, a reply that
    // does not unpack and a user's abort go to the caller as they are.
    if (!LostConnection(E) || FSession.Connected) throw;
  }
  // The new connection is made even when the request is not repeated, so the session can be used
  // again after the error.
  HandleReconnect();
  if (SentWhole && !RepeatableRequest(FRequestCode)) {
    // The server may have run it: its outcome is unknown.
    RaiseRemote(VORLEX_REMOTECOMMLOST);
  }
  // Sends the frame still held in FRequest. This second try is the last: another loss goes to the
  // caller.
  Send();
  return Receive(CallbackKind);
}

// For requests that expect no callback beyond those Receive answers itself.
std::uint16_t TRemoteConnection::SendReceive() {
  std::uint16_t Kind = 0;
  const std::uint16_t Code = SendReceive(Kind);
  if (Code == VORLEX_REMOTECALLBACK) {
    // The server waits for an answer this request cannot give: the
    // connection is out of step.
    Disconnect();
    RaiseRemote(VORLEX_REMOTECALLBACKERR);
  }
  return Code;
}

void TRemoteConnection::CheckForException() {
  // Must come before the reply's own items are read, since an error reply carries other items in
  // their place.
  if (FReply.Code() != 0) UnpackException();
}

void TRemoteConnection::UnpackException() {
  const std::uint16_t Code = FReply.Code();
  TErrorContext Context{.ServerAddress = FSession.GetRemoteLocation()};
  // The order here is the order on the wire. All eight texts are read, even empty ones, to reach
  // the line and column behind them.
  std::string* Texts[] = {&Context.UserName,      &Context.DatabaseName, &Context.TableName,
                          &Context.FieldName,     &Context.IndexName,    &Context.Message,
                          &Context.ProcedureName, &Context.EventName};
  for (std::string* Text : Texts) *Text = FReply.UnpackText();
  if (FSession.RemoteVersion >= ErrorPositionVersion) {
    Context.Line = FReply.UnpackValue<std::int32_t>();
    Context.Column = FReply.UnpackValue<std::int32_t>();
  }
  RaiseEngineError(Code, Context);
}

// --- Connection ----------------------------------------------------------------

std::string TRemoteConnection::ClientID() const {
  // Sent on connecting and again on reconnecting, so it has to stay the same for the life of the
  // process: computer name HOST and process 4120 give HOST4120.
  return ShortString(OSGetComputerName() + std::to_string(OSGetProcessID()));
}

bool TRemoteConnection::OpenSocket() {
  return FTransport.Open({.Host = FSession.RemoteHost,
                          .Address = FSession.RemoteAddress,
                          .Port = FSession.RemotePort,
                          .Service = FSession.RemoteService});
}

void TRemoteConnection::Connect() {
  if (FSession.Connected) return;
  FSession.ReconnectRefused = false;
  const std::uint32_t Start = OSGetTickCount();
  FSession.RemoteSessionID = 0;
  // A new server session: no login of an earlier one proves anything here.
  FLoginBlock.clear();
  if (!OpenSocket()) {
    DropConnection(VORLEX_REMOTECONNECT);
  }
  // Set before the parameters are exchanged, because SetConnectionParams would otherwise try to
  // reconnect.
  FSession.Connected = true;
  // Keeps the id of the thread that connected first, so a later reconnect sends the same value
  // whichever thread runs it.
  if (!FThreadValueSet) {
    FThreadValue = OSGetThreadID();
    FThreadValueSet = true;
  }
  Trace(teConnect, Start, 0, 0);
  try {
    if (FSession.SessionCipherSize > 0) DeAllocMem(FSession.SessionCipher);
    // Cleared before the steps that may raise, so that a later Connect does not free the old
    // context twice.
    FSession.SessionCipher = nullptr;
    FSession.SessionCipherSize = 0;
    FSession.SessionCipherDigest = MD5String(FSession.RemoteEncryptionPassword);
    int Size = 0;
    CryptoInit(FSession.SessionCipherDigest.data(),
               static_cast<int>(FSession.SessionCipherDigest.size()), FSession.SessionCipher, Size);
    FSession.SessionCipherSize = Size;
  } catch (...) {
    Disconnect();
    RaiseRemote(VORLEX_REMOTECONNECT);
  }
  WhileConnecting(&TRemoteConnection::SetConnectionParams);
}

void TRemoteConnection::WhileConnecting(void (TRemoteConnection::*Exchange)()) {
  // Turns frame encryption off for the exchange through FrameCipher. It is cleared on the way out
  // of an exception too, or later frames would still go out without it.
  FSession.Connecting = true;
  try {
    (this->*Exchange)();
  } catch (...) {
    FSession.Connecting = false;
    throw;
  }
  FSession.Connecting = false;
}

// Leaves LoggedIn, the login block and the session id alone, so that Reconnect can take the
// session up again.
void TRemoteConnection::Disconnect() {
  if (FSession.Connected) {
    const std::uint32_t Start = OSGetTickCount();
    FTransport.Close();
    FSession.Connected = false;
    Trace(teDisconnect, Start, 0, 0);
  }
  // Also covers a socket held while Connected is false, as when opening it failed.
  FTransport.Close();
}

void TRemoteConnection::SetConnectionParams() {
  TRequestScope Scope(*this);
  if (!FSession.Connected) Reconnect();
  FRequestCode = REQUEST_CONNECTPARAMS;
  BeginPack();
  PackValue<std::int64_t>(ClientEngineVersion);
  PackValue<std::uint8_t>(FSession.RemoteEncryption ? 1 : 0);
  PackText(ClientID());
  PackValue<std::uint32_t>(FThreadValue);
  EndPack();
  // Sent without SendReceive: before a login there is no session that a reconnect could take over.
  Send();
  std::uint16_t Kind = 0;
  const std::uint16_t Code = Receive(Kind);
  // Any code but 0 ends the connection, a callback included.
  if (Code != 0) {
    Disconnect();
    RaiseRemote(Code);
  }
  FSession.RemoteSessionID = FReply.UnpackValue<std::uint32_t>();
  FSession.RemoteVersion = FReply.UnpackValue<std::int64_t>();
  // The version has to be read first, as it tells whether a build number follows: 42299 gives 0,
  // 42300 reads four more bytes.
  FSession.RemoteBuildNumber =
      FSession.RemoteVersion >= BuildNumberVersion ? FReply.UnpackValue<std::int32_t>() : 0;
}

void TRemoteConnection::Login() {
  int Tries = 0;
  // Stored credentials are tried without asking; after a refusal the user is always asked.
  bool Ask = FSession.RemoteUser.empty() || FSession.RemotePassword.empty();
  for (;;) {
    if (Ask) {
      std::string User = FSession.RemoteUser;
      std::string Password = FSession.RemotePassword;
      if (!FSession.DoLogin(User, Password)) {
        Disconnect();
        RaiseRemote(VORLEX_REMOTEINVLOGIN);
      }
      FSession.RemoteUser = User;
      FSession.RemotePassword = Password;
    }
    const std::string User = ShortString(FSession.RemoteUser);
    const std::string Password = ShortString(FSession.RemotePassword);
    // Holds a length byte and the text, twice. A user of 3 characters and a password of 6 take 2 +
    // 3 + 6 = 11 bytes, with the second length at byte 4.
    std::vector<std::uint8_t> Block(2 + User.size() + Password.size());
    Block[0] = static_cast<std::uint8_t>(User.size());
    std::copy(User.begin(), User.end(), Block.begin() + 1);
    Block[1 + User.size()] = static_cast<std::uint8_t>(Password.size());
    std::copy(Password.begin(), Password.end(), Block.begin() + 2 + static_cast<long>(User.size()));
    // Rounds up to a multiple of 8 with zeros: 11 becomes 16, and 16 stays 16.
    Block.resize((Block.size() + 7) & ~std::size_t{7}, 0);
    // Encrypted in place with the session cipher even when RemoteEncryption is off, so Connect
    // must have set the cipher up.
    Encrypt(FSession.SessionCipher, reinterpret_cast<char*>(Block.data()),
            static_cast<int>(Block.size()));
    std::uint16_t Code;
    {
      // The scope covers the exchange alone. StartPinging below waits for an old ping thread,
      // which may itself be waiting for the session, and the login callback should not hold up
      // other requests.
      TRequestScope Scope(*this);
      CheckForConnection();
      FRequestCode = REQUEST_LOGIN;
      BeginPack();
      PackValue<std::uint32_t>(static_cast<std::uint32_t>(Block.size()));
      Pack(Block.data(), static_cast<std::uint32_t>(Block.size()));
      EndPack();
      Send();
      std::uint16_t Kind = 0;
      Code = Receive(Kind);
    }
    if (Code == 0) {
      // Kept in its encrypted form and only after success; SetReconnectionParams sends these same
      // bytes.
      FLoginBlock = std::move(Block);
      FSession.LoggedIn = true;
      StartPinging();
      return;
    }
    if (Code != VORLEX_REMOTEINVLOGIN) {
      Disconnect();
      RaiseRemote(Code);
    }
    FSession.RemoteUser.clear();
    FSession.RemotePassword.clear();
    // The third refusal ends the login and closes the connection.
    if (++Tries >= MaxLoginTries) {
      Disconnect();
      RaiseRemote(VORLEX_REMOTEINVLOGIN);
    }
    Ask = true;
  }
}

void TRemoteConnection::Logout() {
  if (!FSession.LoggedIn) return;
  try {
    // Done before the scope is taken: a ping in flight needs the session to finish, and this call
    // waits for it.
    StopPinging();
    TRequestScope Scope(*this);
    SendOnly(REQUEST_LOGOUT);
  } catch (...) {
    // Logging out never raises: the server drops a dead session itself.
  }
  FSession.LoggedIn = false;
  // Without the block Reconnect refuses, so a session that was logged out is not taken up again.
  FLoginBlock.clear();
  Disconnect();
}

// Sends a bare code and waits for no reply. A failed send is repeated once on a new connection; if
// that fails too, the connection is closed without raising, though HandleReconnect itself may
// raise.
void TRemoteConnection::SendOnly(std::uint16_t Code) {
  if (!FSession.Connected) HandleReconnect();
  FRequestCode = Code;
  BeginPack();
  EndPack();
  if (InternalSend()) return;
  Disconnect();
  HandleReconnect();
  if (!InternalSend()) Disconnect();
}

// Shows the usual shape of a request: scope, connection check, code, items in wire order,
// exchange, error check. The connection is checked before packing, because FRequest belongs to
// this request from then on.
void TRemoteConnection::SetSessionParams() {
  TRequestScope Scope(*this);
  CheckForConnection();
  FRequestCode = REQUEST_SESSIONPARAMS;
  BeginPack();
  PackValue<std::uint8_t>(FSession.ForceBufferFlush ? 1 : 0);
  PackValue<std::uint8_t>(FSession.StrictChangeDetection ? 1 : 0);
  PackValue<std::uint8_t>(FSession.LockRetryCount);
  PackValue<std::uint16_t>(FSession.LockWaitTime);
  PackValue<std::uint8_t>(FSession.LockProtocol);
  PackValue<std::uint16_t>(FSession.ProgressSteps);
  EndPack();
  SendReceive();
  CheckForException();
}

void TRemoteConnection::RemoveAllRemoteMemoryTables() {
  // For older servers the call does nothing and raises nothing.
  if (FSession.RemoteVersion < MemoryTablesVersion) return;
  TRequestScope Scope(*this);
  CheckForConnection();
  FRequestCode = REQUEST_DELALLMEMTABLES;
  BeginPack();
  // The computer name goes alone, without the process id that ClientID adds.
  PackText(ShortString(OSGetComputerName()));
  EndPack();
  SendReceive();
  CheckForException();
}

void TRemoteConnection::Reconnect() {
  if (FSession.Connected) return;
  // Only the owner of the session may take it over again: without a login
  // to prove, there is nothing to reconnect to.
  if (FLoginBlock.empty()) RaiseRemote(VORLEX_REMOTECONNECT);
  const std::uint32_t Start = OSGetTickCount();
  if (!OpenSocket()) {
    DropConnection(VORLEX_REMOTECONNECT);
  }
  FSession.Connected = true;
  Trace(teReconnect, Start, 0, 0);
  WhileConnecting(&TRemoteConnection::SetReconnectionParams);
}

// Takes no scope of its own, as it runs inside the request that found the connection gone, and
// keeps that request's frame aside meanwhile.
void TRemoteConnection::SetReconnectionParams() {
  std::uint16_t Code;
  {
    TSavedRequest Saved(FRequest, FRequestCode);
    FRequestCode = REQUEST_RECONNECT;
    BeginPack();
    PackValue<std::int64_t>(ClientEngineVersion);
    PackValue<std::uint32_t>(FSession.RemoteSessionID);
    PackValue<std::uint8_t>(FSession.RemoteEncryption ? 1 : 0);
    PackText(ClientID());
    PackValue<std::uint32_t>(FThreadValue);
    // Packed as it is, without the separate size item that Login sends first.
    Pack(FLoginBlock.data(), static_cast<std::uint32_t>(FLoginBlock.size()));
    EndPack();
    Send();
    std::uint16_t Kind = 0;
    Code = Receive(Kind);
  }
  if (Code != 0) {
    Disconnect();
    RaiseRemote(Code);
  }
}

void TRemoteConnection::HandleReconnect() {
  // A refusal lasts: later requests abort here without asking again until Connect clears it.
  if (FSession.ReconnectRefused) throw EAbort();
  if (FSession.ReconnectCallback.Assigned()) {
    bool Continue = true;
    bool Refuse = FSession.ReconnectRefused;
    FSession.ReconnectCallback.Callback(FSession.ReconnectCallback.Owner, Continue, Refuse);
    FSession.ReconnectRefused = Refuse;
    if (!Continue) throw EAbort();
    // A refusal given together with Continue is dropped, since the user chose to go on.
    FSession.ReconnectRefused = false;
  }
  Reconnect();
}

void TRemoteConnection::CheckForConnection() {
  // A server that closed the connection while it was idle is found before
  // anything is sent on it: the request then goes out on a new one.
  if (FSession.Connected && FTransport.PeerClosed()) Disconnect();
  if (!FSession.Connected) HandleReconnect();
}

// --- Pinging -------------------------------------------------------------------

void TRemoteConnection::StartPinging() {
  if (!FSession.LoggedIn || !FSession.RemotePing) return;
  // Ends an earlier thread first, so a second login does not leave two of them pinging.
  StopPinging();
  {
    std::lock_guard<std::mutex> Lock(FPing->Mutex);
    FPing->Thread = std::make_shared<TPingThread>([this] { Ping(); });
  }
  // The handler holds the shared part, never this object: a tick that runs
  // late finds no thread and does nothing. The session outlives it, since
  // freeing the timer waits for a running handler.
  FSession.PingTimer->SetOnTimer(
      [Shared = FPing, Session = &FSession](TThreadTimer*) { PulsePing(*Shared, *Session); });
  // The interval is in seconds and is widened before it is multiplied: 60 becomes 60,000 ms.
  FSession.PingTimer->SetInterval(std::uint32_t{FSession.RemotePingInterval} * 1000);
  FSession.PingTimer->SetEnabled(true);
}

// The order matters: the timer stops first, the thread is taken out under the lock, and it is
// joined with the lock free, so a late tick is not blocked meanwhile. The caller must not hold a
// request scope, which the ping may be waiting for.
void TRemoteConnection::StopPinging() {
  if (FSession.PingTimer) FSession.PingTimer->SetEnabled(false);
  std::shared_ptr<TPingThread> Thread;
  {
    std::lock_guard<std::mutex> Lock(FPing->Mutex);
    Thread = std::move(FPing->Thread);
  }
  // Waits for a ping in flight; a pulse it never took leaves no ping behind.
  Thread.reset();
  // A pulse the thread never took has left the flag set; without this, PulsePing would skip every
  // tick after a restart.
  FSession.RequestInProgress = false;
}

void TRemoteConnection::PingTimerTimer() {
  PulsePing(*FPing, FSession);
}

// Runs on the ping thread, where an escaping exception would end the process. The inner handler
// covers sending, the outer one taking and leaving the scope.
void TRemoteConnection::Ping() {
  try {
    TRequestScope Scope(*this);
    try {
      SendOnly(REQUEST_PING);
    } catch (...) {
      // A ping that cannot be sent is given up; the next request reconnects.
    }
  } catch (...) {
  }
  // Reached on every path, so that the next tick can pulse again.
  FSession.RequestInProgress = false;
}

}  // namespace vorlex
