// The test server with its administration port running too, and helpers
// for administration sessions of the same engine.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/server/adminport/admin_session_registry.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {

inline constexpr const char* AdminUser = "Admin";
inline constexpr const char* AdminPassword = "admin secret";

class AdminTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    Server().StartAdminServer();
  }

  std::int32_t AdminPort() { return Server().AdminPort(); }

  // An enciphered remote session pointed at the administration port.
  TDataSession* NewAdmin(const std::string& User = AdminUser,
                         const std::string& Password = AdminPassword) {
    TDataSession* S = NewClient(User, Password);
    S->RemotePort = AdminPort();
    S->SetIsEncrypted(true);
    return S;
  }
  TDataSession* LoggedInAdmin() {
    TDataSession* S = NewAdmin();
    S->Connect();
    S->Login();
    return S;
  }

  // Request Code with hand-made items on Session's connection; the reply's
  // result code (0 for success).
  static int Raw(TDataSession& Session, std::uint16_t Code,
                 const std::function<void(TRemoteConnection&)>& Pack) {
    TRemoteConnection& C = TRemoteConnection::Of(Session);
    C.StartRemoteRequest();
    int Result = 0;
    try {
      C.CheckForConnection();
      C.SetRequestCode(Code);
      C.BeginPack();
      Pack(C);
      C.EndPack();
      Result = C.SendReceive();
    } catch (...) {
      C.EndRemoteRequest();
      throw;
    }
    C.EndRemoteRequest();
    return Result;
  }

  // Waits up to a few seconds for Condition.
  static bool Eventually(const std::function<bool()>& Condition) {
    for (int I = 0; I < 250; ++I) {
      if (Condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Condition();
  }
};

}  // namespace vorlex::testing
