// TBenchServer: the database server that the benchmarks of remote work
// meet on loopback. A server engine of its own, listening on 127.0.0.1 (a
// port the system chooses), with user "Bench" (password "Secret", up to
// 1,000 connections, as the server as a whole) and database "Bench" in the
// folder DatabasePath(), on which Bench has every right. Remote sessions of
// the same engine are pointed at it by NewSession.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "engine/foundation/engine/data_engine.h"
#include "engine/server/config/configuration.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::serverbench {

class TBenchServer {
 public:
  TBenchServer() {
    InstallRemoteSessionWire();
    InstallDataServer();
    TDataEngine& E = FEngine.Engine();
    E.Reset();
    E.SetServerEngine(true);
    TDataServerSettings Settings;
    Settings.Name = "BenchServer";
    Settings.MainAddress = "127.0.0.1";
    Settings.AdminAddress = "127.0.0.1";
    Settings.EncryptionPassword = "bench";
    Settings.ConfigFileName = FEngine.Path() + "server";
    Settings.ConfigPassword = "bench config";
    Settings.AdministratorPassword = "bench admin";
    E.Initialize("vorlex.lck", Settings);
    E.AddServerUser("Bench", "Secret", "", false, 1000);
    std::filesystem::create_directories(DatabasePath());
    E.AddServerDatabase("Bench", "", DatabasePath());
    E.AddServerDatabaseUser("Bench", "Bench", 0x7FF);
    TServerConfigValues Config;
    E.GetServerConfig(Config);
    Config.TempDirectory = FEngine.Path();
    Config.MaxConnections = 1000;
    E.ModifyServerConfig(Config);
    E.StartMainServer();
  }
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  TDataEngine& Engine() { return FEngine.Engine(); }
  // The folder of database "Bench", with its trailing separator.
  std::string DatabasePath() const { return FEngine.Path() + "data/"; }

  // A remote session of the engine pointed at the server as Bench, not yet
  // connected; CloseSession frees it. Any thread.
  TDataSession* NewSession() {
    std::lock_guard<std::mutex> Guard(FSessionsLock);
    TDataSession* Session = nullptr;
    Engine().StartDataSession(Session);
    Session->SetIsRemote(true);
    Session->SetEncryptPassword("bench");
    Session->RemoteAddress = "127.0.0.1";
    Session->RemotePort = Engine().GetServer()->MainPort();
    Session->RemoteUser = "Bench";
    Session->RemotePassword = "Secret";
    Session->RemoteTimeout = 60;
    return Session;
  }
  void CloseSession(TDataSession* Session) {
    std::lock_guard<std::mutex> Guard(FSessionsLock);
    Engine().CloseDataSession(Session);
  }

 private:
  testing::TFreshEngine FEngine;
  // The engine's session list is changed by one thread at a time.
  std::mutex FSessionsLock;
};

}  // namespace vorlex::serverbench
