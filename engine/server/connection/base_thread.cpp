/*
 * Runs one client connection on its own thread, from the accepted socket to its release.
 * ClientExecute loops over Receive, which reads a whole frame under time and size limits, and
 * ProcessReceive, which unpacks it, runs its handler and sends the reply; an exception in a
 * handler becomes an error reply. During a request CallClient can send a callback to the client
 * and serve nested requests while it waits for the answer. Other threads end the run through
 * CloseConnection, which only shuts the socket down; the login state is atomic, so login, time-out
 * and crowding out cannot all claim the connection.
 */
#include "engine/server/connection/base_thread.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/configuration.h"
#include "engine/server/connection/base_session.h"
#include "engine/server/log/login_closure_throttle.h"
#include "engine/server/log/server_log.h"

namespace vorlex {

namespace {

// Versions that change what a reply carries.
constexpr std::int64_t ErrorPositionVersion = 40900;
constexpr std::int64_t CacheErrorFlagVersion = 41900;

// The code a failure reaches the client with.
std::uint16_t ErrorCodeOf(const std::exception& E) {
  // Failures that are not engine errors carry no code of their own and go out as
  // VORLEX_REMOTEUNKNOWN.
  const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E);
  return Engine != nullptr ? Engine->ErrorCode : VORLEX_REMOTEUNKNOWN;
}

// The table data file's extension and directory are not sent with an error.
std::string BareTableName(const std::string& Name) {
  // Takes off everything up to the last slash of either kind, then the extension if it matches
  // without regard to case. With the extension ".dat", "/data/Orders.DAT" becomes "Orders"; a name
  // without the extension keeps its ending.
  std::string Bare = Name;
  const std::size_t Slash = Bare.find_last_of("/\\");
  if (Slash != std::string::npos) Bare.erase(0, Slash + 1);
  const std::string& Extension = DataEngine().FileSettings().TableDataExtension;
  if (Bare.size() >= Extension.size() &&
      std::equal(Extension.begin(), Extension.end(),
                 Bare.end() - static_cast<long>(Extension.size()),
                 [](char A, char B) { return std::tolower(A) == std::tolower(B); }))
    Bare.resize(Bare.size() - Extension.size());
  return Bare;
}

}  // namespace

// FAcceptedAt starts the clock for the login: AwaitBytes measures the login time-out from here,
// not from the first frame.
TBaseThread::TBaseThread(TConnectionServices& Services, int Socket, std::string PeerAddress)
    : FServices(Services),
      FSocket(Socket),
      FAcceptedAt(OSGetTickCount()),
      FClientAddress(std::move(PeerAddress)) {}

TBaseThread::~TBaseThread() {
  // The join has to come first, as the running thread uses the cipher and the socket released
  // below.
  FThread.Join();
  FreeCipher();
  OSSocketClose(FSocket);
}

// FOnEnd is stored before the thread starts, because ClientExecute reads it. If no thread can be
// started, the connection is closed and marked finished at once, and OnEnd is not called.
bool TBaseThread::Start(TOSThreadCache* Cache, std::function<void()> OnEnd) {
  FOnEnd = std::move(OnEnd);
  auto Body = [this] { ClientExecute(); };
  if (Cache != nullptr ? FThread.StartOn(*Cache, Body) : FThread.Start(Body)) return true;
  CloseConnection();
  FFinished = true;
  return false;
}

void TBaseThread::Terminate() {
  // The flag is set before the shutdown, so that a thread woken by the shutdown already finds it.
  FTerminated = true;
  CloseConnection();
}

void TBaseThread::Join() {
  FThread.Join();
}

void TBaseThread::CloseConnection() {
  // Only the first caller gets past the exchange. The socket is shut down, not closed: a wait or
  // read in progress ends, while the descriptor stays reserved until ReleaseSocket, and its number
  // cannot pass to a new connection under a thread still using it.
  if (FClosed.exchange(true)) return;
  std::lock_guard<std::mutex> Guard(FSocketLock);
  OSSocketShutdown(FSocket);
}

void TBaseThread::ReleaseSocket() {
  // Set first, so that a CloseConnection starting later returns before it touches the descriptor.
  // The lock keeps a shutdown and the close from running at the same time.
  FClosed = true;
  std::lock_guard<std::mutex> Guard(FSocketLock);
  OSSocketClose(FSocket);
}

// Ends a connection that is still waiting for its login and tells whether it did. The exchange
// succeeds only from lsWaiting, so a client that logged in a moment earlier is left alone.
bool TBaseThread::CrowdOut() {
  TLoginState Waiting = lsWaiting;
  if (!FLoginState.compare_exchange_strong(Waiting, lsCrowdedOut)) return false;
  CloseConnection();
  return true;
}

void TBaseThread::MarkLoggedIn() {
  TLoginState Waiting = lsWaiting;
  // Has no effect if the connection was timed out or crowded out first; that state stays and is
  // what gets logged.
  FLoginState.compare_exchange_strong(Waiting, lsLoggedIn);
}

// Reports only the closures the server itself caused before a login. FQuietClosure has to be
// decided before this call.
void TBaseThread::LogLoginClosure() {
  if (FQuietClosure) return;
  switch (FLoginState.load()) {
    case lsTimedOut:
      Log(lcWarning, leMaxConnect, "Connection closed, no login within the login time-out",
          GetSessionID());
      break;
    case lsCrowdedOut:
      Log(lcWarning, leMaxConnect, "Connection closed, too many connections waiting for a login",
          GetSessionID());
      break;
    default:
      break;
  }
}

// --- The run -------------------------------------------------------------------

void TBaseThread::ClientExecute() {
  // The body of the thread. A failure while receiving or processing closes the connection and lets
  // the loop condition end the run, so the steps after the loop are reached on those paths too.
  FThreadID = OSGetThreadID();
  try {
    if (!FTerminated && Connected()) {
      Initialize();
      while (!FTerminated && Connected()) {
        TReceiveResult Result = rrBroken;
        try {
          Result = Receive();
        } catch (const std::exception& E) {
          Log(lcError, leNone, "Internal error receiving request [" + ErrorText(E) + "]",
              GetSessionID());
          CloseConnection();
          continue;
        }
        // rrNothing closes the connection as well: it means that the whole idle time passed
        // without a byte.
        if (Result != rrFrame) {
          CloseConnection();
          continue;
        }
        try {
          ProcessReceive();
        } catch (const std::exception& E) {
          Log(lcError, leNone, "Internal error processing request [" + ErrorText(E) + "]",
              GetSessionID());
          CloseConnection();
        }
      }
    }
  } catch (const std::exception& E) {
    Log(lcError, leNone, "Internal error [" + ErrorText(E) + "]", GetSessionID());
  }
  try {
    // A connection that ends without a login is one a stranger can repeat
    // at will: its address's closures beyond the first few are only
    // counted.
    FQuietClosure = FLoginState != lsLoggedIn && FServices.ClosureLog != nullptr &&
                    !FServices.ClosureLog->Admit(FClientAddress, OSGetTickCount());
    LogLoginClosure();
    Reset();
  } catch (const std::exception& E) {
    Log(lcError, leNone, "Internal error [" + ErrorText(E) + "]", GetSessionID());
  }
  // The connection's descriptor goes now, not when the thread object is
  // freed: a finished connection holds no socket, in the thread cache or
  // waiting to be reaped.
  ReleaseSocket();
  if (FOnEnd) {
    try {
      FOnEnd();
    } catch (...) {
      // Freeing the connections that ended before is not this one's
      // concern: the next one, or the listener's stop, frees them.
    }
  }
  // Set last, after the socket is released and FOnEnd has run: whoever sees the flag finds the
  // run's work done.
  FFinished = true;
}

void TBaseThread::Initialize() {
  // While Connecting is true, frames are read and written without the cipher. ProcessReceive
  // clears it after the first answered request.
  Connecting = true;
  FSession = nullptr;
  CloseAfterReply = false;
  FClientID.clear();
  FClientThreadValue = 0;
  FEncrypted = 0;
  FreeCipher();
  // Each connection builds its own cipher from the shared digest and frees it itself.
  DataEngine().CryptoInit(FServices.CipherDigest.data(),
                          static_cast<int>(FServices.CipherDigest.size()), FThreadCipher,
                          FThreadCipherSize);
  FReplyCompression = 0;
}

// Gives back the cipher, both frame buffers and the compression state when the run ends, so that a
// finished thread object waiting to be freed holds little memory.
void TBaseThread::Reset() {
  FreeCipher();
  FIn.Buffer().Resize(0, true);
  FOut.Buffer().Resize(0, true);
  FCompressor.Release();
  FDecompressor.Release();
  Connecting = false;
  CloseAfterReply = false;
}

void TBaseThread::FreeCipher() {
  // The size tells whether a block is allocated; resetting it makes repeated calls from
  // Initialize, Reset and the destructor harmless.
  if (FThreadCipherSize > 0) DeAllocMem(FThreadCipher);
  FThreadCipher = nullptr;
  FThreadCipherSize = 0;
}

void TBaseThread::HandleReceive(std::uint16_t) {
  // Here every code gets the invalid-request reply, as it does in DoConnectionParams, DoReconnect
  // and DoLogin below.
  DoInvalidRequest();
}

bool TBaseThread::AllowedDuringCallback(std::uint16_t) const {
  return true;
}

// --- Frames --------------------------------------------------------------------

std::uint32_t TBaseThread::CurrentFrameLimit() const {
  // A client without a logged-in user gets the smaller limit, so it cannot make the server reserve
  // memory for large frames. After the login the limit is at least the same: a configured value
  // below it is raised by the max.
  if (FSession == nullptr || FSession->UserName().empty()) return FrameLimitBeforeLogin;
  return std::max(FServices.FrameLimit, FrameLimitBeforeLogin);
}

// Waits for data for the idle time or until the login deadline, whichever is sooner. With a login
// time-out of 30000 ms, 25000 ms gone and an idle time of 60000 ms, it waits 5000 ms and a miss
// counts as a login time-out; with an idle time of 3000 ms it waits 3000 ms and a miss is only
// idleness.
bool TBaseThread::AwaitBytes(std::uint32_t IdleMs) {
  std::uint32_t WaitMs = IdleMs;
  bool UntilDeadline = false;
  if (FLoginState == lsWaiting) {
    const std::uint32_t Elapsed = OSCalcElapsedTime(FAcceptedAt, OSGetTickCount());
    const std::uint32_t Left =
        Elapsed < FServices.LoginTimeoutMs ? FServices.LoginTimeoutMs - Elapsed : 0;
    if (Left <= WaitMs) {
      WaitMs = Left;
      UntilDeadline = true;
    }
  }
  // Once the deadline has passed WaitMs is 0, and the socket is not even asked: bytes that arrive
  // later do not extend the time for the login.
  if (WaitMs > 0 && OSSocketWaitForData(FSocket, WaitMs)) return true;
  if (UntilDeadline) {
    // A login or CrowdOut may have changed the state during the wait; only if it is still
    // lsWaiting does this become a time-out.
    TLoginState Waiting = lsWaiting;
    if (FLoginState.compare_exchange_strong(Waiting, lsTimedOut)) CloseConnection();
  }
  return false;
}

bool TBaseThread::ReadExact(std::uint8_t* At, std::uint32_t Count, std::uint32_t IdleMs) {
  std::uint32_t Got = 0;
  while (Got < Count) {
    if (FTerminated || !Connected()) return false;
    // Each wait allows the whole idle time: a slow link may take as long as
    // it keeps sending, a silent one is dropped.
    if (!AwaitBytes(IdleMs)) return false;
    const std::int32_t Chunk = static_cast<std::int32_t>(std::min(Count - Got, FrameChunkSize));
    const std::int32_t Read = OSSocketReceive(FSocket, At + Got, Chunk);
    // Zero means that the peer has closed its side, a negative value an error; either way the
    // frame stays incomplete.
    if (Read <= 0) return false;
    Got += static_cast<std::uint32_t>(Read);
  }
  return true;
}

// Reads one frame into FIn. rrNothing means that no byte came in the idle time, rrBroken that the
// connection ended or sent something that is no valid frame. Exceptions count as rrBroken too, so
// callers have to look at the result only.
TReceiveResult TBaseThread::Receive() {
  try {
    // Taken from the configuration for every frame, so a changed time-out applies from the next
    // one. Seconds become milliseconds: 30 gives 30000.
    const std::uint32_t IdleMs =
        std::uint32_t{FServices.Configuration.GetServer().ConnectTimeout} * 1000;
    if (!AwaitBytes(IdleMs)) return Connected() ? rrNothing : rrBroken;
    if (FTerminated || !Connected()) return rrBroken;
    std::uint8_t Head[FrameCipherOffset];
    // The signature is read and judged alone first, so a peer speaking another protocol is dropped
    // without waiting for more bytes.
    if (!ReadExact(Head, FrameTotalOffset, IdleMs)) return rrBroken;
    if (!KnownFrameSignature(Head)) return rrBroken;
    if (!ReadExact(Head + FrameTotalOffset, 4, IdleMs)) return rrBroken;
    std::uint32_t Total = 0;
    std::memcpy(&Total, Head + FrameTotalOffset, sizeof Total);
    // Judged before Prepare reserves the memory, because the number comes from the client. Total
    // counts the head as well, which is why the last read asks for Total less FrameCipherOffset.
    if (!ValidFrameTotal(Total, CurrentFrameLimit())) return rrBroken;
    std::uint8_t* Frame = FIn.Prepare(Total);
    std::memcpy(Frame, Head, sizeof Head);
    if (!ReadExact(Frame + FrameCipherOffset, Total - FrameCipherOffset, IdleMs)) return rrBroken;
    return rrFrame;
  } catch (...) {
    return rrBroken;
  }
}

bool TBaseThread::Send() {
  try {
    const std::uint8_t* Data = FOut.Data();
    const std::uint32_t Total = FOut.Total();
    std::uint32_t Sent = 0;
    while (!FTerminated && Connected() && Sent < Total) {
      const auto Chunk = static_cast<std::int32_t>(std::min(Total - Sent, FrameChunkSize));
      // A chunk sent only in part counts as a failure; there is no attempt to send the rest.
      if (OSSocketSend(FSocket, Data + Sent, Chunk) != Chunk) return false;
      Sent += static_cast<std::uint32_t>(Chunk);
    }
    // Termination in the middle of a frame also ends the loop, and the comparison then reports the
    // incomplete reply.
    return Sent == Total;
  } catch (...) {
    return false;
  }
}

TUnpackStatus TBaseThread::BeginUnpack() {
  // No cipher is used for the first exchange or on an unencrypted connection.
  void* Cipher = !Connecting && FEncrypted != 0 ? FThreadCipher : nullptr;
  const TUnpackStatus Status = FIn.BeginUnpack(Cipher, CurrentFrameLimit(), &FDecompressor);
  const std::uint8_t Code = FIn.CompressionCode();
  // The reply uses the level the request came with. A code from 10 up carries it in its tens: 6
  // gives 6, and 61 gives 6 as well.
  FReplyCompression = Code < 10 ? Code : static_cast<std::uint8_t>(Code / 10);
  // Kept even when the unpacking failed, so that the log entries name the request.
  FRequestCode = FIn.Code();
  return Status;
}

void TBaseThread::BeginPack() {
  FOut.BeginPack();
}

void TBaseThread::EndPack() {
  // FResultCode has to be set before this call. Older clients are served by the version test for
  // ReduceSmall, and the cipher is chosen as in BeginUnpack, so the reply to the first request
  // goes out in plain form.
  FOut.EndPack({.Code = FResultCode,
                .Compression = FReplyCompression,
                .ReduceSmall = FClientVersion >= FrameReducedLevelVersion,
                .DeflateAtConfigured = true,
                .Cipher = !Connecting && FEncrypted != 0 ? FThreadCipher : nullptr,
                .Compressor = &FCompressor});
}

void TBaseThread::KeepBuffers() {
  // Brings both buffers back to the kept size, so one large request does not hold its memory for
  // the rest of the connection.
  FIn.Buffer().Resize(FrameKeptBufferSize, true);
  FOut.Buffer().Resize(FrameKeptBufferSize, true);
}

// --- Requests --------------------------------------------------------------------

void TBaseThread::RunRequest(std::uint16_t Code) {
  // An exception from a handler becomes the reply, and the connection stays open for the next
  // request.
  try {
    HandleReceive(Code);
  } catch (const std::exception& E) {
    ProcessException(E);
  }
}

void TBaseThread::ProcessReceive() {
  // Trims the buffers on every way out of the function, after the reply has been sent from them.
  struct TKeep {
    TBaseThread& Thread;
    ~TKeep() { Thread.KeepBuffers(); }
  } Keep{*this};
  const TUnpackStatus Status = BeginUnpack();
  if (Status == TUnpackStatus::BadFrame) {
    CloseConnection();
    return;
  }
  const std::uint16_t Code = FIn.Code();
  if (Status == TUnpackStatus::Undecompressible) {
    try {
      // Raised and caught on the spot so that this failure is logged and packed in the same way as
      // one from a handler.
      RaiseEngineError(VORLEX_UNCOMPRESS);
    } catch (const std::exception& E) {
      ProcessException(E);
    }
  } else {
    RunRequest(Code);
  }
  // A ping gets no reply. It also leaves Connecting as it is, so a ping before the connect request
  // does not turn the cipher on early.
  if (FTerminated || !Connected() || Code == REQUEST_PING) return;
  // CloseAfterReply lets a refused client still read the reason before the connection ends.
  if (!Send() || CloseAfterReply) CloseConnection();
  Connecting = false;
}

// Reads name and password from one enciphered block: a length byte and the name, a length byte and
// the password, then filling up to a multiple of 8. A name of 5 and a password of 6 bytes take 13,
// so the block has 16. The thread's cipher is used even on an unencrypted connection.
bool TBaseThread::ReadLoginBlock(std::string& UserName, std::string& Password) {
  const std::uint8_t* Bytes = nullptr;
  const std::uint32_t Length = UnpackView(Bytes);
  if (Length == 0 || Length % 8 != 0) return false;
  std::vector<char> Block(Bytes, Bytes + Length);
  DataEngine().Decrypt(ThreadCipher(), Block.data(), static_cast<int>(Block.size()));
  const auto UserLength = static_cast<std::uint8_t>(Block[0]);
  // Makes sure that the second length byte lies inside the block before it is read; the next check
  // does the same for the password.
  if (1u + UserLength + 1u > Length) return false;
  const auto PasswordLength = static_cast<std::uint8_t>(Block[1 + UserLength]);
  if (2u + UserLength + PasswordLength > Length) return false;
  UserName.assign(Block.data() + 1, UserLength);
  Password.assign(Block.data() + 2 + UserLength, PasswordLength);
  std::fill(Block.begin(), Block.end(), 0);
  return true;
}

// When this returns false the two strings must not be used: the last test comes after the block
// was read, so they may already be filled.
bool TBaseThread::UnpackLogin(std::string& UserName, std::string& Password) {
  const auto BlockLength = UnpackValue<std::int32_t>();
  return BlockLength > 0 && ReadLoginBlock(UserName, Password) &&
         static_cast<std::uint32_t>(BlockLength) % 8 == 0;
}

void TBaseThread::ReplyEmpty(std::uint16_t Code) {
  SetResultCode(Code);
  BeginPack();
  EndPack();
}

// Handles what is common to sessions before a request's own work. True means that the request is
// finished here, answered or in need of no answer; false means that a logged-in session exists and
// the caller goes on with the code.
bool TBaseThread::HandleSessionRequest(std::uint16_t Code) {
  if (Code == REQUEST_PING) return true;
  if (Code == REQUEST_RECONNECT || Code == REQUEST_CONNECTPARAMS) {
    // A connection is made once: a second connect or reconnect would leave
    // a session behind without its connection.
    if (FAnsweredConnect) {
      DoInvalidRequest();
      return true;
    }
    // Set before the attempt, so a failed connect uses up the one try as well.
    FAnsweredConnect = true;
    bool Accepted = false;
    try {
      Accepted = Code == REQUEST_RECONNECT ? DoReconnect() : DoConnectionParams();
    } catch (...) {
      // The exception goes on to RunRequest, which packs the error reply; the connection closes
      // after it is sent.
      CloseAfterReply = true;
      throw;
    }
    if (!Accepted) CloseAfterReply = true;
    return true;
  }
  // CheckSession has to come before the uses of FSession below. It has already answered when it
  // returns false, hence the true here.
  if (!CheckSession()) return true;
  if (Code == REQUEST_LOGIN) {
    // A second login in the same session is refused, so its user cannot change.
    if (!FSession->UserName().empty()) {
      DoInvalidRequest();
      return true;
    }
    DoLogin();
    return true;
  }
  return !CheckSessionUser();
}

bool TBaseThread::DoConnectionParams() {
  DoInvalidRequest();
  return false;
}

bool TBaseThread::DoReconnect() {
  DoInvalidRequest();
  return false;
}

void TBaseThread::DoLogin() {
  DoInvalidRequest();
}

bool TBaseThread::RefuseConnection(std::uint16_t Code, TLogEventType Event, const char* Text,
                                   std::uint32_t SessionID) {
  LogBeforeLogin(lcWarning, Event, Text, SessionID);
  ReplyEmpty(Code);
  // False lets a connect handler return this call's result directly, and HandleSessionRequest then
  // closes the connection after the reply.
  return false;
}

void TBaseThread::LogBeforeLogin(TLogCategory Category, TLogEventType Event, const char* Text,
                                 std::uint32_t SessionID) {
  // While closures from this address are held back, entries from before the login are dropped too,
  // so that repeated attempts cannot fill the log.
  if (FServices.ClosureLog != nullptr &&
      FServices.ClosureLog->Holding(FClientAddress, OSGetTickCount()))
    return;
  Log(Category, Event, Text, SessionID);
}

void TBaseThread::LogLogin(TLogCategory Category, TLogEventType Event, const char* Text,
                           const std::string& UserName) {
  FServices.Log.LogEvent({.Category = Category,
                          .EventType = Event,
                          .Message = Text,
                          .ClientVersion = FClientVersion,
                          .Address = FClientAddress,
                          .Encrypted = FEncrypted != 0,
                          .UserName = UserName,
                          .RequestCode = FRequestCode,
                          .ThreadID = FThreadID,
                          .SessionID = GetSessionID()});
}

// Tries to attach to the session, again every 200 ms as long as Attach reports that it closed a
// stale connection, whose thread may need a moment to let go. Attach runs at least once, even with
// a WaitMs of 0; any other refusal ends the wait at once.
bool TBaseThread::WaitToReattach(const std::function<bool(bool& StaleClosed)>& Attach,
                                 std::uint32_t WaitMs) {
  const std::uint32_t Start = OSGetTickCount();
  for (;;) {
    bool StaleClosed = false;
    if (Attach(StaleClosed)) return true;
    if (!StaleClosed || FTerminated || OSCalcElapsedTime(Start, OSGetTickCount()) >= WaitMs)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

bool TBaseThread::CountUserConnection(const std::string& UserName) {
  // The new user is counted before the former one is dropped, so a refusal leaves the earlier
  // count as it was. FCountedUser remembers the name, since the count has to be given back for
  // exactly that user.
  if (!FServices.Configuration.CheckUserMaxConnections(UserName)) return false;
  DropUserConnection();
  FCountedUser = UserName;
  FUserCounted = true;
  return true;
}

void TBaseThread::DropUserConnection() {
  if (!FUserCounted) return;
  // Cleared before the call, so a count is given back once however often this runs.
  FUserCounted = false;
  FServices.Configuration.DisconnectUser(FCountedUser);
}

bool TBaseThread::CheckSession() {
  // The pointer alone is not enough, as the session may have been freed elsewhere; IsObject is
  // asked whether it still stands for an object.
  if (FSession != nullptr && TSafeObject::IsObject(FSession)) return true;
  DoInvalidRequest();
  return false;
}

bool TBaseThread::CheckSessionUser() {
  if (!FSession->UserName().empty()) return true;
  DoInvalidRequest();
  return false;
}

void TBaseThread::DoInvalidRequest() {
  FResultCode = VORLEX_REMOTEINVREQUEST;
  BeginPack();
  // Eight empty texts and, for newer clients, two zeros: the layout of PackException, so the
  // client reads each error reply in the same way.
  for (int I = 0; I < 8; ++I) PackText("");
  if (FClientVersion >= ErrorPositionVersion) {
    PackValue<std::int32_t>(0);
    PackValue<std::int32_t>(0);
  }
  EndPack();
}

void TBaseThread::ProcessException(const std::exception& E) {
  LogException(E);
  FResultCode = ErrorCodeOf(E);
  // Packing starts afresh here, because the handler may have failed in the middle of its own
  // reply.
  BeginPack();
  PackException(E);
  EndPack();
}

void TBaseThread::PackException(const std::exception& E) {
  // The order of the eight texts is fixed by the protocol: user, database, table, field, index,
  // message, procedure, event. Line and column follow only for clients that know them, since
  // others would not expect the extra bytes.
  if (const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E)) {
    PackText(ShortString(Engine->ErrorUserName));
    PackText(ShortString(Engine->ErrorDatabaseName));
    PackText(ShortString(BareTableName(Engine->ErrorTableName)));
    PackText(ShortString(Engine->ErrorFieldName));
    PackText(ShortString(Engine->ErrorIndexName));
    PackText(ShortString(Engine->ErrorMessage));
    PackText(ShortString(Engine->ErrorProcedureName));
    PackText(ShortString(Engine->ErrorEventName));
    if (FClientVersion >= ErrorPositionVersion) {
      PackValue<std::int32_t>(Engine->ErrorLine);
      PackValue<std::int32_t>(Engine->ErrorColumn);
    }
    return;
  }
  // Other exceptions have only a message. Five empty texts put it in sixth place, where the engine
  // errors have theirs.
  for (int I = 0; I < 5; ++I) PackText("");
  PackText(ShortString(E.what()));
  PackText("");
  PackText("");
  if (FClientVersion >= ErrorPositionVersion) {
    PackValue<std::int32_t>(0);
    PackValue<std::int32_t>(0);
  }
}

void TBaseThread::LogException(const std::exception& E) {
  if (const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E)) {
    // These four are everyday outcomes of working with records. They still reach the client
    // through ProcessException but would only swell the log.
    switch (Engine->ErrorCode) {
      case VORLEX_KEYORRECDELETED:
      case VORLEX_NOCURRREC:
      case VORLEX_RECNOTFOUND:
      case VORLEX_KEYVIOL:
        return;
      default:
        break;
    }
  }
  Log(lcError, leNone, "Engine error [" + ErrorText(E) + "]", GetSessionID());
}

std::string TBaseThread::ErrorText(const std::exception& E) const {
  const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E);
  // An error raised on this server does not name it. A copy is built with the server's name added,
  // so the message is composed anew with it; the original exception stays unchanged for the reply.
  if (Engine != nullptr && Engine->ErrorServerAddress.empty()) {
    TErrorInformation Named = Engine->Information();
    Named.Contexts[ecServerAddress] = FServices.ServerName;
    return EVORLEXEngineError(Named, Engine->ErrorCode).Message;
  }
  // The whole text: what() stops at a NUL that a name from the wire put in.
  const auto* Database = dynamic_cast<const EDatabaseError*>(&E);
  return Database != nullptr ? Database->Message : std::string(E.what());
}

void TBaseThread::LogConnectionClosed(const char* Text) {
  if (FQuietClosure) return;
  // The 0 stands in place of FRequestCode, because the closure belongs to no request.
  Log(lcInformation, leDisconnect, Text, GetSessionID(), 0);
}

void TBaseThread::Log(TLogCategory Category, TLogEventType EventType, const std::string& Message,
                      std::uint32_t SessionID) {
  Log(Category, EventType, Message, SessionID, FRequestCode);
}

void TBaseThread::Log(TLogCategory Category, TLogEventType EventType, const std::string& Message,
                      std::uint32_t SessionID, std::uint16_t Request) {
  FServices.Log.LogEvent({.Category = Category,
                          .EventType = EventType,
                          .Message = Message,
                          .ClientVersion = FClientVersion,
                          .Address = FClientAddress,
                          .Encrypted = FEncrypted != 0,
                          .UserName = GetSessionUserName(),
                          .RequestCode = Request,
                          .ThreadID = FThreadID,
                          .SessionID = SessionID});
}

std::string TBaseThread::GetSessionUserName() const {
  return FSession != nullptr ? FSession->UserName() : std::string();
}

std::uint32_t TBaseThread::GetSessionID() const {
  return FSession != nullptr ? FSession->Id() : 0;
}

// --- Callbacks ---------------------------------------------------------------------

TReceiveResult TBaseThread::ReceiveCallback() {
  // Serves frames until the client's answer to a callback arrives. The answer stays in FIn, ready
  // for ReadAnswer; other requests are run and answered in between, which is why CallClient sets
  // the outer request's state aside first.
  while (!FTerminated && Connected()) {
    const TReceiveResult Result = Receive();
    if (Result != rrFrame) return Result;
    const TUnpackStatus Status = BeginUnpack();
    if (Status == TUnpackStatus::BadFrame) {
      CloseConnection();
      return rrBroken;
    }
    const std::uint16_t Code = FIn.Code();
    if (Status == TUnpackStatus::Ok && Code == REQUEST_CALLBACKRESPONSE) return rrFrame;
    if (Status == TUnpackStatus::Undecompressible) {
      try {
        RaiseEngineError(VORLEX_UNCOMPRESS);
      } catch (const std::exception& E) {
        ProcessException(E);
      }
    } else if (!AllowedDuringCallback(Code)) {
      // A request not allowed now gets an error reply instead of being left unanswered, except for
      // a ping, which expects none.
      if (Code != REQUEST_PING) DoInvalidRequest();
    } else {
      RunRequest(Code);
    }
    if (FTerminated || !Connected() || Code == REQUEST_PING) continue;
    if (!Send()) CloseConnection();
  }
  return rrBroken;
}

// Sends a callback and, with Await, waits for its answer. True means only that an answer was read:
// a callback without Await returns false even when it was sent, and callers that need a result set
// their default beforehand.
bool TBaseThread::CallClient(std::uint16_t Kind, const std::function<void()>& PackItems, bool Await,
                             const std::function<void()>& ReadAnswer) {
  // Too deep a nesting takes the default answer without asking.
  if (FCallbackDepth >= MaxCallbackDepth || FTerminated || !Connected()) return false;
  // The waiting request's frame is set aside whole: what its handler still
  // reads, or holds views into, is never overwritten or freed by the
  // requests served during the wait.
  TFrameUnpacker& Nested = FNestedIn[FCallbackDepth];
  // The depth test above keeps the index within FNestedIn. Each level has its own slot, so nested
  // callbacks do not disturb one another's frames.
  ++FCallbackDepth;
  std::swap(FIn, Nested);
  // The reply of the outer request may be packed in part already; it is moved away and put back by
  // Restore, together with the result code, request code and compression level.
  TFramePacker Saved = std::move(FOut);
  FOut = TFramePacker();
  const std::uint16_t SavedResult = FResultCode;
  const std::uint16_t SavedRequest = FRequestCode;
  const std::uint8_t SavedCompression = FReplyCompression;
  auto Restore = [&] {
    FOut = std::move(Saved);
    FResultCode = SavedResult;
    FRequestCode = SavedRequest;
    FReplyCompression = SavedCompression;
    std::swap(FIn, Nested);
    // A large request served in the wait does not keep its memory.
    if (Nested.Buffer().Size() > FrameKeptBufferSize)
      Nested.Buffer().Resize(FrameKeptBufferSize, true);
    --FCallbackDepth;
  };
  bool Answered = false;
  try {
    FResultCode = VORLEX_REMOTECALLBACK;
    BeginPack();
    PackValue<std::uint16_t>(Kind);
    PackItems();
    EndPack();
    if (!Send()) {
      CloseConnection();
    } else if (Await && ReceiveCallback() == rrFrame) {
      ReadAnswer();
      Answered = true;
    }
  } catch (...) {
    // Restored before the exception goes on, so that the outer request's error reply is packed
    // into its own frame and not into the callback's.
    Restore();
    throw;
  }
  Restore();
  return Answered;
}

bool TBaseThread::PasswordCallback() {
  // Without an answer there is no retry.
  bool Retry = false;
  CallClient(
      ckPassword, [] {}, true, [&] { Retry = UnpackValue<std::uint8_t>() != 0; });
  return Retry;
}

bool TBaseThread::FilterCallback(const void* Record, std::uint32_t RecordSize,
                                 std::int32_t RecordNumber) {
  // A record for which no answer comes does not pass the filter.
  bool Passes = false;
  CallClient(
      ckFilter,
      [&] {
        Pack(Record, RecordSize);
        PackValue<std::int32_t>(RecordNumber);
      },
      true, [&] { Passes = UnpackValue<std::uint8_t>() != 0; });
  return Passes;
}

void TBaseThread::ProgressCallback(std::uint16_t Percent) {
  // Sent without waiting: the client returns nothing, and the work goes on directly.
  CallClient(
      ckProgress, [&] { PackValue<std::uint16_t>(Percent); }, false, [] {});
}

void TBaseThread::AbortProgressCallback(std::uint16_t Percent, bool& Abort) {
  // A terminated connection cannot be asked any more, so the work is told to stop. If the call
  // fails for another reason, Abort keeps the value it came with.
  if (FTerminated) {
    Abort = true;
    return;
  }
  CallClient(
      ckAbortProgress,
      [&] {
        PackValue<std::uint16_t>(Percent);
        PackValue<std::uint8_t>(Abort ? 1 : 0);
      },
      true, [&] { Abort = UnpackValue<std::uint8_t>() != 0; });
}

void TBaseThread::SteppedProgressCallback(const std::string& Step, std::uint16_t Percent) {
  CallClient(
      ckSteppedProgress,
      [&] {
        PackText(ShortString(Step));
        PackValue<std::uint16_t>(Percent);
      },
      false, [] {});
}

void TBaseThread::LogCallback(const std::string& Line) {
  CallClient(
      ckLog, [&] { PackText(ShortString(Line)); }, false, [] {});
}

void TBaseThread::DataLostCallback(std::uint8_t Cause, const std::string& Context, bool& Continue,
                                   bool& StopAsking) {
  if (FTerminated) {
    Continue = false;
    return;
  }
  const bool Answered = CallClient(
      ckDataLost,
      [&] {
        PackValue<std::uint8_t>(Cause);
        PackText(ShortString(Context));
        PackValue<std::uint8_t>(Continue ? 1 : 0);
        PackValue<std::uint8_t>(StopAsking ? 1 : 0);
      },
      true,
      [&] {
        Continue = UnpackValue<std::uint8_t>() != 0;
        StopAsking = UnpackValue<std::uint8_t>() != 0;
      });
  // Going on despite lost data needs the client's consent, so a missing answer means stop.
  // StopAsking is left as it was.
  if (!Answered) Continue = false;
}

void TBaseThread::ProcedureProgressCallback(const std::string& Status, std::uint16_t Percent,
                                            bool& Abort) {
  // Treated as in AbortProgressCallback: termination aborts, a missing answer leaves Abort
  // unchanged.
  if (FTerminated) {
    Abort = true;
    return;
  }
  CallClient(
      ckProcedureProgress,
      [&] {
        PackText(ShortString(Status));
        PackValue<std::uint16_t>(Percent);
        PackValue<std::uint8_t>(Abort ? 1 : 0);
      },
      true, [&] { Abort = UnpackValue<std::uint8_t>() != 0; });
}

std::uint8_t TBaseThread::CacheErrorCallback(const void* OldRecord, const void* NewRecord,
                                             std::uint32_t RecordSize, std::int32_t Value,
                                             std::uint8_t UpdateType, std::uint8_t Flag,
                                             const std::exception& Error) {
  if (FTerminated) return 0;
  // 0 is the result whenever no answer was read, the same as for a terminated connection.
  std::uint8_t Action = 0;
  CallClient(
      ckCacheError,
      [&] {
        Pack(OldRecord, RecordSize);
        Pack(NewRecord, RecordSize);
        PackValue<std::int32_t>(Value);
        PackValue<std::uint8_t>(UpdateType);
        // Sent only to clients that know it; an older one would take this byte for the start of
        // the error's texts.
        if (FClientVersion >= CacheErrorFlagVersion) PackValue<std::uint8_t>(Flag);
        PackException(Error);
        // The failure's code after its contexts: a client that reads only
        // the contexts leaves it unread.
        PackValue<std::uint16_t>(ErrorCodeOf(Error));
      },
      true, [&] { Action = UnpackValue<std::uint8_t>(); });
  return Action;
}

}  // namespace vorlex
