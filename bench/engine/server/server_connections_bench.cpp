// The database server on loopback, as its clients meet it: logins per second
// (connect, log in, log out) and round trips per second (one small request
// and its reply on a logged-in session), with 1, 8 and 64 clients at once,
// each client a remote session of its own on a thread of its own.
#include <benchmark/benchmark.h>

#include "bench/engine/server/bench_server.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/remote/remote_connection.h"

namespace vorlex {
namespace {

// One server for every run; never freed, so that no run waits for its end.
serverbench::TBenchServer& World() {
  static auto* Server = new serverbench::TBenchServer();
  return *Server;
}

void BM_Logins(benchmark::State& State) {
  TDataSession* Session = World().NewSession();
  for (auto _ : State) {
    Session->Connect();
    Session->Login();
    Session->Logout();
  }
  World().CloseSession(Session);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Logins)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

void BM_RoundTrips(benchmark::State& State) {
  TDataSession* Session = World().NewSession();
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
  World().CloseSession(Session);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RoundTrips)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();

}  // namespace
}  // namespace vorlex
