// TDataServer: the database server of a server engine. It is a facade over
// its pieces: the configuration store, the log road to the host, the
// registries of main-port and administration sessions, the two listeners
// (the main port, where remote sessions work, and the administration port),
// the dead-session timer with its sweep and the scheduled-event timer, which
// checks the scheduled events once a minute. Made by a server engine's Initialize (through the
// installed server hooks, InstallDataServer) and freed by its Reset; neither
// listener runs until it is started.
//
// Connections that close before a login are logged in full only for the
// first few of an address in an interval (TLoginClosureThrottle); the
// counts of the others are reported by a timer, and all of them when a
// listener stops.
//
// A server holds its configuration file for its life (TConfigFileLock): a
// second server on the same file, in this process or another, is refused
// at its construction (EConfigFileInUse) before it reads or writes anything,
// and so is a server whose configuration files are of the wrong kind
// (EConfigFileKind: a folder or a FIFO where a file belongs). Where its
// configuration cannot be saved, or a folder it names is no folder, the
// construction logs a warning naming the path; a server that could not
// take the lock then (its folder takes no files) takes it as soon as it
// can save (tried every second), and saves nothing while another server
// holds it. A lock file removed or replaced while the server runs is taken
// back within a second; where another server took it first, this one saves
// nothing more (ConfigurationLost) and its host stops it. A server whose
// main port never started leaves no lock file it made.
//
// The main port serves as many connections at once as the configuration's
// MaxConnections and the connections waiting for a login (the settings'
// MaxWaitingLogins) make, the administration port the settings'
// MaxAcceptedConnections; one beyond is closed at once and logged as the
// closures before a login are.
//
// Destruction stops the timers, then both listeners (every connection thread
// is joined), reports the closures counted, waits for the scheduled-event
// runs, writes the configuration when it changed and frees the sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/server/connection/connection_services.h"
#include "engine/server/log/log_kinds.h"

namespace vorlex {

class TAdminSessionRegistry;
class TConfigFileLock;
class TConfiguration;
class TLoginClosureThrottle;
class TScheduledEvents;
struct TAdminPortServices;
class TServerListener;
class TServerLog;
class TServerSessionRegistry;
class TThreadTimer;
struct TMainPortServices;

class TDataServer {
 public:
  TDataServer(TDataEngine& Engine, const TDataServerSettings& Settings);
  ~TDataServer();
  TDataServer(const TDataServer&) = delete;
  TDataServer& operator=(const TDataServer&) = delete;

  const std::string& Name() const { return FSettings.Name; }
  const std::string& Description() const { return FSettings.Description; }
  const std::string& MainAddress() const { return FSettings.MainAddress; }
  const std::string& AdminAddress() const { return FSettings.AdminAddress; }
  // The configuration file: the setting (or "dbsrvr") with ".scf", as a
  // full path (a relative one taken from the working folder).
  const std::string& ConfigFileName() const { return FConfigFileName; }
  TConfiguration& Configuration() { return *FConfiguration; }
  // Another server took the configuration's lock after its lock file was
  // removed or replaced: this server saves nothing more and should stop.
  bool ConfigurationLost();

  // --- Listeners ---
  // Logs the start (and a warning for each built-in password still in use)
  // and runs the main port; nothing when it runs. Failures are logged and
  // passed on.
  void StartMainServer();
  void StopMainServer();
  void StartAdminServer();
  void StopAdminServer();
  bool MainActive() const;
  // The ports the listeners are bound to (the system's choice for port 0).
  std::int32_t MainPort() const;
  std::int32_t AdminPort() const;
  // Whole seconds since the main port started; -1 while it is stopped.
  std::int64_t GetUpTime() const;
  double GetUTCDateTime() const;
  std::int64_t GetMemoryUsage() const { return 0; }

  // --- Sessions ---
  std::int32_t GetServerSessionCount();
  // 0 while the main port is stopped.
  std::int32_t GetServerConnectedSessionCount();
  bool CheckMaxConnections();
  bool GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info);
  bool DisconnectServerSession(std::uint32_t SessionHandle);
  bool RemoveServerSession(std::uint32_t SessionHandle);
  void CheckForDeadServerSessions();
  // The dead-session timer takes the configuration's current interval.
  void ResetDeadSessionTimer();
  // Warns when the process's open-file limit cannot hold the connections
  // the configuration allows (MaxConnections, the connections waiting for a
  // login and the server's own files). The main port's start checks.
  void CheckDescriptorLimit();

  // --- Administration sessions and scheduled events ---
  TAdminSessionRegistry& AdminSessions() { return *FAdminSessions; }
  // The scheduled-event timer's work, also run at will.
  void CheckForScheduledEvents();
  TScheduledEvents& ScheduledEvents() { return *FScheduledEvents; }

  // --- Log ---
  TServerLog& Log() { return *FLog; }

 private:
  void LogText(TLogCategory Category, TLogEventType EventType, const std::string& Message);
  std::string StartText(const char* What, const std::string& Address, std::int32_t Port) const;
  void WarnOfDefaultPasswords();
  // Writes the reports of every closure before login counted so far.
  void ReportClosures();
  // Logs a connection that a listener closed at its cap, as the closures
  // before a login are logged (TLoginClosureThrottle).
  void LogClosedAtCap(const char* Text, const std::string& Peer);
  // The main port serves the sessions the configuration allows at the
  // moment and the connections waiting for a login beside them.
  std::uint32_t MainConnectionCap();

  TDataEngine& FEngine;
  TDataServerSettings FSettings;
  std::string FConfigFileName;
  std::unique_ptr<TServerLog> FLog;
  std::unique_ptr<TLoginClosureThrottle> FClosureLog;
  // Before the configuration, so that it is let go after its last write.
  std::unique_ptr<TConfigFileLock> FConfigLock;
  std::unique_ptr<TConfiguration> FConfiguration;
  std::unique_ptr<TConnectionServices> FConnection;
  std::unique_ptr<TServerSessionRegistry> FSessions;
  std::unique_ptr<TMainPortServices> FMainPort;
  std::unique_ptr<TAdminSessionRegistry> FAdminSessions;
  std::unique_ptr<TAdminPortServices> FAdminPort;
  std::unique_ptr<TScheduledEvents> FScheduledEvents;
  std::unique_ptr<TServerListener> FMainListener;
  std::unique_ptr<TServerListener> FAdminListener;
  std::unique_ptr<TThreadTimer> FDeadSessionTimer;
  std::unique_ptr<TThreadTimer> FScheduledEventTimer;
  std::unique_ptr<TThreadTimer> FClosureReportTimer;
  std::unique_ptr<TThreadTimer> FSaveRetryTimer;
  bool FMainStopped = true;
  double FMainStartTime = 0;
};

// Installs the server hooks through which a server engine's Initialize
// makes its TDataServer and Reset frees it, and the session hooks its client
// sessions need.
void InstallDataServer();

}  // namespace vorlex
