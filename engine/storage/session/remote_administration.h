// TRemoteAdministration: what a remote session can ask of its database
// server's administration: users, databases, procedures and the user
// patterns allowed on them, scheduled events, the server's settings and log,
// its listeners and sessions, and its identity and clock. Each operation is
// one request and its reply (remote_admin_requests.h); the server decides who
// may make it (its administration port serves nearly all of them to
// administrators only).
//
// TDataSession derives from it. On a local session nothing is sent and
// nothing raised: list outputs are emptied, other outputs keep their values
// and the functions answer 0, false or empty. List outputs are emptied
// before they are filled, but for the settings' address lists, which the
// reply's entries are appended to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/storage/session/remote_admin_requests.h"

namespace vorlex {

class TDataSession;

// The maximum connections a user of a server before 4.09 has.
inline constexpr std::uint16_t DefaultRemoteUserMaxConnections = 100;

class TRemoteAdministration {
 public:
  // --- Users ---
  void GetRemoteUserNames(std::vector<std::string>& List);
  void GetRemoteUser(const std::string& Name, std::string& Password, std::string& Description,
                     bool& Administrator, std::uint16_t& MaxConnections);
  void AddRemoteUser(const std::string& Name, const std::string& Password,
                     const std::string& Description, bool Administrator,
                     std::uint16_t MaxConnections);
  void ModifyRemoteUser(const std::string& Name, const std::string& Password,
                        const std::string& Description, bool Administrator,
                        std::uint16_t MaxConnections);
  // A user's own password (served on the main port).
  void ModifyRemoteUserPassword(const std::string& Name, const std::string& Password);
  void DeleteRemoteUser(const std::string& Name);

  // --- Databases and the user patterns allowed on them ---
  void GetRemoteDatabaseNames(std::vector<std::string>& List);
  void GetRemoteDatabase(const std::string& Name, std::string& Description, std::string& Path);
  void AddRemoteDatabase(const std::string& Name, const std::string& Description,
                         const std::string& Path);
  void ModifyRemoteDatabase(const std::string& Name, const std::string& Description,
                            const std::string& Path);
  void DeleteRemoteDatabase(const std::string& Name);
  void GetRemoteDatabaseUserNames(const std::string& Database, std::vector<std::string>& List);
  void GetRemoteDatabaseUser(const std::string& Database, const std::string& User,
                             std::uint32_t& Rights);
  void AddRemoteDatabaseUser(const std::string& Database, const std::string& User,
                             std::uint32_t Rights);
  void ModifyRemoteDatabaseUser(const std::string& Database, const std::string& User,
                                std::uint32_t Rights);
  void DeleteRemoteDatabaseUser(const std::string& Database, const std::string& User);

  // --- Procedures and the user patterns allowed on them ---
  void GetRemoteProcedureNames(std::vector<std::string>& List);
  void GetRemoteProcedure(const std::string& Name, std::string& Description);
  void AddRemoteProcedure(const std::string& Name, const std::string& Description);
  void ModifyRemoteProcedure(const std::string& Name, const std::string& Description);
  void DeleteRemoteProcedure(const std::string& Name);
  void GetRemoteProcedureUserNames(const std::string& Procedure, std::vector<std::string>& List);
  void GetRemoteProcedureUser(const std::string& Procedure, const std::string& User,
                              std::uint32_t& Rights);
  void AddRemoteProcedureUser(const std::string& Procedure, const std::string& User,
                              std::uint32_t Rights);
  void ModifyRemoteProcedureUser(const std::string& Procedure, const std::string& User,
                                 std::uint32_t Rights);
  void DeleteRemoteProcedureUser(const std::string& Procedure, const std::string& User);

  // --- Scheduled events ---
  void GetRemoteEventNames(std::vector<std::string>& List);
  void GetRemoteEvent(const std::string& Name, TServerEventPlan& Plan, double& LastRun);
  void AddRemoteEvent(const std::string& Name, const TServerEventPlan& Plan);
  void ModifyRemoteEvent(const std::string& Name, const TServerEventPlan& Plan);
  void DeleteRemoteEvent(const std::string& Name);

  // --- Settings and log ---
  void GetRemoteConfig(TServerConfigValues& Values);
  void ModifyRemoteConfig(const TServerConfigValues& Values);
  std::int32_t GetRemoteLogCount();
  // All zero when the server's host keeps no such record.
  TDataLogRecord GetRemoteLogRecord(std::int32_t Number);

  // --- Listeners, identity and clock ---
  void StartRemoteServer();
  void StopRemoteServer();
  // Seconds since the main listener started; -1 while it is stopped.
  std::int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  std::string GetRemoteAdminAddress();
  std::int32_t GetRemoteMainPort();
  std::int32_t GetRemoteAdminPort();
  std::int32_t GetRemoteMainThreadCacheSize();
  std::int32_t GetRemoteAdminThreadCacheSize();
  double GetRemoteDateTime();
  double GetRemoteUTCDateTime();
  // The version the server gave when connecting, as "4.25 Build 5"; sends
  // nothing.
  std::string GetRemoteEngineVersion() const;

  // --- Server sessions ---
  std::int32_t GetRemoteSessionCount();
  std::int32_t GetRemoteConnectedSessionCount();
  // Session Number (from 1); false, with Info unchanged, past the last one.
  bool GetRemoteSessionInfo(std::int32_t Number, TServerSessionInfo& Info);
  bool DisconnectRemoteSession(std::uint32_t SessionID);
  bool RemoveRemoteSession(std::uint32_t SessionID);

 protected:
  TRemoteAdministration() = default;
  ~TRemoteAdministration() = default;

 private:
  // Runs request Code on a remote session and gives true; false on a local
  // one (nothing sent).
  bool Exchange(std::uint16_t Code, const TAdminItems& Request, TAdminItems& Reply);
  bool Exchange(std::uint16_t Code, const TAdminItems& Request);
  // A request whose reply is one number (0 on a local session).
  std::int64_t NumberOf(std::uint16_t Code, const TAdminItems& Request = {});
  std::string TextOf(std::uint16_t Code);
  double FloatOf(std::uint16_t Code);
  void NamesOf(std::uint16_t Code, const TAdminItems& Request, std::vector<std::string>& List);
  TDataSession& Session();
  const TDataSession& Session() const;
};

}  // namespace vorlex
