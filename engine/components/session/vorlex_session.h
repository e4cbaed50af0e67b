// TVORLEXSession: the component face of one engine session (TDataSession),
// local or remote. It carries the session's settings, starts and ends the
// engine session, keeps the list of database components that work in it,
// opens and closes databases by name for datasets and calls that name one,
// holds the table passwords and asks for missing ones, and can name itself
// after its component name ("AutoSessionName").
//
// Every process has the session "Default" (StartEngineComponents); datasets
// and databases with an empty session name use it, and it is started before
// any other session.
//
// Settings marked live are handed to a running engine session at once;
// those marked inactive-only are refused while the session is active with
// "Cannot perform this operation on an active session".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine/registered_session.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/remote_events.h"
#include "platform/data/object.h"

namespace vorlex {

class TDataSession;
class TStrings;
class TVORLEXDatabase;
class TVORLEXEngine;
class TVORLEXParam;
class TVORLEXParams;

enum TSessionType { stLocal, stRemote };
enum TLockProtocol { lpPessimistic, lpOptimistic };

// Asked for a missing table password; Continue answers whether to try again.
using TPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;

inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SSessionInactive =
    "Cannot perform this operation on an inactive session";
inline constexpr const char* SActiveAutoSession =
    "Cannot perform this operation on the active auto-session";
inline constexpr const char* SOnlyActiveAutoSession =
    "The active auto-session can be the only active session";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists";
inline constexpr const char* SSessionNameExists = "Session name '%s' already exists";
inline constexpr const char* SSessionNameMissing = "Session name is missing";
inline constexpr const char* SRemoteSessionOnServer =
    "Cannot activate a remote session with the server engine";

class TVORLEXSession : public TRegisteredSession {
 public:
  // Refuses a second auto-session among Owner's sessions, registers with the
  // engine component and writes the defaults.
  explicit TVORLEXSession(TComponent* Owner);
  // Ends the session, gives back its automatic number, frees its owned
  // components, lets its remaining databases go and unregisters.
  ~TVORLEXSession() override;

  // --- Activation ------------------------------------------------------------

  bool GetActive() const override { return FHandle != nullptr; }
  void SetActive(bool Value) override;
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  void CheckActive() const;
  void CheckInactive() const;
  // The engine session, starting the component first when it has none.
  TDataSession* GetHandle();
  // Adopts an engine session that someone else made and frees: the
  // component is active at once, takes the engine session's name and
  // settings, and ending it only forgets the engine session.
  void SetHandle(TDataSession* Session);
  bool IsDefault() const;

  // --- Settings --------------------------------------------------------------

  std::string GetEngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool GetAutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  bool GetForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool GetKeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  std::uint8_t GetLockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(std::uint8_t Value);
  std::uint16_t GetLockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(std::uint16_t Value);
  TLockProtocol GetLockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  // "/" or "\" as separators, stored with "/"; over 255 characters refused.
  const std::string& GetPrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& Value);
  // A value over 100 is ignored.
  std::uint16_t GetProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(std::uint16_t Value);
  const std::string& GetSessionName() const override { return FSessionName; }
  void SetSessionName(const std::string& Value) override;
  bool GetStrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);

  TSessionType GetSessionType() const { return FSessionType; }
  void SetSessionType(TSessionType Value);
  bool GetRemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool Value);
  const std::string& GetRemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const std::string& Value);
  std::uint8_t GetRemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(std::uint8_t Value);
  const std::string& GetRemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const std::string& Value);
  const std::string& GetRemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const std::string& Value);
  std::int32_t GetRemotePort() const { return FRemotePort; }
  void SetRemotePort(std::int32_t Value);
  const std::string& GetRemoteService() const { return FRemoteService; }
  void SetRemoteService(const std::string& Value);
  bool GetRemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool Value);
  const std::string& GetRemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const std::string& Value);
  const std::string& GetRemotePassword() const { return FRemotePassword; }
  void SetRemotePassword(const std::string& Value);
  // Seconds; a value below 60 becomes 60.
  std::uint16_t GetRemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(std::uint16_t Value);
  bool GetRemotePing() const { return FRemotePing; }
  void SetRemotePing(bool Value);
  // Seconds; a value below 30 becomes 30.
  std::uint16_t GetRemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(std::uint16_t Value);

  TPasswordEvent OnPassword;
  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;

  // --- Databases ---------------------------------------------------------------

  void AddDatabase(TVORLEXDatabase* Database);
  void RemoveDatabase(TVORLEXDatabase* Database);
  int GetDatabaseCount() const { return static_cast<int>(FDatabases.size()); }
  TVORLEXDatabase* GetDatabase(int Index) const;
  // The names of every permanent database, sorted, replacing List's items.
  void GetDatabaseNames(TStrings& List) const;
  // The first database that Name matches: a plain name (or "Memory") ignoring
  // case, a path exactly; databases without a name are skipped unless
  // temporary.
  TVORLEXDatabase* FindDatabase(const std::string& Name) const;
  // The same comparisons without skipping, then FindDatabase.
  TVORLEXDatabase* InternalFindDatabase(const std::string& Name) const;
  // The database of that name, or a temporary one made for it (a path names
  // its directory), connected and with its open count raised.
  TVORLEXDatabase* OpenDatabase(const std::string& Name);
  // Lowers the open count; at 0 without KeepConnection a permanent database
  // is closed and a temporary one freed.
  void CloseDatabase(TVORLEXDatabase* Database);
  // Frees every temporary database nobody has open, last first.
  void DropConnections();
  // The table names of a database (by name or directory path).
  void GetTableNames(const std::string& DatabaseName, TStrings& List);

  // --- Passwords ---------------------------------------------------------------

  void AddPassword(const std::string& Password);
  void RemovePassword(const std::string& Password);
  void RemoveAllPasswords();
  // Asked by the engine session for a missing table password: whether to try
  // again. OnPassword's answer; without it False on a server engine, else the
  // installed password prompt's answer (False without one).
  bool GetPassword();

  // --- Names -------------------------------------------------------------------

  void SetName(const std::string& NewName) override;
  // The auto-session among Owner's components, or null.
  static TVORLEXSession* AutoSessionOf(const TComponent* Owner);

  // --- Remote events, administration and server procedures -------------------
  // The events of a remote session's connection (unassigned, the engine's
  // values stay as they are). Without OnRemoteLogin the installed login
  // prompt asks for the user name and password.

  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress;
  TSendReceiveProgressEvent OnRemoteReceiveProgress;
  TTraceEvent OnRemoteTrace;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

  // Administration of the server this session is connected to. Each one
  // raises SSessionInactive on an inactive session, cuts incoming texts to
  // 255 characters and sends its request; the server's refusals (unknown
  // names, missing administrator rights) propagate as they are. List
  // results are emptied before they are filled. A local session sends
  // nothing and answers empty results.
  void GetRemoteUserNames(TStrings& List);
  void GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                     std::string& UserDescription, bool& IsAdministrator,
                     std::uint16_t& MaxConnections);
  void AddRemoteUser(const std::string& UserName, const std::string& UserPassword,
                     const std::string& UserDescription, bool IsAdministrator,
                     std::uint16_t MaxConnections);
  void ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator,
                        std::uint16_t MaxConnections);
  void ModifyRemoteUserPassword(const std::string& UserName, const std::string& UserPassword);
  void DeleteRemoteUser(const std::string& UserName);
  void GetRemoteDatabaseNames(TStrings& List);
  void GetRemoteDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                         std::string& ServerPath);
  void AddRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath);
  void ModifyRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                            const std::string& ServerPath);
  void DeleteRemoteDatabase(const std::string& DatabaseName);
  void GetRemoteDatabaseUserNames(const std::string& DatabaseName, TStrings& List);
  void GetRemoteDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                             TDatabaseRights& Rights);
  void AddRemoteDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                             TDatabaseRights Rights);
  void ModifyRemoteDatabaseUser(const std::string& DatabaseName, const std::string& UserName,
                                TDatabaseRights Rights);
  void DeleteRemoteDatabaseUser(const std::string& DatabaseName, const std::string& UserName);
  void GetRemoteProcedureNames(TStrings& List);
  void GetRemoteProcedure(const std::string& ProcedureName, std::string& ProcedureDescription);
  void AddRemoteProcedure(const std::string& ProcedureName,
                          const std::string& ProcedureDescription);
  void ModifyRemoteProcedure(const std::string& ProcedureName,
                             const std::string& ProcedureDescription);
  void DeleteRemoteProcedure(const std::string& ProcedureName);
  void GetRemoteProcedureUserNames(const std::string& ProcedureName, TStrings& List);
  void GetRemoteProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                              TProcedureRights& Rights);
  void AddRemoteProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                              TProcedureRights Rights);
  void ModifyRemoteProcedureUser(const std::string& ProcedureName, const std::string& UserName,
                                 TProcedureRights Rights);
  void DeleteRemoteProcedureUser(const std::string& ProcedureName, const std::string& UserName);
  void GetRemoteEventNames(TStrings& List);
  void GetRemoteEvent(const std::string& EventName, TVORLEXEngine::TServerEventSchedule& Schedule,
                      TDateTime& LastRun);
  void AddRemoteEvent(const std::string& EventName,
                      const TVORLEXEngine::TServerEventSchedule& Schedule);
  void ModifyRemoteEvent(const std::string& EventName,
                         const TVORLEXEngine::TServerEventSchedule& Schedule);
  void DeleteRemoteEvent(const std::string& EventName);
  // Both address lists are emptied first.
  void GetRemoteConfig(TVORLEXEngine::TServerConfig& Config);
  void ModifyRemoteConfig(const TVORLEXEngine::TServerConfig& Config);
  std::int32_t GetRemoteLogCount();
  TLogRecord GetRemoteLogRecord(std::int32_t Number);
  void StartRemoteServer();
  void StopRemoteServer();
  // The server's version as it gave it when connecting ("4.25 Build 5").
  std::string GetRemoteEngineVersion();
  TDateTime GetRemoteDateTime();
  TDateTime GetRemoteUTCDateTime();
  std::int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  std::int32_t GetRemoteMainPort();
  std::int32_t GetRemoteMainThreadCacheSize();
  std::string GetRemoteAdminAddress();
  std::int32_t GetRemoteAdminPort();
  std::int32_t GetRemoteAdminThreadCacheSize();
  std::int32_t GetRemoteSessionCount();
  std::int32_t GetRemoteConnectedSessionCount();
  // Number counts from 1; past the last session false, with every output
  // left as it was.
  bool GetRemoteSessionInfo(std::int32_t SessionNum, std::uint32_t& SessionID, TDateTime& CreatedOn,
                            TDateTime& LastConnectedOn, std::string& UserName,
                            std::string& UserAddress, bool& IsEncrypted,
                            std::string& LastUserAddress);
  bool DisconnectRemoteSession(std::uint32_t SessionID);
  bool RemoveRemoteSession(std::uint32_t SessionID);
  // The server deletes this computer's in-memory tables.
  void RemoveAllRemoteMemoryTables();

  // The current connection, without a request and without raising: the
  // user the session logged in with, the user of the server session a
  // server procedure or trigger runs for (only on that session's
  // component), and the session id the server gave (0 while inactive).
  std::string GetCurrentRemoteUser() const;
  std::string GetCurrentServerUser() const;
  std::uint32_t GetCurrentRemoteID() const;

  // The parameters of the server procedures this session calls, and, on the
  // server, of the procedure a client called.
  TVORLEXParams& RemoteParams();
  TVORLEXParam* RemoteParamByName(const std::string& Name);
  // Runs ProcedureName on the server with RemoteParams, whose contents are
  // then what the procedure gave back.
  void CallRemoteProcedure(const std::string& ProcedureName);
  // Inside OnServerProcedure: sends the calling client the procedure's
  // progress; Abort is the client's answer. Anywhere else nothing happens.
  void SendProcedureProgress(const std::string& Status, std::uint16_t PercentDone, bool& Abort);

 protected:
  void Loaded() override;
  // With AutoSessionName, a database-bound dataset moved to the owner takes
  // the session's name.
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  // Starts (True) or ends (False) the engine session.
  void StartSession(bool Value);
  void StartRemote();
  void UpdateAutoSessionName();
  // Hands the session's name to the database components and the
  // database-bound datasets of its owner.
  void SetSessionNames();
  // Refuses a second auto-session (or, when activating one, any other
  // session) among Owner's session components.
  void ValidateAutoSession(const TComponent* Owner, bool Activating) const;
  static TComponent* CheckedOwner(TComponent* Owner);
  // Raises SSessionActive for a changed inactive-only setting.
  template <typename T>
  bool InactiveChange(const T& Current, const T& Value) const;
  TVORLEXEngine& EngineComponent() const;

  TDataSession* FHandle = nullptr;
  bool FHandedIn = false;
  std::vector<TVORLEXDatabase*> FDatabases;
  int FSessionNumber = -1;
  bool FAutoNaming = false;
  bool FStreamedActive = false;

  bool FAutoSessionName = false;
  bool FForceBufferFlush = false;
  bool FKeepConnections = true;
  std::uint8_t FLockRetryCount;
  std::uint16_t FLockWaitTime;
  TLockProtocol FLockProtocol = lpPessimistic;
  std::string FPrivateDir;
  std::uint16_t FProgressSteps;
  std::string FSessionName;
  bool FStrictChangeDetection = false;
  TSessionType FSessionType = stLocal;
  bool FRemoteEncryption = false;
  std::string FRemoteEncryptionPassword;
  std::uint8_t FRemoteCompression = 0;
  std::string FRemoteHost;
  std::string FRemoteAddress;
  std::int32_t FRemotePort;
  std::string FRemoteService;
  bool FRemoteTrace = false;
  std::string FRemoteUser;
  std::string FRemotePassword;
  std::uint16_t FRemoteTimeout;
  bool FRemotePing = false;
  std::uint16_t FRemotePingInterval = 60;

  // The remote callbacks on the engine session: registered after connecting
  // (the login callback only until the login is done), unregistered when
  // the session ends.
  void RegisterRemoteCallbacks();
  void UnregisterRemoteCallbacks();
  // Made on first use.
  struct TRemoteParamsDeleter {
    void operator()(TVORLEXParams* Params) const;
  };
  std::unique_ptr<TVORLEXParams, TRemoteParamsDeleter> FRemoteParams;
};

// The default session "Default"; null outside StartEngineComponents and
// StopEngineComponents.
TVORLEXSession* Session();

// Creates the engine component (and with it the process's engine object)
// and the default session "Default". Stop frees them again, with every
// registered session component and its engine session. A process calls them
// once at start and end; tests may repeat the pair.
void StartEngineComponents();
void StopEngineComponents();

}  // namespace vorlex
