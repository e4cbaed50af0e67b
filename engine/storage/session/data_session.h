// TDataSession: one engine session. It holds the lock and flush settings that
// every table and cursor opened through it obeys, the private directory for
// temporary tables, the table passwords the user has given, the open databases
// and the application callbacks the engine calls while it works for the
// session. A session is local (it works on files through its databases) or
// remote (every database, password and administration operation becomes a
// request to a database server, through the remote road of remote_session.h).
//
// Sessions are created and freed only by the engine object
// (TDataEngine::StartDataSession / CloseDataSession). A session is used by one
// thread at a time; remote requests are serialised by RequestLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/os/critical_section.h"
#include "engine/storage/database/directory_session.h"
#include "engine/storage/session/component_session.h"
#include "engine/storage/session/data_trace_record.h"
#include "engine/storage/session/remote_administration.h"
#include "engine/storage/session/remote_session.h"
#include "engine/storage/session/session_callbacks.h"

namespace vorlex {

class TDataEngine;
class TDataDirectory;
class TDataPassword;
class TThreadTimer;
class TSafeObject;
class TParameterBlock;

// The password a remote session's cipher is keyed with unless set otherwise.
inline constexpr const char* DefaultRemoteEncryptionPassword = "quibmarzent";
inline constexpr const char* DefaultRemoteAddress = "127.0.0.1";
inline constexpr std::int32_t DefaultRemotePort = 12005;
inline constexpr std::uint16_t DefaultRemoteTimeout = 300;
inline constexpr std::uint32_t DefaultRemoteFrameLimit = 256u << 20;
inline constexpr std::uint16_t DefaultProgressSteps = 20;

// The remote administration operations come from TRemoteAdministration; what
// its databases read of it, from TDirectorySession.
class TDataSession : public TRemoteAdministration, public TDirectorySession {
 public:
  // Sets the defaults, makes the lists, the request lock and the ping timer.
  // Called only by the engine object (through the installed session hooks).
  explicit TDataSession(TDataEngine* AEngine);
  // Frees ComponentSession first; a remote session disconnects; then every
  // open database object is freed directly (no use counts, no requests), and
  // only then the password objects, whose cipher contexts tables may use.
  ~TDataSession() override;
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  // --- Settings -------------------------------------------------------------
  // Each stores a changed value and then, on a logged-in remote session,
  // sends the session parameters again; an unchanged value does nothing.
  void SetProgress(std::uint16_t Value);
  void SetForceBufferFlush(bool Value);
  void SetStrictChangeDetection(bool Value);
  void SetLockRetries(std::uint8_t Value);
  void SetLockWait(std::uint16_t Value);
  void SetLockProtocol(std::uint8_t Value);
  // Connection settings: stored only when changed and not Connected;
  // otherwise ignored silently.
  void SetIsRemote(bool Value);
  void SetIsEncrypted(bool Value);
  void SetEncryptPassword(const std::string& Value);
  // Pinging of a remote session: switch on or off; interval in seconds.
  void SetPing(bool Value);
  void SetPingInterval(std::uint16_t Value);
  // 100 div ProgressSteps; 100 when ProgressSteps is 0.
  int GetProgressPercent() const final;

  // --- What its databases read ------------------------------------------------
  TDataSession* GetDataSession() final { return this; }
  bool GetIsRemote() const final { return IsRemote; }
  bool GetRemoteEncryption() const final { return RemoteEncryption; }
  bool GetConnected() const final { return Connected; }
  std::int64_t GetRemoteVersion() const final { return RemoteVersion; }
  std::int32_t GetRemoteBuildNumber() const final { return RemoteBuildNumber; }
  std::uint8_t GetLockRetryCount() const final { return LockRetryCount; }
  std::uint16_t GetLockWaitTime() const final { return LockWaitTime; }
  bool GetForceBufferFlush() const final { return ForceBufferFlush; }
  bool GetStrictChangeDetection() const final { return StrictChangeDetection; }

  // --- Private directory ----------------------------------------------------
  // Empty stores empty; otherwise trimmed, with a trailing separator.
  void SetPrivateDirectory(const std::string& Value);
  // The stored directory, or the current directory with a trailing separator.
  std::string GetPrivateDirectory() const;

  // --- Table passwords ------------------------------------------------------
  void AddPassword(const std::string& Password) final;
  void DeletePassword(const std::string& Password);
  void DeleteAllPasswords();
  // Takes the first recycled object with that text out of RecycledPasswords;
  // null when none.
  TDataPassword* GetStackPassword(const std::string& Password);
  // Frees every recycled object, last first.
  void FreeAllPasswords();
  // The first active password whose key deciphers Stored into its own digest.
  TDataPassword* CheckForDigest(const TMD5Digest& Stored) const final;
  bool CheckForPassword(const std::string& Password) const;
  TDataPassword* GetDataPassword(const std::string& Password) const final;

  // --- Databases ------------------------------------------------------------
  // Opens a database, or shares an open one by raising its use count.
  TDataDirectory* OpenDataDirectory(const std::string& Name, const std::string& Path,
                                    bool KeepTablesOpen, bool NoServerRequest,
                                    bool RequireSameName);
  // Lowers the use count; at 0 the database is closed (on the server too,
  // failures swallowed), freed and removed. A database that is not open in
  // this session, or whose use count is 0, is left alone.
  void CloseDataDirectory(TDataDirectory* DataDirectory, bool NoServerRequest);
  bool GetHasOpenDirectories() const;
  // Frees every database object and empties the list (destruction only).
  void FreeDataDirectories();

  // --- Callbacks ------------------------------------------------------------
  void SetLoginCallback(std::intptr_t Owner, pLoginCallback Callback);
  void SetTimeoutCallback(std::intptr_t Owner, pTimeoutCallback Callback);
  void SetSendCallback(std::intptr_t Owner, pProgressCallback Callback);
  void SetReceiveCallback(std::intptr_t Owner, pProgressCallback Callback);
  void SetTraceCallback(std::intptr_t Owner, pTraceCallback Callback);
  void SetReconnectCallback(std::intptr_t Owner, pReconnectCallback Callback);
  void SetGetPathCallback(std::intptr_t Owner, pGetPathCallback Callback);
  void SetGetRightsCallback(std::intptr_t Owner, pGetRightsCallback Callback);
  void SetCheckRightsCallback(std::intptr_t Owner, pCheckRightsCallback Callback);
  void SetPasswordCallback(std::intptr_t Owner, pPasswordCallback Callback);
  void SetProcedureProgressCallback(std::intptr_t Owner, pProcedureProgressCallback Callback);
  void SavePasswordCallbackData();
  void RestorePasswordCallbackData();

  // Dispatchers: each calls its function only when one is set.
  // The login function's answer; false without one.
  bool DoLogin(std::string& UserName, std::string& Password);
  // False without a function; otherwise calls it and answers true.
  bool DoTimeout(bool& KeepWaiting);
  // Nothing while a ping runs (RequestInProgress).
  void DoSendProgress(std::int32_t Bytes, std::uint16_t Percent);
  void DoReceiveProgress(std::int32_t Bytes, std::uint16_t Percent);
  // Passes a copy; an exception of the function is swallowed.
  void DoTrace(const TDataTraceRecord& Record);
  void DoGetPath(const std::string& DatabaseName, std::string& Path, int PathMax);
  void DoGetRights(const std::string& DatabaseName, std::uint32_t& Rights);
  void DoCheckRights(TSafeObject* Object, std::uint8_t Right);
  // The function's answer; false without one.
  bool AskForPassword() final;
  void DoProcedureProgress(const std::string& Status, std::uint16_t Percent, bool& Abort);
  // Gives every set callback pair (except the time-out pair) a new owner, then
  // every open database its callbacks' new owner.
  void CheckCallbacks(std::intptr_t Owner);

  // --- Inside the engine ----------------------------------------------------
  // Switching on saves the password callback pair, switching off restores it.
  void SetInsideEngine(bool Value);
  // A session the server made for a client's connection, running that
  // client's request (not application code the engine called). Other
  // sessions of a process that hosts a server are ordinary local ones.
  bool GetIsServer() const final;
  // Called by the server on each session it makes for a connection.
  void MarkServesClient() { ServesClient = true; }

  // --- Server procedures ---------------------------------------------------
  // Clears Results, then runs the procedure for this session through the
  // engine's server-procedure hook (a server engine marks the session
  // InsideEngine around it).
  void ServerProcedure(const std::string& ProcedureName, const TParameterBlock& Params,
                       TParameterBlock& Results);
  // Clears Results; for a remote session asks the server to run the
  // procedure (REQUEST_PROCEDURE) and takes the reply's block as Results
  // (11300 when the user may not run it). Procedure progress reaches the
  // procedure-progress callback while the server works. A local session
  // does nothing more.
  void CallRemoteProcedure(const std::string& ProcedureName, const TParameterBlock& Params,
                           TParameterBlock& Results);

  // --- Remote road ----------------------------------------------------------
  // RemoteHost when set, else RemoteAddress; empty for a local session.
  std::string GetRemoteLocation() const final;
  // Enter and leave RequestLock around one remote request.
  void StartRemoteRequest();
  void EndRemoteRequest();
  // Sends the session parameters to the server (remote only).
  void SetSessionParams();
  // The connection to the server: connect (and identify), log in, log out
  // (never raises), disconnect (LoggedIn stays, so the server keeps the
  // session for a reconnect), and drop this computer's in-memory tables on
  // the server.
  void Connect();
  void Login();
  void Logout();
  void Disconnect();
  void RemoveAllRemoteMemoryTables();

  // --- Fields ---------------------------------------------------------------

  TDataEngine* Engine;
  std::string SessionName;
  // The session's open databases, owned; each with a use count of at least 1.
  std::vector<TDataDirectory*> DataDirectories;
  std::string PrivateDirectory;
  std::uint16_t ProgressSteps = DefaultProgressSteps;
  // Each password object is in exactly one of the two lists.
  std::vector<std::unique_ptr<TDataPassword>> ActivePasswords;
  std::vector<std::unique_ptr<TDataPassword>> RecycledPasswords;
  bool ForceBufferFlush = false;
  bool StrictChangeDetection = false;
  std::uint8_t LockRetryCount = DefaultLockRetryCount;
  std::uint16_t LockWaitTime = DefaultLockWaitTime;
  std::uint8_t LockProtocol = 0;
  bool IsRemote = false;
  bool InsideEngine = false;
  TOSCriticalSection RequestLock;

  // Pinging and reconnection (the remote road).
  bool ReconnectRefused = false;
  bool RemotePing = false;
  std::uint16_t RemotePingInterval = 0;
  std::unique_ptr<TThreadTimer> PingTimer;
  std::atomic<bool> RequestInProgress{false};

  std::uint32_t RemoteSessionID = 0;
  // Fixed point with four decimals: 42500 is version 4.25; 0 when local.
  std::int64_t RemoteVersion = 0;
  std::int32_t RemoteBuildNumber = 0;
  bool RemoteEncryption = false;
  std::string RemoteEncryptionPassword = DefaultRemoteEncryptionPassword;
  // Made at connect time, keyed with the digest; freed with DeAllocMem when
  // SessionCipherSize > 0.
  TMD5Digest SessionCipherDigest{};
  void* SessionCipher = nullptr;
  std::int32_t SessionCipherSize = 0;
  std::uint8_t RemoteCompression = 0;
  bool Connected = false;
  bool LoggedIn = false;
  std::string RemoteHost;
  std::string RemoteAddress = DefaultRemoteAddress;
  std::int32_t RemotePort = DefaultRemotePort;
  std::string RemoteService;
  std::string RemoteUser;
  std::string RemotePassword;
  bool RemoteTrace = false;
  bool Connecting = false;
  std::uint16_t RemoteTimeout = DefaultRemoteTimeout;
  // The largest reply frame the session accepts, in bytes: a peer's frame
  // size beyond it is refused before anything is allocated.
  std::uint32_t RemoteFrameLimit = DefaultRemoteFrameLimit;
  // The wire layer's state of this session; freed before the ping timer.
  std::unique_ptr<TRemoteSessionLink> RemoteLink;

  // The callback pairs, in this order.
  TSessionCallback<pLoginCallback> LoginCallback;
  TSessionCallback<pTimeoutCallback> TimeoutCallback;
  TSessionCallback<pProgressCallback> SendCallback;
  TSessionCallback<pProgressCallback> ReceiveCallback;
  TSessionCallback<pTraceCallback> TraceCallback;
  TSessionCallback<pReconnectCallback> ReconnectCallback;
  TSessionCallback<pGetPathCallback> GetPathCallback;
  TSessionCallback<pGetRightsCallback> GetRightsCallback;
  TSessionCallback<pCheckRightsCallback> CheckRightsCallback;
  TSessionCallback<pPasswordCallback> PasswordCallback;
  TSessionCallback<pPasswordCallback> SavedPasswordCallback;
  TSessionCallback<pProcedureProgressCallback> ProcedureProgressCallback;

  // Made on demand by the dataset layer; freed first.
  std::unique_ptr<TComponentSessionObject> ComponentSession;
  // Written by the cursor when it stores a record with an autoincrement value.
  std::int32_t LastAutoIncValue = 0;

 private:
  bool ServesClient = false;
  // Sends the session parameters after a setting changed on a logged-in
  // remote session.
  void SettingChanged();
  // Moves every active password object, last first, to RecycledPasswords.
  void RecycleActivePasswords();
};

}  // namespace vorlex
