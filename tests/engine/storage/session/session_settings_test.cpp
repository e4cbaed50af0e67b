// A session's defaults, its settings and when they reach the server, and its
// private directory.
#include "engine/foundation/os/os_identity.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/storage/session/session_fixture.h"

namespace vorlex::testing {
namespace {

// Nearly all of these tests call a setter on the fixture's Session and then read the session's
// public fields back. The engine made that session and lists it as its only one. For remote
// behaviour, GoRemote sets up the connection with its argument as the login state, and Remote
// records each request by name in Calls, with the last parameters sent in LastParams. Other tests
// set Connected or LoggedIn by hand to reach a state without a real server.
TEST_F(SessionTest, EngineMakesSessionsWithTheirDefaults) {
  EXPECT_EQ(Session->Engine, &Engine->Engine());
  // The size check must stop the test on failure, since the next line indexes the list and an
  // empty one has no element 0.
  ASSERT_EQ(Engine->Engine().GetSessions().size(), 1u);
  EXPECT_EQ(Engine->Engine().GetSessions()[0], Session);
  EXPECT_EQ(Session->SessionName, "");
  EXPECT_FALSE(Session->GetHasOpenDirectories());
  EXPECT_EQ(Session->PrivateDirectory, OSGetTempDirectory());
  EXPECT_EQ(Session->ProgressSteps, 20);
  EXPECT_TRUE(Session->ActivePasswords.empty());
  EXPECT_TRUE(Session->RecycledPasswords.empty());
  EXPECT_FALSE(Session->ForceBufferFlush);
  EXPECT_FALSE(Session->StrictChangeDetection);
  EXPECT_EQ(Session->LockRetryCount, 15);
  EXPECT_EQ(Session->LockWaitTime, 100);
  EXPECT_EQ(Session->LockProtocol, 0);
  EXPECT_FALSE(Session->IsRemote);
  EXPECT_FALSE(Session->InsideEngine);
  EXPECT_NE(Session->PingTimer, nullptr);
  EXPECT_FALSE(Session->RemotePing);
  EXPECT_EQ(Session->RemotePingInterval, 0);
  EXPECT_FALSE(Session->RequestInProgress);
  EXPECT_EQ(Session->RemoteSessionID, 0u);
  EXPECT_EQ(Session->RemoteVersion, 0);
  EXPECT_EQ(Session->RemoteBuildNumber, 0);
  EXPECT_FALSE(Session->RemoteEncryption);
  EXPECT_EQ(Session->RemoteEncryptionPassword, "quibmarzent");
  EXPECT_EQ(Session->RemoteCompression, 0);
  EXPECT_FALSE(Session->Connected);
  EXPECT_FALSE(Session->LoggedIn);
  EXPECT_EQ(Session->RemoteHost, "");
  EXPECT_EQ(Session->RemoteAddress, "127.0.0.1");
  EXPECT_EQ(Session->RemotePort, 12005);
  EXPECT_EQ(Session->RemoteService, "");
  EXPECT_EQ(Session->RemoteUser, "");
  EXPECT_EQ(Session->RemotePassword, "");
  EXPECT_FALSE(Session->RemoteTrace);
  EXPECT_EQ(Session->RemoteTimeout, 300);
  EXPECT_FALSE(Session->PasswordCallback.Assigned());
  EXPECT_EQ(Session->ComponentSession, nullptr);
  EXPECT_EQ(Session->LastAutoIncValue, 0);
}

// Starting a session through the engine adds it to the engine's list, while constructing one with
// the engine's address does not.
TEST_F(SessionTest, EngineFreesOnlyItsOwnSessions) {
  TDataSession* Second = nullptr;
  InstallDataSessionHooks();
  Engine->Engine().StartDataSession(Second);
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(Second, Session);

  // Stranger lives on the stack, so an engine that freed it in CloseDataSession would delete
  // memory it never allocated. The count staying at 2 shows the call changed nothing.
  TDataSession Stranger(&Engine->Engine());
  Engine->Engine().CloseDataSession(&Stranger);
  EXPECT_EQ(Engine->Engine().GetSessions().size(), 2u);

  Engine->Engine().CloseDataSession(Second);
  ASSERT_EQ(Engine->Engine().GetSessions().size(), 1u);
  EXPECT_EQ(Engine->Engine().GetSessions()[0], Session);
}

// The percentage is an integer division that drops the remainder: 100 / 3 gives 33 and 100 / 101
// gives 0. Zero steps cannot be divided by and counts as one step, giving 100.
TEST_F(SessionTest, ProgressStepIsHundredDividedBySteps) {
  const struct {
    std::uint16_t Steps;
    int Percent;
  } Cases[] = {{0, 100}, {1, 100}, {3, 33}, {20, 5}, {100, 1}, {101, 0}, {65535, 0}};
  for (const auto& Case : Cases) {
    Session->SetProgress(Case.Steps);
    EXPECT_EQ(Session->GetProgressPercent(), Case.Percent) << Case.Steps;
  }
}

// Each value differs from the session's default, for example 3 retries against 15 and a wait of
// 250 against 100, so a setter that did nothing would be noticed.
TEST_F(SessionTest, LocalSettingsAreStoredWithoutAnyRequest) {
  Session->SetForceBufferFlush(true);
  Session->SetStrictChangeDetection(true);
  Session->SetLockRetries(3);
  Session->SetLockWait(250);
  Session->SetLockProtocol(1);
  Session->SetProgress(4);
  EXPECT_TRUE(Session->ForceBufferFlush);
  EXPECT_TRUE(Session->StrictChangeDetection);
  EXPECT_EQ(Session->LockRetryCount, 3);
  EXPECT_EQ(Session->LockWaitTime, 250);
  EXPECT_EQ(Session->LockProtocol, 1);
  EXPECT_EQ(Session->ProgressSteps, 4);
}

// A setter compares the new value with the stored one first, so the second SetLockWait(500) adds
// no request.
TEST_F(SessionTest, LoggedInRemoteSessionSendsEachChangeOnce) {
  GoRemote(true);
  Session->SetLockWait(500);
  ASSERT_EQ(Remote.Calls, std::vector<std::string>{"params"});
  EXPECT_EQ(Remote.LastParams.LockWaitTime, 500);
  Session->SetLockWait(500);
  EXPECT_EQ(Remote.Calls.size(), 1u);

  Session->SetForceBufferFlush(true);
  Session->SetStrictChangeDetection(true);
  Session->SetLockRetries(2);
  Session->SetLockProtocol(1);
  Session->SetProgress(10);
  // One request came from SetLockWait and five from the setters above, each of which changes its
  // value, which makes six.
  EXPECT_EQ(Remote.Calls.size(), 6u);
  // LastParams comes from the final request, the one for SetProgress. Finding the earlier settings
  // in it shows that a request carries the whole set, not just the value that changed.
  EXPECT_TRUE(Remote.LastParams.ForceBufferFlush);
  EXPECT_TRUE(Remote.LastParams.StrictChangeDetection);
  EXPECT_EQ(Remote.LastParams.LockRetryCount, 2);
  EXPECT_EQ(Remote.LastParams.LockProtocol, 1);
  EXPECT_EQ(Remote.LastParams.ProgressSteps, 10);
}

TEST_F(SessionTest, RemoteSessionNotLoggedInKeepsChangesForLater) {
  GoRemote(false);
  Session->SetLockWait(500);
  EXPECT_EQ(Session->LockWaitTime, 500);
  EXPECT_TRUE(Remote.Calls.empty());
}

TEST_F(SessionTest, RefusedParameterRequestRaisesTheServerError) {
  GoRemote(true);
  Remote.FailOn = {"params"};
  // The value has to differ from the default of 15, because an unchanged setting sends no request
  // and nothing could be refused.
  EXPECT_EQ(ErrorCodeOf([&] { Session->SetLockRetries(1); }), 11288);
}

TEST_F(SessionTest, ConnectionSettingsChangeOnlyWhileNotConnected) {
  Session->SetIsRemote(true);
  Session->SetIsEncrypted(true);
  Session->SetEncryptPassword("other");
  EXPECT_TRUE(Session->IsRemote);
  EXPECT_TRUE(Session->RemoteEncryption);
  EXPECT_EQ(Session->RemoteEncryptionPassword, "other");

  // From here the setters leave their fields alone and raise no error, so a caller learns of an
  // ignored change only by reading the field.
  Session->Connected = true;
  Session->SetIsRemote(false);
  Session->SetIsEncrypted(false);
  Session->SetEncryptPassword("third");
  EXPECT_TRUE(Session->IsRemote);
  EXPECT_TRUE(Session->RemoteEncryption);
  EXPECT_EQ(Session->RemoteEncryptionPassword, "other");
  // Connected has to be cleared first, or SetIsRemote(false) would be ignored too and the session
  // would stay remote.
  Session->Connected = false;
  Session->SetIsRemote(false);
}

TEST_F(SessionTest, PingChangesReachTheServerOnlyWhenLoggedIn) {
  GoRemote(false);
  Session->SetPing(true);
  Session->SetPingInterval(30);
  EXPECT_TRUE(Session->RemotePing);
  EXPECT_EQ(Session->RemotePingInterval, 30);
  EXPECT_TRUE(Remote.Calls.empty());

  Session->LoggedIn = true;
  // A new interval restarts the running ping, which takes a stop and a start. The repeated 60
  // changes nothing and sends nothing, and SetPing(false) adds the last stop.
  Session->SetPingInterval(60);
  Session->SetPingInterval(60);
  Session->SetPing(false);
  EXPECT_EQ(Remote.Calls, (std::vector<std::string>{"stopping", "startping", "stopping"}));
  Session->LoggedIn = false;
}

// A local session has no location. Once it is remote the address is used, until a host name is
// set, which wins although the address is still there.
TEST_F(SessionTest, RemoteLocationIsHostElseAddress) {
  EXPECT_EQ(Session->GetRemoteLocation(), "");
  Session->SetIsRemote(true);
  EXPECT_EQ(Session->GetRemoteLocation(), "127.0.0.1");
  Session->RemoteHost = "db.example";
  EXPECT_EQ(Session->GetRemoteLocation(), "db.example");
  Session->SetIsRemote(false);
}

TEST_F(SessionTest, RemoteRequestWithoutRoadIsAConnectionError) {
  // Only the remote flag is set and GoRemote is not called, so the password request has no way to
  // a server.
  Session->SetIsRemote(true);
  Session->RemoteAddress = "10.1.2.3";
  try {
    Session->AddPassword("secret");
    // Without this line the test would pass if AddPassword returned normally, as the checks sit in
    // the catch block.
    FAIL() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, 11280);
    EXPECT_EQ(E.ErrorServerAddress, "10.1.2.3");
  }
  Session->SetIsRemote(false);
}

// The separator is added only where one is missing, and a trailing backslash counts as one. An
// empty path stays empty instead of turning into "/", which would name the root.
TEST_F(SessionTest, PrivateDirectoryIsTrimmedWithTrailingSeparator) {
  const struct {
    const char* Given;
    const char* Stored;
  } Cases[] = {
      {"  /data/private  ", "/data/private/"},
      {"/data/private/", "/data/private/"},
      {"\\data\\win\\", "\\data\\win\\"},
      {"", ""},
  };
  for (const auto& Case : Cases) {
    Session->SetPrivateDirectory(Case.Given);
    EXPECT_EQ(Session->PrivateDirectory, Case.Stored) << Case.Given;
  }
}

TEST_F(SessionTest, EmptyPrivateDirectoryMeansTheCurrentDirectory) {
  Session->SetPrivateDirectory("");
  const std::string Current = OSGetCurrentDirectory();
  // The root already ends in a separator, so it is compared as it is; adding another would give
  // "//".
  EXPECT_EQ(Session->GetPrivateDirectory(), Current == "/" ? "/" : Current + "/");
  Session->SetPrivateDirectory(Directory.Path());
  EXPECT_EQ(Session->GetPrivateDirectory(), Directory.Path() + "/");
}

}  // namespace
}  // namespace vorlex::testing
