// The client end of remote administration against a scripted server: what a
// session sends to an older server, what it reads back, what a local session
// does, and how the server's version reads.
#include <gtest/gtest.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/session/remote_admin_requests.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/storage/remote/remote_fixture.h"

namespace vorlex::testing {
namespace {

// The last request with Code the peer saw.
TPeerRequest LastRequest(TScriptedPeer& Peer, std::uint16_t Code) {
  // Stays a default TPeerRequest when the peer saw no such code. The callers catch that by
  // checking the item count or the whole item list.
  TPeerRequest Found;
  // Runs oldest to newest and overwrites, so of several requests with the same code the newest is
  // returned.
  for (const TPeerRequest& R : Peer.Requests())
    if (R.Code == Code) Found = R;
  return Found;
}

// The old server's reply has three items, so the session has to supply the fourth output by
// itself. MaxConnections starts at 7 and must come back as 100, which shows that it was written
// and not merely left alone.
TEST_F(RemoteSessionTest, AServerBefore409NeitherGetsNorGivesAUsersMaximumConnections) {
  // Set before LogIn, because the session learns the server's version while connecting and shapes
  // its later requests by it.
  Peer.Version = 40800;
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETUSER) return false;
    Link.Reply({.Code = 0, .Items = {"pw", "a user", PeerItem<std::uint8_t>(1)}});
    return true;
  });
  LogIn();
  std::string Password, Description;
  bool Administrator = false;
  std::uint16_t MaxConnections = 7;
  Session->GetRemoteUser("bob", Password, Description, Administrator, MaxConnections);
  EXPECT_EQ(Password, "pw");
  EXPECT_EQ(Description, "a user");
  EXPECT_TRUE(Administrator);
  EXPECT_EQ(MaxConnections, 100);

  Session->AddRemoteUser("bob", "pw", "a user", true, 12);
  Session->ModifyRemoteUser("bob", "pw", "a user", false, 12);
  // The 12 passed in both calls must not travel: four items are sent, ending with the
  // administrator flag, which is 1 for the added user and 0 for the modified one.
  for (const std::uint16_t Code : {REQUEST_ADDUSER, REQUEST_MODIFYUSER}) {
    const TPeerRequest Sent = LastRequest(Peer, Code);
    ASSERT_EQ(Sent.Items.size(), 4u) << Code;
    EXPECT_EQ(Sent.Items[0], "bob");
    EXPECT_EQ(Sent.Items[3], PeerItem<std::uint8_t>(Code == REQUEST_ADDUSER ? 1 : 0));
  }
}

TEST_F(RemoteSessionTest, AServerOf409OnGetsAndGivesAUsersMaximumConnections) {
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETUSER) return false;
    Link.Reply(
        {.Code = 0, .Items = {"pw", "", PeerItem<std::uint8_t>(0), PeerItem<std::uint16_t>(9)}});
    return true;
  });
  LogIn();
  std::string Password, Description;
  // Both outputs start at a value the reply contradicts, true against 0 and 0 against 9, so an
  // output that was never written fails the test.
  bool Administrator = true;
  std::uint16_t MaxConnections = 0;
  Session->GetRemoteUser("bob", Password, Description, Administrator, MaxConnections);
  EXPECT_FALSE(Administrator);
  EXPECT_EQ(MaxConnections, 9);
  Session->AddRemoteUser("bob", "pw", "", false, 12);
  const TPeerRequest Sent = LastRequest(Peer, REQUEST_ADDUSER);
  ASSERT_EQ(Sent.Items.size(), 5u);
  EXPECT_EQ(Sent.Items[4], PeerItem<std::uint16_t>(12));
}

// A caller who reads the configuration twice into the same TServerConfigValues therefore gathers
// the addresses twice, while a list of names is replaced at every call.
TEST_F(RemoteSessionTest, ListsAreEmptiedFirstButTheConfigurationsAddressListsAreAppendedTo) {
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code == REQUEST_GETUSERNAMES) {
      Link.Reply({.Code = 0, .Items = {PeerItem<std::uint32_t>(2), "ann", "bob"}});
      return true;
    }
    if (Request.Code == REQUEST_GETCONFIG) {
      // The items are read by position: the first is DenyLogins, the second MaxConnections and the
      // seventh TempDirectory. Two lists follow, each led by a 32-bit count: one authorized
      // address, then no blocked ones.
      Link.Reply({.Code = 0,
                  .Items = {PeerItem<std::uint8_t>(1), PeerItem<std::uint16_t>(5),
                            PeerItem<std::uint16_t>(60), PeerItem<std::uint16_t>(30),
                            PeerItem<std::uint16_t>(0), PeerItem<std::uint16_t>(64), "/tmp/x",
                            PeerItem<std::uint32_t>(1), "10.*", PeerItem<std::uint32_t>(0)}});
      return true;
    }
    return false;
  });
  LogIn();
  std::vector<std::string> Names{"stale"};
  Session->GetRemoteUserNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"ann", "bob"}));

  TServerConfigValues Values;
  Values.AuthorizedAddresses = {"kept"};
  Session->GetRemoteConfig(Values);
  EXPECT_TRUE(Values.DenyLogins);
  EXPECT_EQ(Values.MaxConnections, 5);
  EXPECT_EQ(Values.TempDirectory, "/tmp/x");
  EXPECT_EQ(Values.AuthorizedAddresses, (std::vector<std::string>{"kept", "10.*"}));
  EXPECT_TRUE(Values.BlockedAddresses.empty());
}

TEST_F(RemoteSessionTest, AReplyWhoseCountsOrTextsOverrunItIsRefused) {
  // A count of more names than the payload could hold, and a name longer
  // than a short string: both 15002 before anything is kept.
  for (const TPeerReply& Bad :
       {TPeerReply{.Code = 0, .Items = {PeerItem<std::uint32_t>(100000000), "ann"}},
        TPeerReply{.Code = 0, .Items = {PeerItem<std::uint32_t>(1), std::string(300, 'x')}}}) {
    Peer.SetScript([Bad](TPeerLink& Link, const TPeerRequest& Request) {
      if (Request.Code != REQUEST_GETDBNAMES) return false;
      Link.Reply(Bad);
      return true;
    });
    // The first pass logs in here. The second does so only if the refused reply cost the session
    // its login.
    if (!Session->LoggedIn) LogIn();
    std::vector<std::string> Names{"stale"};
    EXPECT_EQ(ErrorCodeOf([&] { Session->GetRemoteDatabaseNames(Names); }), VORLEX_UNCOMPRESS);
    // The stale name is gone although the call raised an error, so the list is emptied before the
    // reply's names are accepted.
    EXPECT_TRUE(Names.empty());
  }
}

// A single zero byte as the reply means that there is no such session. The call then returns false
// and reads no further items into Info.
TEST_F(RemoteSessionTest, SessionInformationPastTheLastSessionLeavesTheOutputsAlone) {
  Peer.SetScript([](TPeerLink& Link, const TPeerRequest& Request) {
    if (Request.Code != REQUEST_GETSESSIONINFO) return false;
    Link.Reply({.Code = 0, .Items = {PeerItem<std::uint8_t>(0)}});
    return true;
  });
  LogIn();
  TServerSessionInfo Info;
  Info.UserName = "unchanged";
  EXPECT_FALSE(Session->GetRemoteSessionInfo(3, Info));
  EXPECT_EQ(Info.UserName, "unchanged");
  // The session number travels as a signed 32-bit value and is the request's sole item.
  EXPECT_EQ(LastRequest(Peer, REQUEST_GETSESSIONINFO).Items,
            (std::vector<std::string>{PeerItem<std::int32_t>(3)}));
}

// The digit before the last four is the major version. The other four follow the point, less a
// final 00: 42500 gives 4.25 and 40800 gives 4.08, but 42301 keeps them all and gives 4.2301. The
// build reads 0 for the servers older than 4.23.
TEST_F(RemoteSessionTest, TheServersVersionReadsWithItsBuild) {
  struct TCase {
    std::int64_t Version;
    const char* Text;
  };
  for (const TCase Case : {TCase{42500, "4.25 Build 5"}, TCase{41000, "4.10 Build 0"},
                           TCase{40800, "4.08 Build 0"}, TCase{42301, "4.2301 Build 5"}}) {
    // Ends the previous pass's session, so that the next LogIn connects anew and reads the version
    // just set.
    Session->Logout();
    Peer.Version = Case.Version;
    LogIn();
    EXPECT_EQ(Session->GetRemoteEngineVersion(), Case.Text);
  }
}

TEST_F(RemoteSessionTest, ALocalSessionSendsNothingAndRaisesNothing) {
  TDataSession* Local = nullptr;
  InstallDataSessionHooks();
  Engine->Engine().StartDataSession(Local);
  ASSERT_NE(Local, nullptr);
  // Not even a road to send on.
  TRemoteAdminRequests* Road = InstallRemoteAdminRequests(nullptr);
  std::vector<std::string> Names{"stale"};
  Local->GetRemoteEventNames(Names);
  EXPECT_TRUE(Names.empty());
  std::string Description = "kept";
  std::string Path = "kept too";
  // A local session leaves single outputs as they were, whereas the list above was emptied.
  Local->GetRemoteDatabase("db", Description, Path);
  EXPECT_EQ(Description, "kept");
  EXPECT_EQ(Path, "kept too");
  EXPECT_NO_THROW(Local->AddRemoteUser("ann", "pw", "", false, 1));
  EXPECT_NO_THROW(Local->StopRemoteServer());
  EXPECT_EQ(Local->GetRemoteUpTime(), 0);
  EXPECT_EQ(Local->GetRemoteServerName(), "");
  TServerSessionInfo Info;
  EXPECT_FALSE(Local->GetRemoteSessionInfo(1, Info));
  const TDataLogRecord Record = Local->GetRemoteLogRecord(1);
  EXPECT_EQ(Record.ToBytes(), TDataLogRecord{}.ToBytes());
  // Puts back the road removed above, since the installed one is shared beyond this session and
  // later remote calls need it.
  InstallRemoteAdminRequests(Road);
  Engine->Engine().CloseDataSession(Local);
  // The fixture's peer was listening all along, so a count of zero shows that none of the calls
  // reached for the network.
  EXPECT_EQ(Peer.Connections(), 0);
}

}  // namespace
}  // namespace vorlex::testing
