// The session component: settings and their rules, starting and ending the
// engine session (local, and remote through the installed road), session
// names, databases opened by name, table names and passwords.

#include <memory>
#include <string>
#include <vector>

#include "engine/components/session/remote_session_start.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "platform/data/prompts.h"
#include "platform/data/strings.h"
#include "tests/engine/components/components_fixture.h"

namespace vorlex::testing {
namespace {

using SessionComponentTest = ComponentsTest;

// A session component of its own, freed with the test.
std::unique_ptr<TVORLEXSession> MakeSession(const std::string& Name, TComponent* Owner = nullptr) {
  // The caller owns the session. An empty name leaves it unnamed, which some tests need. Sessions
  // that belong to a form are made with plain new, as the form frees them.
  auto Made = std::make_unique<TVORLEXSession>(Owner);
  if (!Name.empty()) Made->SetSessionName(Name);
  return Made;
}

TEST_F(SessionComponentTest, SettingsKeepTheirBounds) {
  auto Work = MakeSession("Work");
  // A number of steps out of range is not cut to the nearest bound: 150 becomes 20, while 0 is
  // accepted. A timeout of 10 and a ping interval of 5 are raised to 60 and 30.
  Work->SetProgressSteps(150);
  EXPECT_EQ(Work->GetProgressSteps(), 20);
  Work->SetProgressSteps(0);
  EXPECT_EQ(Work->GetProgressSteps(), 0);
  Work->SetRemoteTimeout(10);
  EXPECT_EQ(Work->GetRemoteTimeout(), 60);
  Work->SetRemotePingInterval(5);
  EXPECT_EQ(Work->GetRemotePingInterval(), 30);
  Work->SetPrivateDir("a\\b\\");
  EXPECT_EQ(Work->GetPrivateDir(), "a/b/");
  EXPECT_EQ(
      DatabaseErrorOf([&] { Work->SetPrivateDir("/" + std::string(300, 'p')); }),
      "The path '/" + std::string(300, 'p') + "' is longer than 255 characters and cannot be used");
  EXPECT_EQ(Work->GetPrivateDir(), "a/b/");
}

TEST_F(SessionComponentTest, LiveSettingsReachTheEngineSessionAndOthersAreRefused) {
  auto Work = MakeSession("Work");
  // Set before Open, these are kept in the component and handed to the engine session when it
  // starts. The directory gains a closing slash there.
  Work->SetLockWaitTime(250);
  Work->SetPrivateDir(Directory.Path());
  Work->Open();
  TDataSession* Handle = Work->GetHandle();
  EXPECT_EQ(Handle->LockWaitTime, 250);
  EXPECT_EQ(Handle->PrivateDirectory, Directory.Path() + "/");

  // On an open session these setters pass the value straight on to the engine session, without a
  // restart. The lock protocol arrives there as the number 1.
  Work->SetLockWaitTime(300);
  Work->SetLockRetryCount(3);
  Work->SetLockProtocol(lpOptimistic);
  Work->SetProgressSteps(50);
  Work->SetStrictChangeDetection(true);
  Work->SetForceBufferFlush(true);
  EXPECT_EQ(Handle->LockWaitTime, 300);
  EXPECT_EQ(Handle->LockRetryCount, 3);
  EXPECT_EQ(Handle->LockProtocol, 1);
  EXPECT_EQ(Handle->ProgressSteps, 50);
  EXPECT_TRUE(Handle->StrictChangeDetection);
  EXPECT_TRUE(Handle->ForceBufferFlush);

  // Setting the value it already has is accepted on an open session; the refusals below are for
  // real changes.
  Work->SetRemoteHost("");  // unchanged
  const std::vector<std::pair<const char*, std::function<void()>>> Refused = {
      {"host", [&] { Work->SetRemoteHost("server"); }},
      {"type", [&] { Work->SetSessionType(stRemote); }},
      {"port", [&] { Work->SetRemotePort(1); }},
      {"user", [&] { Work->SetRemoteUser("u"); }},
      {"name", [&] { Work->SetSessionName("Other"); }},
      {"auto name", [&] { Work->SetAutoSessionName(true); }},
  };
  for (const auto& [Name, Set] : Refused) EXPECT_EQ(DatabaseErrorOf(Set), SSessionActive) << Name;
}

TEST_F(SessionComponentTest, StartingNamesTheEngineSessionUniquely) {
  auto First = MakeSession("Work");
  auto Second = MakeSession("Play");
  First->Open();
  Second->Open();
  // The default session has become active as well, although the test opened only its own two.
  EXPECT_TRUE(Session()->GetActive());
  const std::string A = First->GetHandle()->SessionName;
  const std::string B = Second->GetHandle()->SessionName;
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  // What follows "Work_" differs at each start, as the reopened session shows below.
  EXPECT_EQ(A.rfind("Work_", 0), 0u) << A;
  EXPECT_EQ(B.rfind("Play_", 0), 0u) << B;
  First->Close();
  First->Open();
  EXPECT_NE(First->GetHandle()->SessionName, A);
  EXPECT_EQ(First->GetHandle()->IsRemote, false);
}

TEST_F(SessionComponentTest, AMissingNameFailsAfterStartupAndLeavesTheSessionInactive) {
  auto Unnamed = MakeSession("");
  std::vector<std::string> Events;
  Unnamed->OnStartup = [&](TObject*) { Events.push_back("startup"); };
  Unnamed->OnShutdown = [&](TObject*) { Events.push_back("shutdown"); };
  // OnStartup runs before the name is checked, so it has been called when Open fails. OnShutdown
  // is not called, since no session came to life.
  EXPECT_EQ(DatabaseErrorOf([&] { Unnamed->Open(); }), SSessionNameMissing);
  EXPECT_EQ(Events, std::vector<std::string>{"startup"});
  EXPECT_FALSE(Unnamed->GetActive());
}

TEST_F(SessionComponentTest, SessionNamesAreUniqueIgnoringCase) {
  auto Work = MakeSession("Work");
  auto Other = MakeSession("");
  EXPECT_EQ(DatabaseErrorOf([&] { Other->SetSessionName("WORK"); }),
            "Session name 'WORK' already exists");
  Other->SetSessionName("Work2");
  // The check for duplicates must leave the session itself out, or changing only the case of its
  // own name would fail.
  Work->SetSessionName("WORK");  // its own name in other letters
  EXPECT_EQ(Engine()->FindSession("work"), Work.get());
}

TEST_F(SessionComponentTest, AnAutoSessionTakesItsComponentNameAndNumber) {
  // The form owns the components made below with new and frees them when it goes out of scope.
  TComponent Form(nullptr);
  Form.SetName("Form");
  auto* Auto = new TVORLEXSession(&Form);
  Auto->SetName("Sessions");
  auto* Database = new TVORLEXDatabase(&Form);
  Auto->SetAutoSessionName(true);
  // The name is the component's name, an underscore and the session number. The database on the
  // same form takes it over without being told, and follows when the component is renamed.
  EXPECT_EQ(Auto->GetSessionName(), "Sessions_1");
  EXPECT_EQ(Database->GetSessionName(), "Sessions_1");
  EXPECT_EQ(Database->GetSession(), Auto);
  EXPECT_EQ(DatabaseErrorOf([&] { Auto->SetSessionName("Manual"); }), SActiveAutoSession);

  Auto->SetName("Renamed");
  EXPECT_EQ(Auto->GetSessionName(), "Renamed_1");
  EXPECT_EQ(Database->GetSessionName(), "Renamed_1");

  // A database made afterwards joins the auto-session; a second session
  // component on the form is refused.
  auto* Later = new TVORLEXDatabase(&Form);
  EXPECT_EQ(Later->GetSession(), Auto);
  // The constructor throws, so the language frees the memory again and there is no pointer to
  // delete.
  EXPECT_EQ(DatabaseErrorOf([&] { new TVORLEXSession(&Form); }), SAutoSessionExists);

  // The number goes back with the flag.
  Auto->SetAutoSessionName(false);
  EXPECT_EQ(Engine()->GetSessionNumber(), 0);
}

TEST_F(SessionComponentTest, AnAutoSessionMustBeTheOnlySessionOfItsOwner) {
  TComponent Form(nullptr);
  auto* First = new TVORLEXSession(&Form);
  First->SetSessionName("One");
  auto* Second = new TVORLEXSession(&Form);
  Second->SetName("Two");
  // The opposite order to the test above: here another session is already on the form when the
  // flag is set. The flag is refused and stays false.
  EXPECT_EQ(DatabaseErrorOf([&] { Second->SetAutoSessionName(true); }), SOnlyActiveAutoSession);
  EXPECT_FALSE(Second->GetAutoSessionName());
}

TEST_F(SessionComponentTest, OpenDatabaseByPathMakesATemporaryDatabase) {
  auto Work = MakeSession("Work");
  Work->SetPrivateDir(Directory.Path());
  // With this off, a temporary database is freed as soon as its open count drops to 0.
  Work->SetKeepConnections(false);
  const std::string Path = Directory.Path();
  TVORLEXDatabase* Database = Work->OpenDatabase(Path);
  EXPECT_TRUE(Work->GetActive());
  EXPECT_TRUE(Database->GetTemporary());
  EXPECT_TRUE(Database->Connected());
  EXPECT_EQ(Database->GetDirectory(), Path);
  EXPECT_EQ(Database->GetHandle()->DataDirectoryPath, Path + "/");
  // Asking for the same path again returns the same object and raises its count to 2. The first
  // close brings it to 1 and keeps the database; the second frees it, and the pointer must not be
  // used until it is assigned again.
  EXPECT_EQ(Work->OpenDatabase(Path), Database);
  EXPECT_EQ(Database->GetOpenCount(), 2);
  Work->CloseDatabase(Database);
  EXPECT_EQ(Work->GetDatabaseCount(), 1);
  Work->CloseDatabase(Database);  // freed
  EXPECT_EQ(Work->GetDatabaseCount(), 0);

  // With KeepConnections it stays until DropConnections or the session ends.
  Work->SetKeepConnections(true);
  Database = Work->OpenDatabase(Path);
  Work->CloseDatabase(Database);
  ASSERT_EQ(Work->GetDatabaseCount(), 1);
  EXPECT_TRUE(Database->Connected());
  Work->DropConnections();
  EXPECT_EQ(Work->GetDatabaseCount(), 0);
  // A path ending in a backslash is accepted too. The database is left open on purpose, so that
  // closing the session has to free it.
  Work->OpenDatabase(Path + "\\");
  Work->Close();
  EXPECT_EQ(Work->GetDatabaseCount(), 0);
}

TEST_F(SessionComponentTest, FindDatabaseComparesNamesIgnoringCaseAndPathsExactly) {
  auto Work = MakeSession("Work");
  // Owned by the session although it lives on the stack. Being declared after Work, it is
  // destroyed first and is gone before its owner frees what it owns.
  TVORLEXDatabase Named(Work.get());
  Named.SetDatabaseName("Main");
  TVORLEXDatabase* ByPath = Work->OpenDatabase(Directory.Path());
  // Among the paths, one has its leading slash turned into a backslash and is still found, while
  // one with an extra letter is not.
  struct TCase {
    std::string Name;
    TVORLEXDatabase* Found;
  } Cases[] = {
      {"Main", &Named},
      {"MAIN", &Named},
      {"Other", nullptr},
      {Directory.Path(), ByPath},
      {"\\" + Directory.Path().substr(1), ByPath},
      {Directory.Path() + "X", nullptr},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Work->FindDatabase(Case.Name), Case.Found) << Case.Name;
  std::string Upper = Directory.Path();
  for (auto& C : Upper) C = static_cast<char>(toupper(C));
  // A path without small letters would equal its upper-case form, and then there is nothing to
  // compare.
  if (Upper != Directory.Path()) {
    EXPECT_EQ(Work->FindDatabase(Upper), nullptr);
  }
  TStringList Names;
  Work->GetDatabaseNames(Names);
  // The database opened by path is not listed; only the one with a name is.
  EXPECT_EQ(Names.CommaText(), "Main");
}

TEST_F(SessionComponentTest, GetTableNamesListsADirectoryByPath) {
  auto Work = MakeSession("Work");
  Work->SetKeepConnections(false);
  TVORLEXDatabase* Database = Work->OpenDatabase(Directory.Path());
  Run(*Database, "CREATE TABLE alpha (n INTEGER)");
  Run(*Database, "CREATE TABLE beta (n INTEGER)");
  // This frees the database, so GetTableNames has to open the directory itself. The count of 0 at
  // the end shows that it leaves nothing open behind it.
  Work->CloseDatabase(Database);
  TStringList Names;
  Names.Add("stale");
  Work->GetTableNames(Directory.Path(), Names);
  Names.Sort();
  EXPECT_EQ(Names.CommaText(), "alpha,beta");
  EXPECT_EQ(Work->GetDatabaseCount(), 0);
}

TEST_F(SessionComponentTest, PasswordsNeedAnActiveSessionAndAskOnPasswordOrThePrompt) {
  auto Work = MakeSession("Work");
  EXPECT_EQ(DatabaseErrorOf([&] { Work->AddPassword("x"); }), SSessionInactive);
  Work->Open();
  Work->AddPassword("secret");
  EXPECT_TRUE(Work->GetHandle()->CheckForPassword("secret"));
  Work->RemovePassword("secret");
  EXPECT_FALSE(Work->GetHandle()->CheckForPassword("secret"));
  Work->AddPassword("a");
  Work->AddPassword("b");
  Work->RemoveAllPasswords();
  EXPECT_FALSE(Work->GetHandle()->CheckForPassword("a"));

  // No event, no prompt: False.
  EXPECT_FALSE(Work->GetHandle()->AskForPassword());
  // The installed prompt answers for a client engine.
  int Prompts = 0;
  // The prompt before this one is kept and put back at the end, because the lambda refers to
  // locals of the test.
  TPasswordPrompt Previous = SetPasswordPrompt([&](TObject* Asked) {
    ++Prompts;
    EXPECT_EQ(Asked, Work.get());
    return true;
  });
  EXPECT_TRUE(Work->GetHandle()->AskForPassword());
  EXPECT_EQ(Prompts, 1);
  // OnPassword comes first; Continue starts False.
  Work->OnPassword = [&](TObject*, bool& Continue) {
    EXPECT_FALSE(Continue);
    Work->AddPassword("given");
    Continue = true;
  };
  EXPECT_TRUE(Work->GetHandle()->AskForPassword());
  EXPECT_TRUE(Work->GetHandle()->CheckForPassword("given"));
  // Still 1: the event answered, so the prompt was not asked a second time.
  EXPECT_EQ(Prompts, 1);
  SetPasswordPrompt(Previous);
}

TEST_F(SessionComponentTest, SetHandleAdoptsAnEngineSessionWithoutFreeingIt) {
  // This local hides the function of the same name, hence the qualified vorlex::Engine() in this
  // test.
  TDataSession* Engine = nullptr;
  vorlex::Engine()->SetActive(true);
  vorlex::Engine()->DataEngine().StartDataSession(Engine);
  ASSERT_NE(Engine, nullptr);
  Engine->SessionName = "Server_7";
  Engine->SetLockWait(42);
  Engine->SetProgress(10);
  {
    // The block ends the component's life before the engine session is looked at again. The
    // component takes its name, lock wait time and progress steps from the session it is given.
    auto Proxy = MakeSession("");
    Proxy->SetHandle(Engine);
    EXPECT_TRUE(Proxy->GetActive());
    EXPECT_EQ(Proxy->GetSessionName(), "Server_7");
    EXPECT_EQ(Proxy->GetLockWaitTime(), 42);
    EXPECT_EQ(Proxy->GetProgressSteps(), 10);
    Proxy->Close();
    EXPECT_FALSE(Proxy->GetActive());
    // Let go, the engine session no longer calls the component.
    EXPECT_FALSE(Engine->PasswordCallback.Assigned());
  }
  // The engine session is still in the engine's list after the component is gone, so whoever
  // started it has to close it.
  ASSERT_EQ(vorlex::Engine()->DataEngine().GetSessions().back(), Engine);
  vorlex::Engine()->DataEngine().CloseDataSession(Engine);
}

TEST_F(SessionComponentTest, ALoadingScopeAppliesActiveWhenItEnds) {
  TComponent Form(nullptr);
  TVORLEXSession* Loaded = nullptr;
  TVORLEXDatabase* Database = nullptr;
  {
    // Inside the scope, requests to open are only remembered, so the properties can be set in any
    // order. The database names its session by text, which is resolved by the time Finish opens
    // both.
    TLoadingScope Scope;
    Loaded = new TVORLEXSession(&Form);
    Loaded->SetSessionName("Loaded");
    Loaded->SetActive(true);
    Database = new TVORLEXDatabase(&Form);
    Database->SetSessionName("Loaded");
    Database->SetDatabaseName("Main");
    Database->SetDirectory(Directory.Path());
    Database->SetConnected(true);
    EXPECT_FALSE(Loaded->GetActive());
    EXPECT_FALSE(Database->Connected());
    Scope.Finish();
  }
  EXPECT_TRUE(Loaded->GetActive());
  EXPECT_TRUE(Database->Connected());
  EXPECT_EQ(Database->GetSession(), Loaded);
}

TEST_F(SessionComponentTest, ADatabaseOutlivingItsSessionFallsBackToTheDefaultSession) {
  auto Work = MakeSession("Work");
  TVORLEXDatabase Database(nullptr);
  Database.SetSessionName("Work");
  EXPECT_EQ(Database.GetSession(), Work.get());
  Database.SetDatabaseName("Main");
  Database.SetDirectory(Directory.Path());
  Database.Open();
  // Destroying the session closes the database and clears the session name it held. An empty name
  // means the default session, so the database can be opened again at once.
  Work.reset();
  EXPECT_FALSE(Database.Connected());
  EXPECT_EQ(Database.GetSession(), Session());
  EXPECT_EQ(Database.GetSessionName(), "");
  Database.Open();
  EXPECT_EQ(Database.GetHandle()->Session, Session()->GetHandle());
  Database.SetKeepConnection(false);  // open count 0: disconnects at once
  EXPECT_FALSE(Database.Connected());
}

// The wire's stand-in: records what the session component asked for.
class TRecordingRemote : public TRemoteSessionStart, public TRemoteSessionRequests {
 public:
  // Connect and Login set the flags on the engine session and Logout clears them, so the session's
  // state follows the calls as it would over a wire.
  void Connect(TDataSession& Session) override {
    Calls.push_back("connect " + Session.RemoteAddress + ":" + std::to_string(Session.RemotePort));
    Session.Connected = true;
  }
  void Login(TDataSession& Session) override {
    Calls.push_back("login " + Session.RemoteUser);
    // The attempt is recorded before it fails, so a refused login still shows in Calls.
    if (RefuseLogin) throw std::runtime_error("refused");
    Session.LoggedIn = true;
  }
  void Logout(TDataSession& Session) override {
    Calls.push_back("logout");
    Session.LoggedIn = false;
    Session.Connected = false;
  }
  // These leave no entry in Calls, so the exact list the test compares holds just connect, login
  // and params.
  void RemoveAllRemoteMemoryTables(TDataSession&) override {}
  void Disconnect(TDataSession&) override {}
  void SetSessionParams(TDataSession&) override { Calls.push_back("params"); }
  void StartPinging(TDataSession&) override {}
  void StopPinging(TDataSession&) override {}
  void AddPassword(TDataSession&, const std::string&) override {}
  void DeletePassword(TDataSession&, const std::string&) override {}
  void DeleteAllPasswords(TDataSession&) override {}
  void OpenDataDirectory(TDataSession&, const std::string&, bool, std::uint32_t&, bool&) override {}
  void CloseDataDirectory(TDataSession&, std::uint32_t) override {}

  std::vector<std::string> Calls;
  bool RefuseLogin = false;
};

TEST_F(SessionComponentTest, ARemoteSessionConnectsLogsInAndSendsItsParameters) {
  TRecordingRemote Remote;
  // One object takes both roles. Both earlier ones are put back at the end, since the installed
  // pointers would otherwise outlive this local.
  TRemoteSessionStart* PreviousStart = InstallRemoteSessionStart(&Remote);
  TRemoteSessionRequests* PreviousRequests = InstallRemoteSessionRequests(&Remote);
  auto Work = MakeSession("Work");
  Work->SetSessionType(stRemote);
  Work->SetRemoteAddress("10.0.0.5");
  Work->SetRemotePort(12100);
  Work->SetRemoteUser("ann");
  Work->SetRemoteCompression(6);
  Work->SetRemoteEncryption(true);
  Work->Open();
  TDataSession* Handle = Work->GetHandle();
  EXPECT_TRUE(Handle->IsRemote);
  EXPECT_TRUE(Handle->RemoteEncryption);
  EXPECT_EQ(Handle->RemoteCompression, 6);
  // The order matters: the connection comes first, then the login on it, and the parameters go out
  // once the user is accepted.
  EXPECT_EQ(Remote.Calls,
            (std::vector<std::string>{"connect 10.0.0.5:12100", "login ann", "params"}));
  Work->Close();
  EXPECT_EQ(Remote.Calls.back(), "logout");

  // A refused login ends the session again.
  Remote.Calls.clear();
  Remote.RefuseLogin = true;
  // The exception passes through Open unchanged. The connection was already made by then, so it is
  // given up with a logout before the session becomes inactive.
  EXPECT_THROW(Work->Open(), std::runtime_error);
  EXPECT_FALSE(Work->GetActive());
  EXPECT_EQ(Remote.Calls.back(), "logout");
  InstallRemoteSessionRequests(PreviousRequests);
  InstallRemoteSessionStart(PreviousStart);
}

TEST_F(SessionComponentTest, ARemoteSessionWithNoServerListeningOrOnAServerEngineIsRefused) {
  TRemoteSessionStart* Previous = InstallRemoteSessionStart(nullptr);
  auto Work = MakeSession("Work");
  Work->SetSessionType(stRemote);
  Work->SetRemoteAddress("127.0.0.1");
  Work->SetRemotePort(1);  // nothing listens there
  // An Open that returns is reported as a failure, and an exception of another type leaves the
  // test and fails it too.
  try {
    Work->Open();
    ADD_FAILURE() << "a remote session started without a server";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, 11280);
  }
  EXPECT_FALSE(Work->GetActive());
  // The bool counts as 0 or 1, so the list may hold the default session if that is active, and
  // nothing left over from the failed start.
  EXPECT_EQ(Engine()->DataEngine().GetSessions().size(), 0u + Session()->GetActive());

  Engine()->SetActive(false);
  Engine()->SetEngineType(etServer);
  // On a server engine the component itself refuses with a database error, unlike the engine error
  // of the failed connection above.
  EXPECT_EQ(DatabaseErrorOf([&] { Work->Open(); }), SRemoteSessionOnServer);
  Engine()->SetEngineType(etClient);
  InstallRemoteSessionStart(Previous);
}

}  // namespace
}  // namespace vorlex::testing
