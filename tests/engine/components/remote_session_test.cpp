// Remote session components against a server engine of the components that
// runs in a process of its own on loopback ports: starting and ending the
// session, its login events, administering the server through it, and
// server procedures from the call to OnServerProcedure and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/params/vorlex_params.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/server/dataserver/data_server.h"
#include "platform/data/database_error.h"
#include "platform/data/prompts.h"
#include "platform/data/strings.h"
#include "tests/support/engine_errors.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// RunServer registers these accounts in the server process and the fixture logs in with the same
// constants, so both sides stay in step. Boss is added as an administrator, Clerk is not.
constexpr const char* Boss = "Boss";
constexpr const char* BossPassword = "boss secret";
constexpr const char* Clerk = "Clerk";
constexpr const char* ClerkPassword = "clerk secret";

// The server's procedures: "Echo" gives every parameter back as "Got" and
// its name, with its type and value, and "User" the user it runs for;
// "Progress" reports "half way" at 50 percent twice and gives back what
// the client answered each time.
void ServeProcedure(TVORLEXEngine*, TVORLEXSession* Session, const std::string& Name) {
  // A reference to the session's own list, which serves both ways: it holds what the client sent
  // on entry, and what it holds on return is the reply.
  TVORLEXParams& Params = Session->RemoteParams();
  if (Name == "Echo") {
    struct TValue {
      std::string Name;
      TFieldType Type;
      Variant Value;
    };
    // The parameters are copied out first, because Clear drops the objects that P points to.
    std::vector<TValue> Values;
    for (int N = 0; N < Params.Count(); ++N) {
      const TVORLEXParam* P = Params.Items(N);
      Values.push_back({P->Name(), P->DataType(), P->Value()});
    }
    Params.Clear();
    // The prefix keeps an answer apart from what was sent: "Blob" returns as "GotBlob", so a
    // client that still held its own list unchanged would not find it.
    for (const TValue& V : Values) Params.CreateParam(V.Type, "Got" + V.Name)->SetValue(V.Value);
    // This one has no "Got" and comes on top of the echoed ones, so the reply is one parameter
    // longer than the call.
    Params.CreateParam(ftString, "User")->SetAsString(Session->GetCurrentServerUser());
  } else if (Name == "Progress") {
    // Each report has a flag of its own that starts false, so the client's two answers cannot run
    // into each other.
    bool First = false;
    Session->SendProcedureProgress("half way", 50, First);
    bool Second = false;
    Session->SendProcedureProgress("half way", 50, Second);
    // Empties the list of what the client sent, so that the reply is just First and Second.
    Params.Clear();
    Params.CreateParam(ftBoolean, "First")->SetAsBoolean(First);
    Params.CreateParam(ftBoolean, "Second")->SetAsBoolean(Second);
  }
}

// The child's life as a server: users, procedures, then serving until the
// test lets it go. Its ports go to PortsFile.
bool RunServer(SecondProcess& Me, const std::string& Folder, const std::string& PortsFile) {
  // The handler, the users and the procedures are all set up before Ready, so the test cannot
  // connect to a server that does not know them yet.
  StartEngineComponents();
  StartLoopbackServer("RemoteTests", Folder);
  TVORLEXEngine& E = *Engine();
  E.OnServerProcedure = ServeProcedure;
  E.AddServerUser(Boss, BossPassword, "", true, 10);
  E.AddServerUser(Clerk, ClerkPassword, "", false, 10);
  for (const char* Procedure : {"Echo", "Progress"}) {
    E.AddServerProcedure(Procedure, "");
    // Clerk may run these two. Nothing here registers "Tidy", which the parameter test calls to
    // get VORLEX_REMOTENOPROC.
    E.AddServerProcedureUser(Procedure, Clerk, {prExecute});
  }
  {
    // The block closes the stream, and so flushes it, before Ready. Otherwise the test could open
    // the file while it is still empty and find no ports.
    std::ofstream Ports(PortsFile);
    Ports << E.DataEngine().GetServer()->MainPort() << " "
          << E.DataEngine().GetServer()->AdminPort() << "\n";
  }
  // Between these two calls the child only serves. Stopping the components any earlier would take
  // the server away from a running test.
  Me.Ready();
  Me.WaitRelease();
  StopEngineComponents();
  return true;
}

// Copies the names in the list's order, so that one comparison checks the content, the order and
// the number of entries.
std::vector<std::string> Texts(const TStrings& List) {
  std::vector<std::string> Result;
  for (int N = 0; N < List.Count(); ++N) Result.push_back(List[N]);
  return Result;
}

// Gives each test a server process and a folder of its own, so what one test changes on the server
// does not reach the next. Directory is declared before Server and therefore destroyed after it,
// which keeps the server's folder until the process object is gone.
class RemoteSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    const std::string PortsFile = Directory.Path() + "/ports";
    const std::string Folder = Directory.Path();
    // The lambda holds SetUp's locals by reference. RunServer has finished with both names when it
    // calls Ready, and WaitReady below keeps SetUp from returning before that.
    Server = std::make_unique<SecondProcess>(
        [&](SecondProcess& Me) { return RunServer(Me, Folder, PortsFile); });
    ASSERT_TRUE(Server->WaitReady());
    std::ifstream Ports(PortsFile);
    // If the file cannot be opened, the reads leave both ports at their initial 0, and the checks
    // below stop the test before it tries to connect.
    Ports >> MainPort >> AdminPort;
    ASSERT_GT(MainPort, 0);
    ASSERT_GT(AdminPort, 0);
    StartEngineComponents();
  }
  void TearDown() override {
    // The client side goes first, while the server still runs, so that open sessions can end
    // against a live server. Finish then ends the child, and 0 means that it ended well.
    StopEngineComponents();
    if (Server) {
      EXPECT_EQ(Server->Finish(), 0);
    }
  }

  // A remote session component (freed with the engine components).
  TVORLEXSession* Remote(std::int32_t Port, const std::string& User, const std::string& Password) {
    auto* S = new TVORLEXSession(nullptr);
    // The counter gives "Remote1", "Remote2" and so on, since tests keep several sessions side by
    // side and session names must be unique.
    S->SetSessionName("Remote" + std::to_string(++Made));
    S->SetSessionType(stRemote);
    S->SetRemoteAddress("127.0.0.1");
    S->SetRemotePort(Port);
    // Encryption is switched on here for every session of the fixture; the first test checks that
    // the server reports it so.
    S->SetRemoteEncryption(true);
    S->SetRemoteUser(User);
    S->SetRemotePassword(Password);
    return S;
  }
  // The port decides what a session may ask: administration goes through AdminPort, procedure
  // calls through MainPort. Both helpers return a session that is not open yet, so a test can
  // still set handlers and settings.
  TVORLEXSession* Admin() { return Remote(AdminPort, Boss, BossPassword); }
  TVORLEXSession* Client() { return Remote(MainPort, Clerk, ClerkPassword); }

  TempDir Directory;
  std::unique_ptr<SecondProcess> Server;
  std::int32_t MainPort = 0;
  std::int32_t AdminPort = 0;
  int Made = 0;
};

TEST_F(RemoteSessionTest, ARemoteSessionStartsOnTheServerAndEndsThere) {
  TVORLEXSession* Work = Client();
  TVORLEXSession* Watcher = Admin();
  EXPECT_EQ(Work->GetCurrentRemoteID(), 0u);
  EXPECT_EQ(Work->GetCurrentRemoteUser(), "");
  Work->Open();
  Watcher->Open();
  EXPECT_NE(Work->GetCurrentRemoteID(), 0u);
  EXPECT_EQ(Work->GetCurrentRemoteUser(), Clerk);
  // The server user belongs to the serving side, where the Echo procedure reads it. On the client
  // it stays empty even after login.
  EXPECT_EQ(Work->GetCurrentServerUser(), "");
  EXPECT_EQ(Work->GetRemoteServerName(), "RemoteTests");
  // Both processes run the same build, so the server's version must equal the local engine's.
  EXPECT_EQ(Work->GetRemoteEngineVersion(), Engine()->GetEngineVersion());

  // The administrator sees the client's server session by its id.
  const auto SessionOf = [&](std::uint32_t Id, std::string& User) {
    // Sessions are numbered from 1, and the count is asked again on each turn because it can
    // change meanwhile. A number that no longer has a session gives false, and the search goes on.
    for (std::int32_t N = 1; N <= Watcher->GetRemoteSessionCount(); ++N) {
      std::uint32_t SessionID = 0;
      TDateTime Created = 0, Connected = 0;
      std::string Address, Last;
      bool Encrypted = false;
      // The call leaves its outputs alone when it fails, so without this User could still name the
      // session looked at before.
      User.clear();
      if (Watcher->GetRemoteSessionInfo(N, SessionID, Created, Connected, User, Address, Encrypted,
                                        Last) &&
          SessionID == Id) {
        EXPECT_TRUE(Encrypted);
        return true;
      }
    }
    return false;
  };
  // Taken before Close, after which the component reports 0 and the old session could no longer be
  // looked up.
  const std::uint32_t Id = Work->GetCurrentRemoteID();
  std::string User;
  ASSERT_TRUE(SessionOf(Id, User));
  EXPECT_EQ(User, Clerk);

  // Ending logs out: the server forgets the session. The logout asks for
  // no reply, so the administrator's question may come first: it is asked
  // again until the server has taken the logout in.
  Work->Close();
  EXPECT_FALSE(Work->GetActive());
  EXPECT_EQ(Work->GetCurrentRemoteID(), 0u);
  // The wait is bounded, so a logout that never arrives ends in the failing check below and not in
  // a test that hangs.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SessionOf(Id, User) && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(SessionOf(Id, User));

  // A refused login leaves the session inactive, and it can start again.
  TVORLEXSession* Wrong = Remote(MainPort, Clerk, "not the password");
  EXPECT_EQ(ErrorCodeOf([&] { Wrong->Open(); }), VORLEX_REMOTEINVLOGIN);
  EXPECT_FALSE(Wrong->GetActive());
  Wrong->SetRemotePassword(ClerkPassword);
  Wrong->Open();
  EXPECT_TRUE(Wrong->GetActive());
}

TEST_F(RemoteSessionTest, LoginAsksOnRemoteLoginOrElseTheLoginPrompt) {
  // No user or password: the session must ask.
  TVORLEXSession* Work = Remote(MainPort, "", "");
  Work->SetRemoteTrace(true);
  // Requests, Asked and Confirm are locals that the handlers use by reference, while the session
  // lives on until TearDown. It must therefore be closed before the test body ends.
  std::vector<std::uint16_t> Requests;
  Work->OnRemoteTrace = [&](TObject*, const TTraceRecord& Record) {
    // Requests are counted and replies are not, so one login adds one REQUEST_LOGIN.
    if (Record.EventType == teRequest) Requests.push_back(Record.RequestCode);
  };
  int Asked = 0;
  Work->OnRemoteLogin = [&](TObject*, std::string&, std::string&, bool& Continue) {
    ++Asked;
    Continue = false;
  };
  // Declining gives the same error code as a wrong password. The count of 0 below shows the
  // difference: no login request was traced.
  EXPECT_EQ(ErrorCodeOf([&] { Work->Open(); }), VORLEX_REMOTEINVLOGIN);
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(Work->GetActive());
  EXPECT_EQ(std::count(Requests.begin(), Requests.end(), REQUEST_LOGIN), 0);

  // The event's texts are the ones the session logs in with.
  Work->OnRemoteLogin = [&](TObject*, std::string& UserName, std::string& Password,
                            bool& Continue) {
    // Continue arrives true, so a handler that only fills in the texts goes on with the login;
    // giving up takes an explicit false.
    EXPECT_TRUE(Continue);
    UserName = Clerk;
    Password = ClerkPassword;
  };
  Work->Open();
  EXPECT_EQ(Work->GetCurrentRemoteUser(), Clerk);
  // Still 1 after two calls of Open, since the declined one added nothing.
  EXPECT_EQ(std::count(Requests.begin(), Requests.end(), REQUEST_LOGIN), 1);
  Work->Close();

  // Without the event, the installed prompt is asked; declining it gives
  // the login up.
  Work->OnRemoteLogin = nullptr;
  bool Confirm = false;
  // Installing a prompt hands back the one before it. It is put back below, because this lambda
  // refers to locals of the test.
  const TLoginPrompt Previous =
      SetLoginPrompt([&](TObject* Sender, std::string& UserName, std::string& Password) {
        EXPECT_EQ(Sender, Work);
        UserName = Clerk;
        Password = ClerkPassword;
        return Confirm;
      });
  // The prompt fills in valid texts but returns false, so the texts alone do not log in. Setting
  // Confirm makes the same lambda agree the next time.
  EXPECT_EQ(ErrorCodeOf([&] { Work->Open(); }), VORLEX_REMOTEINVLOGIN);
  Confirm = true;
  Work->Open();
  EXPECT_TRUE(Work->GetActive());
  SetLoginPrompt(Previous);
  // Logging out is traced too, into Requests.
  Work->Close();
}

TEST_F(RemoteSessionTest, ProgressAndReconnectionReachTheSessionsEvents) {
  TVORLEXSession* Work = Client();
  TVORLEXSession* A = Admin();
  std::vector<std::uint16_t> Sent, Received;
  Work->OnRemoteSendProgress = [&](TObject*, std::int32_t, std::uint16_t Percent) {
    Sent.push_back(Percent);
  };
  Work->OnRemoteReceiveProgress = [&](TObject*, std::int32_t, std::uint16_t Percent) {
    Received.push_back(Percent);
  };
  Work->Open();
  A->Open();
  // Opening the session reports progress too. Both lists are emptied so that they hold the values
  // of the one request that follows.
  Sent.clear();
  Received.clear();
  EXPECT_EQ(Work->GetRemoteServerName(), "RemoteTests");
  // The list must not be empty before front and back are read, as both are undefined on an empty
  // vector.
  ASSERT_FALSE(Sent.empty());
  EXPECT_EQ(Sent.front(), 0);
  EXPECT_EQ(Sent.back(), 100);
  ASSERT_FALSE(Received.empty());
  EXPECT_EQ(Received.back(), 100);

  // The server drops the connection: the next request asks before it
  // connects again, and goes on when the handler lets it.
  const auto DroppedByServer = [&] {
    // The order goes through the administrator's session, since the client's own connection is the
    // one being cut. A failed ASSERT leaves only this lambda, not the test.
    ASSERT_TRUE(A->DisconnectRemoteSession(Work->GetCurrentRemoteID()));
    // Gives the drop time to reach the client. Without the pause the next request could still find
    // the old connection looking usable.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  int Asked = 0;
  Work->OnRemoteReconnect = [&](TObject* Sender, bool& Continue, bool& StopAsking) {
    EXPECT_EQ(Sender, Work);
    // Left untouched, Continue true and StopAsking false mean to reconnect now and to ask again
    // another time. The request below then gets its normal answer.
    EXPECT_TRUE(Continue);
    EXPECT_FALSE(StopAsking);
    ++Asked;
  };
  DroppedByServer();
  EXPECT_EQ(Work->GetRemoteServerName(), "RemoteTests");
  EXPECT_EQ(Asked, 1);

  // Declining gives the request up without an error message.
  Work->OnRemoteReconnect = [&](TObject*, bool& Continue, bool&) { Continue = false; };
  DroppedByServer();
  EXPECT_THROW(Work->GetRemoteServerName(), EAbort);
  // The declining handler is removed first, so that it cannot turn down anything Close may need on
  // the dropped connection.
  Work->OnRemoteReconnect = nullptr;
  Work->Close();
}

TEST_F(RemoteSessionTest, AnAdministratorKeepsUsersDatabasesProceduresAndEventsOnTheServer) {
  TVORLEXSession* A = Admin();
  TStringList List;
  std::string Text;
  // Before Open the component itself refuses, with a database error. The errors checked by code
  // further down are engine errors.
  EXPECT_EQ(DatabaseErrorOf([&] { A->GetRemoteUserNames(List); }), SSessionInactive);
  A->Open();

  A->AddRemoteUser("Ann", "ann secret", "first", false, 3);
  // Password, description, administrator flag and connection limit all differ from what was added,
  // so a modification that missed one of them would show.
  A->ModifyRemoteUser("Ann", "ann other", "changed", true, 7);
  std::string Password, Description;
  bool Administrator = false;
  std::uint16_t MaxConnections = 0;
  A->GetRemoteUser("Ann", Password, Description, Administrator, MaxConnections);
  EXPECT_EQ(Password, "ann other");
  EXPECT_EQ(Description, "changed");
  EXPECT_TRUE(Administrator);
  EXPECT_EQ(MaxConnections, 7);
  // An entry put in beforehand shows that the call replaces the list's content. The expected names
  // come in alphabetical order and include "Admin", which RunServer did not add.
  List.Add("left over");
  A->GetRemoteUserNames(List);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{"Admin", "Ann", Boss, Clerk}));
  A->DeleteRemoteUser("Ann");
  EXPECT_EQ(ErrorCodeOf([&] {
              A->GetRemoteUser("Ann", Password, Description, Administrator, MaxConnections);
            }),
            VORLEX_REMOTENOUSER);

  A->AddRemoteDatabase("Books", "the books", Directory.Path());
  A->ModifyRemoteDatabase("Books", "all books", Directory.Path());
  std::string Path;
  A->GetRemoteDatabase("Books", Description, Path);
  EXPECT_EQ(Description, "all books");
  EXPECT_EQ(Path, Directory.Path());
  A->AddRemoteDatabaseUser("Books", Clerk, {drRead, drBackup});
  TDatabaseRights Rights;
  A->GetRemoteDatabaseUser("Books", Clerk, Rights);
  EXPECT_EQ(Rights, TDatabaseRights({drRead, drBackup}));
  // 4095 has the twelve lowest bits set, but 2047, the lowest eleven, comes back: the bit worth
  // 2048 does not survive the way through the set of rights.
  A->ModifyRemoteDatabaseUser("Books", Clerk, EngineRightsToDatabaseRights(4095));
  A->GetRemoteDatabaseUser("Books", Clerk, Rights);
  EXPECT_EQ(DatabaseRightsToEngineRights(Rights), 2047u);
  A->GetRemoteDatabaseUserNames("Books", List);
  EXPECT_EQ(Texts(List), std::vector<std::string>{Clerk});
  A->DeleteRemoteDatabaseUser("Books", Clerk);
  A->GetRemoteDatabaseUserNames("Books", List);
  // Removing the last user leaves the database in place with an empty list of users; the database
  // is deleted separately.
  EXPECT_EQ(List.Count(), 0);
  A->DeleteRemoteDatabase("Books");
  A->GetRemoteDatabaseNames(List);
  EXPECT_EQ(List.IndexOf("Books"), -1);

  A->AddRemoteProcedure("Tidy", "tidies");
  A->ModifyRemoteProcedure("Tidy", "tidies up");
  A->GetRemoteProcedure("Tidy", Description);
  EXPECT_EQ(Description, "tidies up");
  A->AddRemoteProcedureUser("Tidy", Clerk, {prExecute});
  TProcedureRights ProcedureRights;
  A->GetRemoteProcedureUser("Tidy", Clerk, ProcedureRights);
  EXPECT_EQ(ProcedureRights, TProcedureRights({prExecute}));
  // Taking all rights away is not the same as deleting the user: Clerk is still listed for the
  // procedure until DeleteRemoteProcedureUser.
  A->ModifyRemoteProcedureUser("Tidy", Clerk, {});
  A->GetRemoteProcedureUser("Tidy", Clerk, ProcedureRights);
  EXPECT_TRUE(ProcedureRights.Empty());
  A->GetRemoteProcedureUserNames("Tidy", List);
  EXPECT_EQ(Texts(List), std::vector<std::string>{Clerk});
  A->DeleteRemoteProcedureUser("Tidy", Clerk);
  A->GetRemoteProcedureNames(List);
  EXPECT_EQ(Texts(List), (std::vector<std::string>{"Echo", "Progress", "Tidy"}));
  A->DeleteRemoteProcedure("Tidy");
  A->GetRemoteProcedureNames(List);
  EXPECT_EQ(List.IndexOf("Tidy"), -1);

  TVORLEXEngine::TServerEventSchedule Plan;
  Plan.Description = "monthly run";
  Plan.RunType = rtMonthly;
  Plan.StartDate = 45000;
  Plan.EndDate = 46000;
  // Times are fractions of a day, so 0.25 is 06:00 and 0.75 is 18:00. Dates are whole days.
  Plan.StartTime = 0.25;
  Plan.EndTime = 0.75;
  // One entry is set in each array, so comparing whole arrays also catches one that arrives
  // shifted.
  Plan.Days[2] = true;
  Plan.DayOfMonth = mdLastDayOfWeek;
  Plan.DayOfWeek = wdFriday;
  Plan.Months[11] = true;
  A->AddRemoteEvent("Close", Plan);
  Plan.Description = "monthly close";
  A->ModifyRemoteEvent("Close", Plan);
  TVORLEXEngine::TServerEventSchedule Read;
  // Starts at -1 so that the 0 expected below must have been written by the call. An event that
  // has not run yet reads 0.
  TDateTime LastRun = -1;
  A->GetRemoteEvent("Close", Read, LastRun);
  EXPECT_EQ(Read.Description, "monthly close");
  EXPECT_EQ(Read.RunType, rtMonthly);
  EXPECT_EQ(Read.StartDate, 45000);
  EXPECT_EQ(Read.EndTime, 0.75);
  EXPECT_EQ(Read.Days, Plan.Days);
  EXPECT_EQ(Read.DayOfMonth, mdLastDayOfWeek);
  EXPECT_EQ(Read.DayOfWeek, wdFriday);
  EXPECT_EQ(Read.Months, Plan.Months);
  EXPECT_EQ(LastRun, 0);
  A->GetRemoteEventNames(List);
  EXPECT_EQ(Texts(List), std::vector<std::string>{"Close"});
  A->DeleteRemoteEvent("Close");
  A->GetRemoteEventNames(List);
  EXPECT_EQ(List.Count(), 0);
}

TEST_F(RemoteSessionTest, ConfigurationAndSessionInformationReadBackAsTheServerKeepsThem) {
  TVORLEXSession* A = Admin();
  A->Open();
  TVORLEXEngine::TServerConfig Config;
  Config.AuthorizedAddresses = {"stale"};
  Config.BlockedAddresses = {"stale"};
  A->GetRemoteConfig(Config);
  // What the lists held before is gone; the server blocks nobody yet.
  EXPECT_EQ(
      std::count(Config.AuthorizedAddresses.begin(), Config.AuthorizedAddresses.end(), "stale"), 0);
  EXPECT_TRUE(Config.BlockedAddresses.empty());
  // The configuration just read is changed in two places and sent back whole, so the other
  // settings keep the server's values.
  Config.BlockedAddresses = {"10.1.2.3"};
  Config.MaxConnections = 33;
  A->ModifyRemoteConfig(Config);
  TVORLEXEngine::TServerConfig Read;
  A->GetRemoteConfig(Read);
  EXPECT_EQ(Read.MaxConnections, 33);
  EXPECT_EQ(Read.BlockedAddresses, std::vector<std::string>{"10.1.2.3"});
  // A second read does not append to what the first one gave.
  const std::size_t Authorized = Read.AuthorizedAddresses.size();
  A->GetRemoteConfig(Read);
  EXPECT_EQ(Read.BlockedAddresses.size(), 1u);
  EXPECT_EQ(Read.AuthorizedAddresses.size(), Authorized);

  EXPECT_EQ(A->GetRemoteMainPort(), MainPort);
  EXPECT_EQ(A->GetRemoteAdminPort(), AdminPort);

  // Past the last session: false, the outputs as they were.
  std::uint32_t SessionID = 99;
  TDateTime Created = 1, Connected = 2;
  std::string User = "u", Address = "a", Last = "l";
  bool Encrypted = true;
  EXPECT_FALSE(A->GetRemoteSessionInfo(A->GetRemoteSessionCount() + 1, SessionID, Created,
                                       Connected, User, Address, Encrypted, Last));
  EXPECT_EQ(SessionID, 99u);
  EXPECT_EQ(User + Address + Last, "ual");
  EXPECT_EQ(Created, 1);
}

TEST_F(RemoteSessionTest, AnyoneButAnAdministratorIsRefusedWithTheServersError) {
  // The administration port takes administrators only.
  TVORLEXSession* NotAdmin = Remote(AdminPort, Clerk, ClerkPassword);
  // Clerk's password is correct here, so the refusal is about the missing administrator flag and
  // has a code of its own, unlike a failed login.
  EXPECT_EQ(ErrorCodeOf([&] { NotAdmin->Open(); }), VORLEX_REMOTENOTADMIN);
  EXPECT_FALSE(NotAdmin->GetActive());

  // The main port serves no administration at all.
  TVORLEXSession* Work = Client();
  Work->Open();
  TStringList List;
  EXPECT_EQ(ErrorCodeOf([&] { Work->GetRemoteUserNames(List); }), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(ErrorCodeOf([&] { Work->AddRemoteUser("Eve", "e", "", true, 1); }),
            VORLEX_REMOTEINVREQUEST);
  // A refused request costs only that request; the session stays logged in.
  EXPECT_TRUE(Work->GetActive());
}

TEST_F(RemoteSessionTest, AProcedureGetsEveryKindOfParameterAndGivesBackWhatItWrote) {
  TVORLEXSession* Work = Client();
  TVORLEXParams& Params = Work->RemoteParams();
  EXPECT_EQ(DatabaseErrorOf([&] { Work->CallRemoteProcedure("Echo"); }), SSessionInactive);
  Work->Open();

  const std::string Long(600, 'x');
  // The zero byte is appended separately, because a literal assigned to a string ends at its first
  // zero. The result is 5 + 1 + 12 = 18 bytes, and code that treats it as C text would lose the
  // last 13.
  std::string Blob = "bytes";
  Blob += '\0';
  Blob += "after a zero";
  // Set is used twice, once on the parameter that is sent and once on a local one to compare with,
  // so the values stand in one place.
  struct TCase {
    const char* Name;
    std::function<void(TVORLEXParam&)> Set;
  };
  // Some values sit where a wrong width or sign would show: 65000 does not fit a signed 16-bit
  // number, and -2000000000 is near the lower end of 32 bits. "Null" sets a type but no value.
  const std::vector<TCase> Cases = {
      {"String", [](TVORLEXParam& P) { P.SetAsString("text"); }},
      {"Smallint", [](TVORLEXParam& P) { P.SetAsSmallInt(-1234); }},
      {"Word", [](TVORLEXParam& P) { P.SetAsWord(65000); }},
      {"Integer", [](TVORLEXParam& P) { P.SetAsInteger(-2000000000); }},
      {"Boolean", [](TVORLEXParam& P) { P.SetAsBoolean(true); }},
      {"Float", [](TVORLEXParam& P) { P.SetAsFloat(3.25); }},
      {"Currency", [](TVORLEXParam& P) { P.SetAsCurrency(12.5); }},
      {"BCD", [](TVORLEXParam& P) { P.SetAsBCD(123456789); }},
      {"Date", [](TVORLEXParam& P) { P.SetAsDate(45000); }},
      {"Time", [](TVORLEXParam& P) { P.SetAsTime(0.5); }},
      {"DateTime", [](TVORLEXParam& P) { P.SetAsDateTime(45000.25); }},
      {"Memo", [](TVORLEXParam& P) { P.SetAsMemo("a memo"); }},
      {"Blob", [&](TVORLEXParam& P) { P.SetAsBlob(Blob); }},
      {"Long", [&](TVORLEXParam& P) { P.SetAsString(Long); }},
      {"Null", [](TVORLEXParam& P) { P.SetDataType(ftInteger); }},
  };
  // The parameters start as ftUnknown, and the setters give them their types.
  for (const TCase& C : Cases) C.Set(*Params.CreateParam(ftUnknown, C.Name));

  Work->CallRemoteProcedure("Echo");
  // The reply replaces what was sent: 15 echoed parameters and "User" make 16. Had the sent ones
  // stayed, there would be 31.
  ASSERT_EQ(Params.Count(), static_cast<int>(Cases.size()) + 1);
  for (const TCase& C : Cases) {
    TVORLEXParams Expected;
    TVORLEXParam& Sent = *Expected.CreateParam(ftUnknown, C.Name);
    C.Set(Sent);
    const TVORLEXParam* Got = Work->RemoteParamByName(std::string("Got") + C.Name);
    ASSERT_NE(Got, nullptr) << C.Name;
    // A string too long to travel in place comes back as a memo.
    if (std::string(C.Name) != "Long") {
      EXPECT_EQ(Got->DataType(), Sent.DataType()) << C.Name;
    }
    EXPECT_EQ(Got->IsNull(), Sent.IsNull()) << C.Name;
    EXPECT_EQ(Got->AsString(), Sent.AsString()) << C.Name;
  }
  // The loop compares two parameters read in the same way, so a fault in the reading could hide in
  // it. These checks compare with the plain values.
  EXPECT_EQ(Work->RemoteParamByName("GotBlob")->AsString(), Blob);
  EXPECT_EQ(Work->RemoteParamByName("GotLong")->AsString(), Long);
  EXPECT_EQ(Work->RemoteParamByName("GotFloat")->AsFloat(), 3.25);
  EXPECT_EQ(Work->RemoteParamByName("User")->AsString(), Clerk);

  // A procedure the user may not run: the server's error, nothing changed.
  EXPECT_EQ(ErrorCodeOf([&] { Work->CallRemoteProcedure("Tidy"); }), VORLEX_REMOTENOPROC);
  // The failed call leaves the reply of the Echo call before it in the list, still 16 parameters.
  EXPECT_EQ(Params.Count(), static_cast<int>(Cases.size()) + 1);
}

TEST_F(RemoteSessionTest, ProcedureProgressReachesTheCallerAndItsAbortComesBack) {
  TVORLEXSession* Work = Client();
  Work->Open();
  std::vector<std::string> Seen;
  Work->OnRemoteProcedureProgress = [&](TObject* Sender, const std::string& Status,
                                        std::uint16_t Percent, bool& Abort) {
    EXPECT_EQ(Sender, Work);
    EXPECT_FALSE(Abort);
    Seen.push_back(Status + " " + std::to_string(Percent));
    // Abort the first report only.
    Abort = Seen.size() == 1;
  };
  Work->CallRemoteProcedure("Progress");
  EXPECT_EQ(Seen, (std::vector<std::string>{"half way 50", "half way 50"}));
  EXPECT_TRUE(Work->RemoteParamByName("First")->AsBoolean());
  EXPECT_FALSE(Work->RemoteParamByName("Second")->AsBoolean());

  // On a client session it does nothing.
  bool Abort = false;
  // Tried on the remote client session and on the default session: Abort keeps its false, and the
  // progress handler is not called, so Seen stays at two.
  Work->SendProcedureProgress("nobody listens", 10, Abort);
  Session()->SendProcedureProgress("nobody listens", 10, Abort);
  EXPECT_FALSE(Abort);
  EXPECT_EQ(Seen.size(), 2u);
}

}  // namespace
}  // namespace vorlex::testing
