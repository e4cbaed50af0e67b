#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(ServerTest, ARemoteSessionConnectsLogsInAndLogsOut) {
  TDataSession* S = NewClient();
  S->Connect();
  S->Login();
  EXPECT_TRUE(S->LoggedIn);
  EXPECT_NE(S->RemoteSessionID, 0u);
  EXPECT_EQ(S->RemoteVersion, 42500);
  EXPECT_EQ(S->RemoteBuildNumber, 5);
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 1);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 1);
  EXPECT_TRUE(Log.Has("Connection accepted"));
  EXPECT_TRUE(Log.Has("Login"));
  S->Logout();
  for (int I = 0; I < 100 && Server().GetServerSessionCount() != 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Server().GetServerSessionCount(), 0);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 0);
  EXPECT_TRUE(Log.Has("Logout"));
}

}  // namespace
}  // namespace vorlex::testing
