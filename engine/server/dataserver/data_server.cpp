#include "engine/server/dataserver/data_server.h"

#include <stdexcept>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/objects/thread_timer.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/adminport/admin_session_registry.h"
#include "engine/server/adminport/admin_thread.h"
#include "engine/server/config/config_file_store.h"
#include "engine/server/config/config_options.h"
#include "engine/server/config/configuration.h"
#include "engine/server/connection/login_limits.h"
#include "engine/server/events/scheduled_events.h"
#include "engine/server/listener/server_listener.h"
#include "engine/server/log/log_text.h"
#include "engine/server/log/login_closure_throttle.h"
#include "engine/server/log/server_log.h"
#include "engine/server/mainport/server_session_registry.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/session/session_hooks.h"

namespace vorlex {

namespace {

// The password that keys the connection cipher when none is set.
constexpr const char* DefaultEncryptionPassword = "quibmarzent";
// How often the scheduled events are checked.
constexpr std::uint32_t ScheduledEventIntervalMs = 60000;
// How often the reports of closures before login whose interval is over
// are written.
constexpr std::uint32_t ClosureReportIntervalMs = 5000;
// How often the configuration's lock is looked at (a lock file removed is
// taken back within this) and a configuration that could not be saved is
// tried again.
constexpr std::uint32_t SaveRetryIntervalMs = 1000;
// Descriptors the server needs besides those of the main port's
// connections: its listeners, its log, its configuration and the files of
// the databases it serves.
constexpr std::uint64_t OwnDescriptors = 64;

// A thread cache setting as a count; below 0 keeps none.
std::size_t CacheSize(int Setting) {
  return Setting > 0 ? static_cast<std::size_t>(Setting) : 0;
}

}  // namespace

TDataServer::TDataServer(TDataEngine& Engine, const TDataServerSettings& Settings)
    : FEngine(Engine), FSettings(Settings) {
  if (const std::string Problem = CheckLoginLimits(Settings); !Problem.empty())
    throw std::invalid_argument("Server setting out of bounds: " + Problem);
  FLog = std::make_unique<TServerLog>(Engine);
  FClosureLog = std::make_unique<TLoginClosureThrottle>(
      Settings.ClosureLog, [Log = FLog.get()](const TLogEntry& Entry) { Log->LogEvent(Entry); });
  FConfigFileName = AbsoluteConfigFileName(ServerConfigFileName(Settings.ConfigFileName));
  CheckConfigFileKinds(FConfigFileName);
  FConfigLock = std::make_unique<TConfigFileLock>(FConfigFileName);
  TConfigurationOptions Options;
  Options.FileName = FConfigFileName;
  Options.Lock = FConfigLock.get();
  Options.AdministratorName = Settings.AdministratorName;
  Options.AdministratorPassword = Settings.AdministratorPassword;
  Options.Log = [Log = FLog.get()](TLogCategory Category, TLogEventType EventType,
                                   const std::string& Message) {
    Log->LogEvent({.Category = Category, .EventType = EventType, .Message = Message});
  };
  FConfiguration = std::make_unique<TConfiguration>(std::move(Options));
  FConfiguration->SetPassword(ServerConfigPassword(Settings.ConfigPassword));
  FConfiguration->ReadFromFile();
  FConfiguration->CheckTemporaryDirectory();
  FConfiguration->CheckDatabaseFolders();
  FConfiguration->CheckSaving();

  FConnection = std::make_unique<TConnectionServices>(
      TConnectionServices{.Log = *FLog,
                          .Configuration = *FConfiguration,
                          .CipherDigest = MD5String(Settings.EncryptionPassword),
                          .FrameLimit = Settings.FrameLimit,
                          .EncryptedOnly = Settings.EncryptedOnly,
                          .LoginTimeoutMs = Settings.LoginTimeout * 1000,
                          .ServerName = Settings.Name,
                          .ClosureLog = FClosureLog.get()});
  FSessions = std::make_unique<TServerSessionRegistry>(Engine, *FConfiguration, *FLog);
  FMainPort = std::make_unique<TMainPortServices>(
      TMainPortServices{.Connection = *FConnection,
                        .Sessions = *FSessions,
                        .ServerName = Settings.Name,
                        .ServerDescription = Settings.Description});
  FMainListener = std::make_unique<TServerListener>(
      [Services = FMainPort.get()](int Socket, const std::string& Peer) {
        return std::make_unique<TServerThread>(*Services, Socket, Peer);
      });
  FAdminSessions = std::make_unique<TAdminSessionRegistry>(*FLog);
  FAdminPort = std::make_unique<TAdminPortServices>(
      TAdminPortServices{.Connection = *FConnection,
                         .Sessions = *FAdminSessions,
                         .Engine = Engine,
                         .ServerName = Settings.Name,
                         .ServerDescription = Settings.Description,
                         .MainAddress = Settings.MainAddress,
                         .AdminAddress = Settings.AdminAddress,
                         .MainPort = [this] { return MainPort(); },
                         .AdminPort = [this] { return AdminPort(); }});
  FAdminListener = std::make_unique<TServerListener>(
      [Services = FAdminPort.get()](int Socket, const std::string& Peer) {
        return std::make_unique<TAdminThread>(*Services, Socket, Peer);
      });
  FScheduledEvents = std::make_unique<TScheduledEvents>(
      *FConfiguration, *FLog, [&Engine](const std::string& Name, bool& Completed) {
        Engine.ServerScheduledEvent(Name, Completed);
      });
  FDeadSessionTimer = std::make_unique<TThreadTimer>();
  FDeadSessionTimer->SetOnTimer([this](TThreadTimer*) { CheckForDeadServerSessions(); });
  ResetDeadSessionTimer();
  FDeadSessionTimer->SetEnabled(true);
  FScheduledEventTimer = std::make_unique<TThreadTimer>();
  FScheduledEventTimer->SetOnTimer([this](TThreadTimer*) { CheckForScheduledEvents(); });
  FScheduledEventTimer->SetInterval(ScheduledEventIntervalMs);
  FScheduledEventTimer->SetEnabled(true);
  FClosureReportTimer = std::make_unique<TThreadTimer>();
  FClosureReportTimer->SetOnTimer(
      [Throttle = FClosureLog.get()](TThreadTimer*) { Throttle->Flush(OSGetTickCount()); });
  FClosureReportTimer->SetInterval(ClosureReportIntervalMs);
  FClosureReportTimer->SetEnabled(true);
  // The lock of the configuration is kept, and a configuration that cannot
  // be saved is saved, under its lock, as soon as it can be.
  FSaveRetryTimer = std::make_unique<TThreadTimer>();
  FSaveRetryTimer->SetOnTimer([Configuration = FConfiguration.get()](TThreadTimer*) {
    Configuration->WatchLock();
    Configuration->RetrySaving();
  });
  FSaveRetryTimer->SetInterval(SaveRetryIntervalMs);
  FSaveRetryTimer->SetEnabled(true);
}

TDataServer::~TDataServer() {
  FSaveRetryTimer.reset();
  FClosureReportTimer.reset();
  FScheduledEventTimer.reset();
  FDeadSessionTimer.reset();
  try {
    StopMainServer();
  } catch (...) {
  }
  // An administration port that does not run has nothing to stop, and the
  // host is not told of it while its server is being freed.
  try {
    if (FAdminListener->Active()) StopAdminServer();
  } catch (...) {
  }
  FMainListener.reset();
  FAdminListener.reset();
  ReportClosures();
  // A run may still be asking the host: it ends before what it uses goes.
  FScheduledEvents->WaitForRuns();
  FConfiguration->WriteToFile();
  FSessions.reset();
  FAdminSessions.reset();
}

void TDataServer::CheckForScheduledEvents() {
  FScheduledEvents->CheckForScheduledEvents();
}

void TDataServer::ReportClosures() {
  FClosureLog->Flush(OSGetTickCount(), true);
}

void TDataServer::LogText(TLogCategory Category, TLogEventType EventType,
                          const std::string& Message) {
  FLog->LogEvent({.Category = Category, .EventType = EventType, .Message = Message});
}

std::string TDataServer::StartText(const char* What, const std::string& Address,
                                   std::int32_t Port) const {
  if (Address.empty())
    return std::string(What) + " on all addresses and port " + std::to_string(Port);
  return std::string(What) + " on address " + Address + " and port " + std::to_string(Port);
}

void TDataServer::WarnOfDefaultPasswords() {
  const bool User = FConfiguration->UsesDefaultUserPassword();
  const bool Encryption = FSettings.EncryptionPassword == DefaultEncryptionPassword;
  const bool Config = FConfiguration->UsesDefaultConfigPassword();
  for (const auto& [InUse, Which] : {std::pair{User, "user"}, std::pair{Encryption, "encryption"},
                                     std::pair{Config, "configuration"}}) {
    if (InUse)
      LogText(lcWarning, leServerStart, std::string("Default ") + Which + " password in use");
  }
}

void TDataServer::LogClosedAtCap(const char* Text, const std::string& Peer) {
  // Counted with the other closures before a login, so that a crowd at the
  // cap takes a few lines and a report.
  if (FClosureLog->Admit(Peer, OSGetTickCount()))
    FLog->LogEvent(
        {.Category = lcWarning, .EventType = leMaxConnect, .Message = Text, .Address = Peer});
}

std::uint32_t TDataServer::MainConnectionCap() {
  // The sessions the configuration allows, and those waiting for a login
  // beside them.
  return std::uint32_t{FConfiguration->GetServer().MaxConnections} + FSettings.MaxWaitingLogins;
}

void TDataServer::CheckDescriptorLimit() {
  const std::uint64_t Limit = OSSocketRaiseDescriptorLimit(0);
  const std::uint32_t Sessions = FConfiguration->GetServer().MaxConnections;
  const std::uint64_t Wanted = std::uint64_t{MainConnectionCap()} + OwnDescriptors;
  if (Limit >= Wanted) return;
  LogText(lcWarning, leServerStart,
          "The open-file limit of " + std::to_string(Limit) + " cannot hold the " +
              std::to_string(Sessions) + " connections the configuration allows (with " +
              std::to_string(FSettings.MaxWaitingLogins) + " waiting for a login and " +
              std::to_string(OwnDescriptors) + " for the server's own files, " +
              std::to_string(Wanted) +
              " in all): connections beyond it wait until others end; raise the hard limit "
              "(ulimit -Hn)");
}

void TDataServer::StartMainServer() {
  if (!FMainStopped) return;
  bool Announced = false;
  try {
    FMainListener->Start({.BindAddress = FSettings.MainAddress,
                          .Port = FSettings.MainPort,
                          .MaxConnections = [this] { return MainConnectionCap(); },
                          .ClosedAtCap =
                              [this](const std::string& Peer) {
                                LogClosedAtCap("Connection closed, max connections reached", Peer);
                              },
                          .ThreadCacheSize = CacheSize(FSettings.MainThreadCacheSize),
                          .MaxWaitingLogins = FSettings.MaxWaitingLogins,
                          .MaxWaitingLoginsPerAddress = FSettings.MaxWaitingLoginsPerAddress});
    // Port 0 lets the system choose: the log names the port bound.
    LogText(lcInformation, leServerStart,
            StartText("Starting server", FSettings.MainAddress, FMainListener->BoundPort()));
    Announced = true;
    WarnOfDefaultPasswords();
    CheckDescriptorLimit();
    FMainStartTime = OSLocalDateTime();
    FMainStopped = false;
    FEngine.ServerStart();
    // The server has served: its lock file stays for the next start.
    FConfigLock->Keep();
  } catch (const std::exception& E) {
    // A start that fails is announced all the same, with the port asked for.
    if (!Announced)
      LogText(lcInformation, leServerStart,
              StartText("Starting server", FSettings.MainAddress, FSettings.MainPort));
    LogText(lcError, leServerStart, "Internal error starting server [" + FailureText(E) + "]");
    throw;
  }
}

void TDataServer::StopMainServer() {
  if (FMainStopped) return;
  LogText(lcInformation, leServerStop,
          StartText("Stopping server", FSettings.MainAddress, FMainListener->BoundPort()));
  try {
    FMainStopped = true;
    FMainListener->Stop();
    ReportClosures();
    FEngine.ServerStop();
  } catch (const std::exception& E) {
    LogText(lcError, leServerStop, "Internal error stopping server [" + FailureText(E) + "]");
    throw;
  }
}

// The administration port has no running test: every start re-applies the
// settings and every stop is logged, also of a port that does not run (its
// text then names the port configured).
void TDataServer::StartAdminServer() {
  bool Announced = false;
  try {
    FAdminListener->Start(
        {.BindAddress = FSettings.AdminAddress,
         .Port = FSettings.AdminPort,
         .MaxConnections = [Cap = FSettings.MaxAcceptedConnections] { return Cap; },
         .ClosedAtCap =
             [this](const std::string& Peer) {
               LogClosedAtCap("Admin connection closed, max connections reached", Peer);
             },
         .ThreadCacheSize = CacheSize(FSettings.AdminThreadCacheSize),
         .MaxWaitingLogins = FSettings.MaxWaitingLogins,
         .MaxWaitingLoginsPerAddress = FSettings.MaxWaitingLoginsPerAddress});
    LogText(
        lcInformation, leServerStart,
        StartText("Starting admin server", FSettings.AdminAddress, FAdminListener->BoundPort()));
    Announced = true;
  } catch (const std::exception& E) {
    if (!Announced)
      LogText(lcInformation, leServerStart,
              StartText("Starting admin server", FSettings.AdminAddress, FSettings.AdminPort));
    LogText(lcError, leServerStart,
            "Internal error starting admin server [" + FailureText(E) + "]");
    throw;
  }
}

void TDataServer::StopAdminServer() {
  const std::int32_t Port =
      FAdminListener->Active() ? FAdminListener->BoundPort() : FSettings.AdminPort;
  LogText(lcInformation, leServerStop,
          StartText("Stopping admin server", FSettings.AdminAddress, Port));
  try {
    FAdminListener->Stop();
    ReportClosures();
  } catch (const std::exception& E) {
    LogText(lcError, leServerStop, "Internal error stopping admin server [" + FailureText(E) + "]");
    throw;
  }
}

bool TDataServer::MainActive() const {
  return !FMainStopped;
}

std::int32_t TDataServer::MainPort() const {
  return FMainListener->BoundPort();
}

std::int32_t TDataServer::AdminPort() const {
  return FAdminListener->BoundPort();
}

std::int64_t TDataServer::GetUpTime() const {
  if (FMainStopped) return -1;
  return OSWholeSecondsBetween(FMainStartTime, OSLocalDateTime());
}

double TDataServer::GetUTCDateTime() const {
  return OSUTCDateTime();
}

std::int32_t TDataServer::GetServerSessionCount() {
  return FSessions->SessionCount();
}

std::int32_t TDataServer::GetServerConnectedSessionCount() {
  if (FMainStopped) return 0;
  return FSessions->ConnectedCount();
}

bool TDataServer::CheckMaxConnections() {
  // The logged-in sessions count: connections waiting for a login have
  // limits of their own.
  if (FMainStopped) return 0 < FConfiguration->GetServer().MaxConnections;
  return FSessions->LoggedInConnectedCount() < FConfiguration->GetServer().MaxConnections;
}

bool TDataServer::GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info) {
  return FSessions->GetServerSessionInfo(Number, Info);
}

bool TDataServer::DisconnectServerSession(std::uint32_t SessionHandle) {
  return FSessions->DisconnectServerSession(SessionHandle);
}

bool TDataServer::RemoveServerSession(std::uint32_t SessionHandle) {
  return FSessions->RemoveServerSession(SessionHandle);
}

void TDataServer::CheckForDeadServerSessions() {
  FSessions->CheckForDeadServerSessions();
}

bool TDataServer::ConfigurationLost() {
  return FConfiguration->LockLost();
}

void TDataServer::ResetDeadSessionTimer() {
  // Interval 0 stops the sweep.
  FDeadSessionTimer->SetInterval(std::uint32_t{FConfiguration->GetServer().DeadSessionInterval} *
                                 1000);
}

void InstallDataServer() {
  // A server makes an engine session for every client session.
  InstallDataSessionHooks();
  InstallServerHooks({.CreateServer =
                          [](TDataEngine& Engine, const TDataServerSettings& Settings) {
                            return new TDataServer(Engine, Settings);
                          },
                      .FreeServer = [](TDataServer* Server) { delete Server; }});
}

}  // namespace vorlex
