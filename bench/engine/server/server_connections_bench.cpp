// The database server on loopback, as its clients meet it: logins per second
// (connect, log in, log out) and round trips per second (one small request
// and its reply on a logged-in session), with 1, 8 and 64 clients at once,
// each client a remote session of its own on a thread of its own.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

// One server engine for every run, listening on loopback; never freed, so
// that no run waits for its end.
class TServerWorld {
 public:
  static TServerWorld& Get() {
    static TServerWorld* World = new TServerWorld();
    return *World;
  }

  // A remote session pointed at the server (not yet connected).
  TDataSession* NewClient() {
    std::lock_guard<std::mutex> Guard(FSessionsLock);
    TDataSession* Session = nullptr;
    FEngine.Engine().StartDataSession(Session);
    Session->SetIsRemote(true);
    Session->SetEncryptPassword("bench");
    Session->RemoteAddress = "127.0.0.1";
    Session->RemotePort = FEngine.Engine().GetServer()->MainPort();
    Session->RemoteUser = "Bench";
    Session->RemotePassword = "Secret";
    Session->RemoteTimeout = 60;
    return Session;
  }
  void FreeClient(TDataSession* Session) {
    std::lock_guard<std::mutex> Guard(FSessionsLock);
    FEngine.Engine().CloseDataSession(Session);
  }

 private:
  TServerWorld() {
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
    TServerConfigValues Config;
    E.GetServerConfig(Config);
    Config.TempDirectory = FEngine.Path();
    Config.MaxConnections = 1000;
    E.ModifyServerConfig(Config);
    E.StartMainServer();
  }

  testing::TFreshEngine FEngine;
  std::mutex FSessionsLock;
};

void BM_Logins(benchmark::State& State) {
  TServerWorld& World = TServerWorld::Get();
  TDataSession* Session = World.NewClient();
  for (auto _ : State) {
    Session->Connect();
    Session->Login();
    Session->Logout();
  }
  World.FreeClient(Session);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Logins)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

void BM_RoundTrips(benchmark::State& State) {
  TServerWorld& World = TServerWorld::Get();
  TDataSession* Session = World.NewClient();
  Session->Connect();
  Session->Login();
  TRemoteConnection& Connection = TRemoteConnection::Of(*Session);
  for (auto _ : State) {
    Connection.StartRemoteRequest();
    Connection.SetRequestCode(REQUEST_GETSERVERNAME);
    Connection.BeginPack();
    Connection.EndPack();
    Connection.SendReceive();
    Connection.CheckForException();
    char Name[64];
    benchmark::DoNotOptimize(Connection.Unpack(Name, sizeof Name));
    Connection.EndRemoteRequest();
  }
  Session->Logout();
  World.FreeClient(Session);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RoundTrips)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

}  // namespace
}  // namespace vorlex
