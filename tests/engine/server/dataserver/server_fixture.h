// A server engine of the test's own with its main port on loopback (a port
// the system chooses), a user "Tester", and helpers for remote sessions of
// the same engine and for raw connections that send hand-made frames.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/configuration.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/storage/remote/frame_codec.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/remote/raw_client.h"

namespace vorlex::testing {

// The records the host's log hook received.
struct TLogSink {
  std::mutex Lock;
  std::vector<TDataLogRecord> Records;

  // Owner is the sink's address passed as an integer, as ServerTest::SetUp registers it with the
  // engine, so the sink must outlive the server that calls this.
  static bool Hook(std::intptr_t Owner, const TDataLogRecord& Record) {
    auto& Sink = *reinterpret_cast<TLogSink*>(Owner);
    std::lock_guard<std::mutex> Guard(Sink.Lock);
    Sink.Records.push_back(Record);
    return true;
  }
  // Takes Lock, which is not recursive: a test that already holds it to walk Records must not call
  // this or Has.
  int Count(const std::string& Message) {
    std::lock_guard<std::mutex> Guard(Lock);
    int N = 0;
    for (const auto& R : Records) N += R.Message == Message ? 1 : 0;
    return N;
  }
  bool Has(const std::string& Message) { return Count(Message) > 0; }
  // The records that name Address as their client.
  int CountFrom(const std::string& Address) {
    std::lock_guard<std::mutex> Guard(Lock);
    int N = 0;
    for (const auto& R : Records) N += R.Address == Address ? 1 : 0;
    return N;
  }
  // The closures before login from Address that reports counted, and the
  // number of those reports.
  std::uint64_t ClosuresReported(const std::string& Address, int* Reports = nullptr) {
    const std::string Tail = " more connections from " + Address + " closed before login";
    std::lock_guard<std::mutex> Guard(Lock);
    std::uint64_t Sum = 0;
    int Found = 0;
    for (const auto& R : Records) {
      const std::size_t At = R.Message.find(Tail);
      // The text must also end the message; a record with anything after it is no report. What
      // precedes it must start with a number, or stoull throws.
      if (At == std::string::npos || At + Tail.size() != R.Message.size()) continue;
      Sum += std::stoull(R.Message.substr(0, At));
      ++Found;
    }
    if (Reports != nullptr) *Reports = Found;
    return Sum;
  }
};

// Runs a server inside the test's own process. SetUp swaps in the data server's hooks and the wire
// requests, starts the server and adds the user; TearDown closes the clients, resets the engine
// and puts back what was installed before. A derived class that changes the settings does so
// before SetUp runs, since the server is made there.
class ServerTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    if (IsSkipped()) return;
    PreviousRequests = InstallRemoteSessionRequests(nullptr);
    InstallRemoteSessionWire();
    PreviousHooks = ServerHooks();
    InstallDataServer();
    TDataEngine& E = Engine->Engine();
    E.Reset();
    E.SetServerEngine(true);
    // Server mode and this callback outlast a Reset: tests reset the engine and initialize it with
    // other settings without repeating these two calls, and still find records in Log.
    E.SetServerLogEventCallback(reinterpret_cast<std::intptr_t>(&Log), TLogSink::Hook);
    TDataServerSettings Settings;
    Settings.Name = "TestServer";
    Settings.Description = "A server for tests";
    Settings.MainAddress = "127.0.0.1";
    Settings.AdminAddress = "127.0.0.1";
    Settings.EncryptionPassword = "not the default";
    Settings.ConfigFileName = PathOf("server");
    Settings.ConfigPassword = "config secret";
    Settings.AdministratorPassword = "admin secret";
    Settings.EncryptedOnly = EncryptedOnly;
    // Runs after the assignments above, so it can override them, EncryptedOnly included.
    if (AdjustSettings) AdjustSettings(Settings);
    E.Initialize(TestLockFileName, Settings);
    ASSERT_NE(E.GetServer(), nullptr);
    E.AddServerUser("Tester", "Secret", "", false, 100);
    TServerConfigValues Config;
    E.GetServerConfig(Config);
    Config.TempDirectory = Directory.Path();
    Config.MaxConnections = 64;
    E.ModifyServerConfig(Config);
    E.StartMainServer();
  }
  void TearDown() override {
    if (Engine) {
      for (TDataSession* S : Clients) Engine->Engine().CloseDataSession(S);
      Clients.clear();
      Engine->Engine().Reset();
      Engine->Engine().SetServerEngine(false);
    }
    InstallServerHooks(PreviousHooks);
    InstallRemoteSessionRequests(PreviousRequests);
    TFreshEngineTest::TearDown();
  }

  // Looked up at each call, so after a test resets and initializes the engine it gives the new
  // server; a reference kept from before would not.
  TDataServer& Server() { return *Engine->Engine().GetServer(); }
  std::int32_t Port() { return Server().MainPort(); }

  // A remote session of the engine pointed at the main port.
  TDataSession* NewClient(const std::string& User = "Tester",
                          const std::string& Password = "Secret") {
    // The session is set up but not connected: the caller calls Connect, then Login. The port is
    // read now, so a session made before the server is replaced still points at the old port.
    // TearDown closes it through Clients.
    TDataSession* S = nullptr;
    Engine->Engine().StartDataSession(S);
    S->SetIsRemote(true);
    S->SetEncryptPassword("not the default");
    S->RemoteAddress = "127.0.0.1";
    S->RemotePort = Port();
    S->RemoteUser = User;
    S->RemotePassword = Password;
    S->RemoteTimeout = 10;
    Clients.push_back(S);
    return S;
  }
  void SetConfig(const std::function<void(TServerConfigValues&)>& Change) {
    TServerConfigValues Config;
    Engine->Engine().GetServerConfig(Config);
    Change(Config);
    Engine->Engine().ModifyServerConfig(Config);
  }

  bool EncryptedOnly = false;
  // Changes the server's settings before it is made.
  std::function<void(TDataServerSettings&)> AdjustSettings;
  TLogSink Log;
  std::vector<TDataSession*> Clients;
  TServerHooks PreviousHooks;
  TRemoteSessionRequests* PreviousRequests = nullptr;
};

}  // namespace vorlex::testing
