/*
 * Checks when a server session outlives its connection and who may take it up again. A session
 * that has logged in stays after its connection is lost, and a new connection can resume it by
 * giving the session id, the client name, the thread value and a login block as proof. The tests
 * drive this both through the engine's own remote session and through raw clients that can send
 * wrong values. Connections end asynchronously on the server, so the session counts are polled
 * before they are checked.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

class ReconnectionTest : public ServerTest {
 protected:
  // A raw client that connected as "raw-client" with thread value 7 and
  // logged in; its session id.
  std::uint32_t ConnectOwner(TRawClient& Owner) {
    // The first item of the connect reply holds the session id, which the tests later present to
    // reconnect. An empty reply gives 0.
    std::vector<std::string> Items;
    EXPECT_EQ(Owner.Connect(42500, Items), 0);
    EXPECT_EQ(Owner.Login("Tester", "Secret"), 0);
    return Items.empty() ? 0 : PeerValue(Items[0]);
  }
  static std::uint32_t PeerValue(const std::string& Item) {
    std::uint32_t V = 0;
    // Copies at most four bytes into a zeroed value, so a short or empty item is never read past
    // its end.
    std::memcpy(&V, Item.data(), std::min<std::size_t>(Item.size(), 4));
    return V;
  }
  std::uint16_t Reconnect(TRawClient& Raw, std::uint32_t Id, const std::string& ClientID,
                          std::uint32_t ThreadValue, const std::string* Proof) {
    // The order of the items is the wire order of the reconnect request and must not change: the
    // same number that Connect sends, the session id, a zero byte, the client name and the thread
    // value.
    std::vector<std::string> Items = {R::Item<std::int64_t>(42500), R::Item<std::uint32_t>(Id),
                                      R::Item<std::uint8_t>(0), ClientID,
                                      R::Item<std::uint32_t>(ThreadValue)};
    // A null proof leaves the item out altogether, which differs from sending an empty or damaged
    // one.
    if (Proof != nullptr) Items.push_back(*Proof);
    return Raw.Request(REQUEST_RECONNECT, Items);
  }
  // The owner still works: its session parameters are taken.
  static std::uint16_t Works(TRawClient& Raw) {
    return Raw.Request(
        REQUEST_SESSIONPARAMS,
        {R::Item<std::uint8_t>(0), R::Item<std::uint8_t>(0), R::Item<std::uint8_t>(3),
         R::Item<std::uint16_t>(100), R::Item<std::uint8_t>(0), R::Item<std::uint16_t>(20)});
  }
  // Polls for up to 250 times 20 ms, about five seconds, and returns quietly if the count is not
  // reached, so the caller's next checks have to report the failure.
  void WaitForConnected(int Count) {
    for (int I = 0; I < 250 && Server().GetServerConnectedSessionCount() != Count; ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

TEST_F(ReconnectionTest, ALostConnectionIsResumedByTheNextRequest) {
  TDataSession* S = NewClient();
  S->Connect();
  S->Login();
  const std::uint32_t Id = S->RemoteSessionID;
  // Drops the connection without ending the session: the server still holds one session
  // afterwards, while the user's connection count falls to 0.
  S->Disconnect();
  WaitForConnected(0);
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 0);
  S->SetLockWait(250);  // sends the session parameters on a new connection
  // The same id together with a session count of 1 shows that the old session was resumed and no
  // second one was created beside it.
  EXPECT_EQ(S->RemoteSessionID, Id);
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 1);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 1);
  EXPECT_TRUE(Log.Has("Re-connection accepted"));
}

TEST_F(ReconnectionTest, AWrongIdentityOrProofIsSessionNotFoundAndLeavesTheOwnerAlone) {
  TRawClient Owner(Port());
  const std::uint32_t Id = ConnectOwner(Owner);
  const std::string Proof = R::LoginBlock("Tester", "Secret");
  const std::string WrongPassword = R::LoginBlock("Tester", "Wrong");
  const std::string OtherKey = R::LoginBlock("Tester", "Secret", "another key");
  TConfigUserSettings OtherSettings;
  OtherSettings.Password = "Pw";
  // "Other" is a real user with a correct password, so that case fails only because the session
  // belongs to Tester.
  ASSERT_TRUE(Server().Configuration().AddUser("Other", OtherSettings));
  const std::string OtherUser = R::LoginBlock("Other", "Pw");
  const std::string Short = "\x05";
  struct TCase {
    const char* Name;
    std::uint32_t Id;
    std::string ClientID;
    std::uint32_t Thread;
    const std::string* Proof;
  };
  // Each case spoils one part of an otherwise valid request. Id ^ 1 flips the lowest bit, so it
  // always differs from the real id.
  for (const TCase& Case : {TCase{"wrong id", Id ^ 1, "raw-client", 7, &Proof},
                            TCase{"wrong thread value", Id, "raw-client", 8, &Proof},
                            TCase{"wrong client", Id, "other-client", 7, &Proof},
                            TCase{"no proof", Id, "raw-client", 7, nullptr},
                            TCase{"wrong password", Id, "raw-client", 7, &WrongPassword},
                            TCase{"wrong key", Id, "raw-client", 7, &OtherKey},
                            TCase{"another user", Id, "raw-client", 7, &OtherUser},
                            TCase{"cut block", Id, "raw-client", 7, &Short}}) {
    SCOPED_TRACE(Case.Name);
    TRawClient Raw(Port());
    EXPECT_EQ(Reconnect(Raw, Case.Id, Case.ClientID, Case.Thread, Case.Proof),
              VORLEX_REMOTECONNECT);
    EXPECT_TRUE(Raw.Closed());
    // Checked after every attempt, so a refusal that disturbed the owner's session shows up under
    // the name of the case that caused it.
    EXPECT_EQ(Works(Owner), 0);
  }
  // One record for each of the eight cases: they share a single message, so the log does not tell
  // which part was wrong. Adding a case means raising this number.
  EXPECT_EQ(Log.Count("Re-connection rejected, session not found"), 8);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 1);
}

TEST_F(ReconnectionTest, TheOwnerInOtherLetterCaseTakesItsSessionOverFromAStaleConnection) {
  TRawClient Stale(Port());
  const std::uint32_t Id = ConnectOwner(Stale);
  // The user name and the client name change letter case, but the password stays exact.
  const std::string Proof = R::LoginBlock("tester", "Secret");
  TRawClient Raw(Port());
  EXPECT_EQ(Reconnect(Raw, Id, "RAW-CLIENT", 7, &Proof), 0);
  // The old connection is still open when the new one proves its identity, so the server has to
  // close it for the session to have a single connection.
  EXPECT_TRUE(Stale.Closed());
  EXPECT_EQ(Works(Raw), 0);
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
  // Gives the count time to settle before it is checked, since the replaced connection may not
  // have finished ending yet.
  WaitForConnected(1);
  EXPECT_EQ(Server().GetServerConnectedSessionCount(), 1);
  EXPECT_EQ(Server().Configuration().ConnectionCount("Tester"), 1);
}

TEST_F(ReconnectionTest, ASessionThatNeverLoggedInEndsWithItsConnection) {
  {
    // The inner scope destroys the client right after Connect, without a login. The session
    // already counts as 1 at that point, so the later 0 shows that it was removed.
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(42500, Items), 0);
    EXPECT_EQ(Server().GetServerSessionCount(), 1);
  }
  // Waits up to about five seconds for the server to notice the closed connection. Unlike the
  // logged-in session in the first test, this one must not stay behind for a reconnect.
  for (int I = 0; I < 250 && Server().GetServerSessionCount() != 0; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Server().GetServerSessionCount(), 0);
}

}  // namespace
}  // namespace vorlex::testing
