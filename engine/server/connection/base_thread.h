// TBaseThread: the thread that serves one accepted connection of a server
// port. It reads request frames, opens them (deciphers, inflates), hands the
// request code to the port's dispatcher (HandleReceive), and sends back the
// reply that the handler packed. A handler's engine operation may call the
// client back (password, filter, progress, log, data-loss, procedure
// progress, cached-update error); while a callback waits for its answer the
// thread serves the client's other requests, so the client can, say, add a
// password before it answers.
//
// Bounds: frames before the session has a user are at most 64 KiB, later
// ones at most the server's frame limit; a connection on which no byte
// arrives for the configuration's ConnectTimeout is closed (a frame may take
// as long as its bytes keep coming); one that has not logged in within the
// login time-out from its acceptance is closed, pings or not; callbacks
// nest at most MaxCallbackDepth deep, and while one waits, requests that
// close the session or free engine objects are refused with 11308 (they
// could free what the waiting request uses). A request served while a
// callback waits is read into a frame of its own: the waiting request's
// items stay as they were.
//
// Threads: Start runs the connection on a thread of its own (with a large
// stack); CloseConnection and Terminate may be called from any thread; all
// else runs on the connection's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/os/os_thread.h"
#include "engine/server/connection/connection_services.h"
#include "engine/server/log/log_kinds.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex {

class TBaseSession;

// Callback kinds sent to clients: persistent, on the wire.
enum TCallbackKind : std::uint16_t {
  ckPassword = 0,
  ckFilter = 1,
  ckProgress = 2,
  ckAbortProgress = 3,
  ckSteppedProgress = 4,
  ckLog = 5,
  ckDataLost = 6,
  ckProcedureProgress = 7,
  ckCacheError = 8
};

inline constexpr int MaxCallbackDepth = 4;

// What Receive and ReceiveCallback found.
enum TReceiveResult { rrNothing = 0, rrFrame = 1, rrBroken = 2 };

class TBaseThread {
 public:
  TBaseThread(TConnectionServices& Services, int Socket, std::string PeerAddress);
  // REQUIRES: the thread has ended (Join) or never started.
  virtual ~TBaseThread();
  TBaseThread(const TBaseThread&) = delete;
  TBaseThread& operator=(const TBaseThread&) = delete;

  // Runs the connection (ClientExecute) on a thread of Cache, or on a
  // thread of its own without one; false when no thread could be made (the
  // connection is then closed). The connection's socket is closed as the
  // run ends; OnEnd, when given, is the run's last act, on its thread,
  // before Finished turns true.
  bool Start(TOSThreadCache* Cache = nullptr, std::function<void()> OnEnd = {});
  // Asks the thread to end and breaks its connection; Join waits for it.
  void Terminate();
  void Join();
  bool Finished() const { return FFinished; }
  // Breaks the connection; the thread sees it at its next read or write.
  void CloseConnection();
  bool Connected() const { return !FClosed; }
  // The connection is open and has not logged in yet.
  bool AwaitingLogin() const { return FLoginState == lsWaiting && Connected(); }
  // Closes a connection that has not logged in, to make room for a newer
  // one (logged with its address); false when it has logged in meanwhile.
  // Any thread.
  bool CrowdOut();

  // What the connection said about itself.
  const std::string& ClientAddress() const { return FClientAddress; }
  const std::string& ClientID() const { return FClientID; }
  std::uint32_t ClientThreadValue() const { return FClientThreadValue; }
  bool Encrypted() const { return FEncrypted != 0; }
  std::int64_t ClientVersion() const { return FClientVersion; }
  std::uint32_t ThreadID() const { return FThreadID; }
  TBaseSession* Session() const { return FSession; }
  // Called by TBaseSession::Connect and Disconnect only.
  void AttachSession(TBaseSession* Session) { FSession = Session; }
  void DetachSession(const TBaseSession* Session) {
    if (FSession == Session) FSession = nullptr;
  }

  // --- Callbacks to the client (each on the connection's thread) ----------
  bool PasswordCallback();
  bool FilterCallback(const void* Record, std::uint32_t RecordSize, std::int32_t RecordNumber);
  void ProgressCallback(std::uint16_t Percent);
  void AbortProgressCallback(std::uint16_t Percent, bool& Abort);
  void SteppedProgressCallback(const std::string& Step, std::uint16_t Percent);
  void LogCallback(const std::string& Line);
  void DataLostCallback(std::uint8_t Cause, const std::string& Context, bool& Continue,
                        bool& StopAsking);
  void ProcedureProgressCallback(const std::string& Status, std::uint16_t Percent, bool& Abort);
  // Answers a TUpdateAction value; 0 when no answer comes.
  std::uint8_t CacheErrorCallback(const void* OldRecord, const void* NewRecord,
                                  std::uint32_t RecordSize, std::int32_t Value,
                                  std::uint8_t UpdateType, std::uint8_t Flag,
                                  const std::exception& Error);

 protected:
  // Records that the connection logged in (or took over a logged-in
  // session): the login time-out no longer applies to it.
  void MarkLoggedIn();

  // Sets up a new connection; Reset ends it (the base frees the cipher and
  // the buffers). A port's Reset also lets its session go.
  virtual void Initialize();
  virtual void Reset();
  // Serves one request; the base answers every code with DoInvalidRequest.
  virtual void HandleReceive(std::uint16_t Code);
  // Whether a request may run while a callback waits (the base refuses
  // nothing).
  virtual bool AllowedDuringCallback(std::uint16_t Code) const;

  // --- Frames -------------------------------------------------------------
  TReceiveResult Receive();
  bool Send();
  TUnpackStatus BeginUnpack();
  std::uint32_t Unpack(void* Destination, std::uint32_t Size) {
    return FIn.Unpack(Destination, Size);
  }
  template <typename T>
  T UnpackValue() {
    return FIn.UnpackValue<T>();
  }
  std::string UnpackText() { return FIn.UnpackText(); }
  void UnpackTextList(std::vector<std::string>& List) { FIn.UnpackTextList(List); }
  std::uint32_t UnpackView(const std::uint8_t*& Bytes) { return FIn.UnpackView(Bytes); }
  std::uint32_t Remaining() const { return FIn.RemainingReplySize(); }
  // The payload packed so far.
  std::uint32_t PackedSize() const { return FOut.PayloadSize(); }
  void BeginPack();
  std::uint32_t Pack(const void* Bytes, std::uint32_t Length) { return FOut.Pack(Bytes, Length); }
  template <typename T>
  std::uint32_t PackValue(T Value) {
    return FOut.PackValue(Value);
  }
  std::uint32_t PackText(const std::string& Text) { return FOut.PackText(Text); }
  void PackTextList(const std::vector<std::string>& List) { FOut.PackTextList(List); }
  void EndPack();
  void SetResultCode(std::uint16_t Code) { FResultCode = Code; }
  // The request being read and the reply being built, for codecs shared
  // with the client end (parameter blocks).
  TFrameUnpacker& RequestFrame() { return FIn; }
  TFramePacker& ReplyFrame() { return FOut; }

  // --- Requests and errors --------------------------------------------------
  void ProcessReceive();
  bool CheckSession();
  bool CheckSessionUser();
  void DoInvalidRequest();
  // Reads a login block (deciphered with the thread's cipher): false when
  // its lengths run past it.
  bool ReadLoginBlock(std::string& UserName, std::string& Password);
  // Reads a login request (the block's declared length, then the block):
  // false when the length is not a positive multiple of 8 or the block is
  // unreadable.
  bool UnpackLogin(std::string& UserName, std::string& Password);
  // Answers Code with an empty reply.
  void ReplyEmpty(std::uint16_t Code);

  // --- Session requests every port serves alike ---------------------------
  // Serves pings, the connection's one connect or reconnect, the session
  // check, the session's one login and the check that it has a user: true
  // when Code was answered here, false when it is the port's own request.
  bool HandleSessionRequest(std::uint16_t Code);
  // The port's connect, reconnect and login (the base refuses them): the
  // first two answer whether the connection was accepted.
  virtual bool DoConnectionParams();
  virtual bool DoReconnect();
  virtual void DoLogin();
  // Logs a refused (re)connection under SessionID, answers Code and
  // returns false for the caller to return.
  bool RefuseConnection(std::uint16_t Code, TLogEventType Event, const char* Text,
                        std::uint32_t SessionID);
  // A record of this connection before its login (accepted, refused); left
  // out while its address's closures before login are only counted.
  void LogBeforeLogin(TLogCategory Category, TLogEventType Event, const char* Text,
                      std::uint32_t SessionID);
  // A log record of a login attempt by UserName on this connection.
  void LogLogin(TLogCategory Category, TLogEventType Event, const char* Text,
                const std::string& UserName);
  // Runs Attach until it takes over a session or says no stale connection
  // was closed for it; a closed stale connection gets until WaitMs to let
  // go. True when Attach took over a session.
  bool WaitToReattach(const std::function<bool(bool& StaleClosed)>& Attach, std::uint32_t WaitMs);
  // Counts UserName's connection once, false when the user has reached its
  // maximum; DropUserConnection gives the count back once.
  bool CountUserConnection(const std::string& UserName);
  void DropUserConnection();
  void ProcessException(const std::exception& E);
  void PackException(const std::exception& E);
  void LogException(const std::exception& E);
  // The closing record of a connection ("Connection closed"), with request
  // code 0; left out when the closure of a connection that never logged in
  // is one of its address's many (TLoginClosureThrottle).
  void LogConnectionClosed(const char* Text);
  // The text a failure is logged with. An engine error raised here names no
  // server address: the server's name stands in it, on either port.
  std::string ErrorText(const std::exception& E) const;
  // A log record with the thread's fields and the last request's code.
  void Log(TLogCategory Category, TLogEventType EventType, const std::string& Message,
           std::uint32_t SessionID);
  // The same with another request code (0: none).
  void Log(TLogCategory Category, TLogEventType EventType, const std::string& Message,
           std::uint32_t SessionID, std::uint16_t Request);
  std::string GetSessionUserName() const;
  std::uint32_t GetSessionID() const;

  TConnectionServices& Services() { return FServices; }
  // The cipher context of this connection (keyed with the server's digest).
  void* ThreadCipher() const { return FThreadCipher; }
  std::uint16_t RequestCode() const { return FRequestCode; }
  bool Terminated() const { return FTerminated; }
  bool InCallback() const { return FCallbackDepth > 0; }

  bool Connecting = false;
  bool CloseAfterReply = false;
  std::int64_t FClientVersion = 0;
  std::uint8_t FEncrypted = 0;
  std::string FClientID;
  std::uint32_t FClientThreadValue = 0;

 private:
  void ClientExecute();
  // Serves the request in the input frame, turning an error of the request
  // into an error reply.
  void RunRequest(std::uint16_t Code);
  TReceiveResult ReceiveCallback();
  // Sends a callback of Kind with the items PackItems packs; when Await and
  // an answer comes, ReadAnswer reads it. False when no answer came.
  bool CallClient(std::uint16_t Kind, const std::function<void()>& PackItems, bool Await,
                  const std::function<void()>& ReadAnswer);
  // Waits for the peer's next bytes: false when none came for IdleMs, or
  // when the login time-out ran out first (which closes the connection).
  bool AwaitBytes(std::uint32_t IdleMs);
  bool ReadExact(std::uint8_t* At, std::uint32_t Count, std::uint32_t IdleMs);
  // Logs why the connection was closed when it was closed for lack of a
  // login.
  void LogLoginClosure();
  // Closes the socket for good (CloseConnection only shuts it down, as
  // other threads may still call it).
  void ReleaseSocket();
  std::uint32_t CurrentFrameLimit() const;
  void FreeCipher();
  void KeepBuffers();

  TConnectionServices& FServices;
  // Guards FSocket between its shutdown from other threads and its close.
  std::mutex FSocketLock;
  int FSocket;
  std::atomic<bool> FClosed{false};
  // The closure of this connection, which never logged in, is counted for
  // its address's report instead of logged.
  bool FQuietClosure = false;
  std::function<void()> FOnEnd;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  TOSThread FThread;
  // Where the connection stands with its login; only a waiting one can be
  // timed out or crowded out.
  enum TLoginState { lsWaiting, lsLoggedIn, lsTimedOut, lsCrowdedOut };
  std::atomic<TLoginState> FLoginState{lsWaiting};
  const std::uint32_t FAcceptedAt;
  std::uint32_t FThreadID = 0;
  TBaseSession* FSession = nullptr;
  std::string FClientAddress;
  void* FThreadCipher = nullptr;
  int FThreadCipherSize = 0;
  std::uint8_t FReplyCompression = 0;
  std::uint16_t FRequestCode = 0;
  std::uint16_t FResultCode = 0;
  TFrameUnpacker FIn;
  TFramePacker FOut;
  // Frames for the requests served while callbacks wait, one per depth,
  // kept so that a callback per record allocates nothing.
  TFrameUnpacker FNestedIn[MaxCallbackDepth];
  // Kept for every frame of the connection, callbacks' and nested
  // requests' included: a small frame costs no zlib state of its own.
  TCompressor FCompressor;
  TDecompressor FDecompressor;
  int FCallbackDepth = 0;
  bool FAnsweredConnect = false;
  // The user whose connection count this connection raised.
  std::string FCountedUser;
  bool FUserCounted = false;
};

}  // namespace vorlex
