/*
 * Drives the dialogue of a connection from the client's side: connecting, logging in, being
 * refused and logging out. Some tests go through the engine's remote sessions, which throw on a
 * refusal; tests of exact codes and reply items use a raw client, which returns them. What the
 * client sees is set against the server's counts and log. A login shows in the counts as soon as
 * it returns, while a logout may take effect some time after the call, so tests poll after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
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
  // The server may end the session after Logout has returned, so this waits up to 100 times 20 ms,
  // 2 seconds.
  for (int I = 0; I < 100 && Server().GetServerSessionCount() != 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Server().GetServerSessionCount(), 0);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 0);
  EXPECT_TRUE(Log.Has("Logout"));
}

}  // namespace
}  // namespace vorlex::testing

namespace vorlex::testing {
namespace {

TEST_F(ServerTest, OnlyMajorVersionFourIsAcceptedAndTheBuildNumberGoesTo423On) {
  struct TCase {
    std::int64_t Version;
    std::uint16_t Code;
    std::size_t Items;
  };
  // The accepted cases run from 40000 to 49900, and from 42300 on the reply gains the build
  // number: session ID, server version, build, name. So 42200 gets three items, 42300 four, and a
  // refusal none.
  for (const TCase Case :
       {TCase{40000, 0, 3}, TCase{42200, 0, 3}, TCase{42300, 0, 4}, TCase{49900, 0, 4},
        TCase{39900, VORLEX_REMOTEVERSION, 0}, TCase{50000, VORLEX_REMOTEVERSION, 0}}) {
    SCOPED_TRACE(Case.Version);
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    EXPECT_EQ(Raw.Connect(Case.Version, Items), Case.Code);
    ASSERT_EQ(Items.size(), Case.Items);
    if (Case.Code != 0) {
      EXPECT_TRUE(Raw.Closed());
      continue;
    }
    EXPECT_NE(TRawClient::Item<std::uint32_t>(0), Items[0]);
    EXPECT_EQ(Items[1], TRawClient::Item<std::int64_t>(42500));
    if (Case.Items == 4) {
      EXPECT_EQ(Items[2], TRawClient::Item<std::int32_t>(5));
    }
    // Taken from the back because its index is 2 or 3, depending on the build number.
    EXPECT_EQ(Items.back(), "Server");
  }
  EXPECT_EQ(Log.Count("Connection rejected, incorrect client version"), 2);
}

TEST_F(ServerTest, RefusalsComeInTheirOrderWithTheirCodes) {
  // The version decides before anything else, even on a blocked address.
  SetConfig([](TServerConfigValues& C) { C.BlockedAddresses = {"127.0.0.*"}; });
  {
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    EXPECT_EQ(Raw.Connect(39900, Items), VORLEX_REMOTEVERSION);
  }
  {
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    EXPECT_EQ(Raw.Connect(42500, Items), VORLEX_REMOTEADDRESSBLOCK);
    EXPECT_TRUE(Raw.Closed());
  }
  EXPECT_TRUE(Log.Has("Connection rejected, address is blocked"));
  SetConfig([](TServerConfigValues& C) {
    C.BlockedAddresses.clear();
    C.DenyLogins = true;
  });
  TDataSession* S = NewClient();
  S->Connect();
  // DenyLogins acts at the login: the connection itself still succeeded above.
  EXPECT_EQ(ErrorCodeOf([&] { S->Login(); }), VORLEX_REMOTENOLOGIN);
  EXPECT_TRUE(Log.Has("Login denied"));
}

TEST_F(ServerTest, MaxConnectionsRefusesOneMoreLoginUntilAClientLogsOut) {
  SetConfig([](TServerConfigValues& C) { C.MaxConnections = 2; });
  TDataSession* A = NewClient();
  TDataSession* B = NewClient();
  TDataSession* C = NewClient();
  A->Connect();
  A->Login();
  B->Connect();
  B->Login();
  // The sessions that logged in count: a third connects, and is refused
  // at its login.
  C->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { C->Login(); }), VORLEX_REMOTEMAXCONNECT);
  EXPECT_TRUE(Log.Has("Connection rejected, max connections reached"));
  A->Logout();
  bool In = false;
  // A's place may come free some time after Logout, so C tries up to 100 times, 20 ms apart, and
  // connects anew before each login.
  for (int I = 0; I < 100 && !In; ++I) {
    try {
      C->Connect();
      C->Login();
      In = true;
    } catch (const EVORLEXEngineError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(In);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 2);
}

TEST_F(ServerTest, ThirtyTwoClientsLogInAtOnce) {
  std::vector<TDataSession*> Sessions;
  // Made on the test's own thread, since NewClient appends to Clients without a lock.
  for (int I = 0; I < 32; ++I) Sessions.push_back(NewClient());
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (TDataSession* S : Sessions)
    Threads.emplace_back([S, &Failures] {
      try {
        S->Connect();
        S->Login();
      } catch (...) {
        // An exception that left the thread's function would end the whole process, so it is
        // counted here and checked after the join.
        ++Failures;
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Failures, 0);
  EXPECT_EQ(Server().GetServerSessionCount(), 32);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 32);
  std::set<std::uint32_t> Ids;
  for (TDataSession* S : Sessions) Ids.insert(S->RemoteSessionID);
  EXPECT_EQ(Ids.size(), 32u);
  EXPECT_EQ(Ids.count(0), 0u);
}

TEST_F(ServerTest, LoginIgnoresTheCaseOfTheNameButNotOfThePasswordAndThreeFailuresClose) {
  {
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(42500, Items), 0);
    EXPECT_EQ(Raw.Login("TESTER", "Secret"), 0);
    // A second login on a session with a user is refused.
    EXPECT_EQ(Raw.Login("Tester", "Secret"), VORLEX_REMOTEINVREQUEST);
  }
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Raw.Connect(42500, Items), 0);
  EXPECT_EQ(Raw.Login("Tester", "secret"), VORLEX_REMOTEINVLOGIN);
  EXPECT_EQ(Raw.Login("Tester", "SECRET"), VORLEX_REMOTEINVLOGIN);
  // An unknown name gets the same code as a wrong password, and counts as the third failure, after
  // which the server closes the connection.
  EXPECT_EQ(Raw.Login("Nobody", "Secret"), VORLEX_REMOTEINVLOGIN);
  EXPECT_TRUE(Raw.Closed());
  std::lock_guard<std::mutex> Guard(Log.Lock);
  // Without its first letter the search finds both "Secret" and "secret", so neither the right
  // password nor the first wrong one may appear in a message.
  for (const auto& R : Log.Records) EXPECT_EQ(R.Message.find("ecret"), std::string::npos);
}

TEST_F(ServerTest, RequestsOutOfOrderAreRefusedWith11308) {
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  // Before a connection: no session.
  EXPECT_EQ(Raw.Request(REQUEST_LOGIN, {}), VORLEX_REMOTEINVREQUEST);
  ASSERT_EQ(Raw.Connect(40800, Items), 0);
  // Without a user, and a second connection request.
  EXPECT_EQ(Raw.Request(REQUEST_SESSIONPARAMS, {}, &Items), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Items.size(), 8u);
  EXPECT_EQ(Raw.Connect(42500, Items), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Items.size(), 8u);
  // The refusals before this left the session usable, so the login still succeeds.
  EXPECT_EQ(Raw.Login("Tester", "Secret"), 0);
  // A callback's answer outside a callback, and a code not served.
  EXPECT_EQ(Raw.Request(REQUEST_CALLBACKRESPONSE, {}), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Raw.Request(65000, {}), VORLEX_REMOTEINVREQUEST);
}

}  // namespace
}  // namespace vorlex::testing
