// The administration port with the real client and server: who gets in,
// every request with its reply and its errors, and the life of an
// administration session.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/server/events/scheduled_events.h"
#include "tests/engine/server/adminport/admin_fixture.h"
#include "tests/support/utc_zone.h"

namespace vorlex::testing {
namespace {

// --- Who gets in ---------------------------------------------------------------

TEST_F(AdminTest, TheVersionDecidesBeforeEncryptionAndEncryptionIsAlwaysRequired) {
  // The main port does not ask for encryption here; the administration port
  // still does. A blocked address is refused after both.
  SetConfig([](TServerConfigValues& C) { C.BlockedAddresses = {"127.0.0.*"}; });
  // Version and Encrypted are what the raw client announces when it connects, Code is the answer
  // it must get, and Logged is the record the server must write for that refusal.
  struct TCase {
    std::int64_t Version;
    std::uint8_t Encrypted;
    std::uint16_t Code;
    const char* Logged;
  };
  // Each row fails its own check and every check after it, so the code that comes back shows which
  // check ran first. 39900 is unencrypted and comes from a blocked address, yet only the version
  // is named. 42500 without encryption is still blocked, yet encryption is named. The last row
  // passes both and so reaches the address check.
  for (const TCase Case :
       {TCase{39900, 0, VORLEX_REMOTEVERSION, "Connection rejected, incorrect client version"},
        TCase{42500, 0, VORLEX_REMOTEENCRYPTREQ,
              "Admin connection rejected, encrypted connection required"},
        TCase{42500, 1, VORLEX_REMOTEADDRESSBLOCK,
              "Admin connection rejected, address is blocked"}}) {
    SCOPED_TRACE(Case.Version);
    TRawClient Raw(AdminPort());
    std::vector<std::string> Items;
    EXPECT_EQ(Raw.Connect(Case.Version, Items, Case.Encrypted), Case.Code);
    EXPECT_TRUE(Items.empty());
    EXPECT_TRUE(Raw.Closed());
    // The log gathers records over the whole loop, but the three messages differ, so a count of
    // exactly 1 holds for each row and also shows that no refusal was logged twice.
    EXPECT_EQ(Log.Count(Case.Logged), 1);
  }
  EXPECT_EQ(Server().AdminSessions().SessionCount(), 0);
}

// The two versions lie on either side of 42300: a 42200 client gets two items, a 42500 client a
// third one with the build. The second item is 42500 for both, so the server reports its own
// version and does not echo the client's.
TEST_F(AdminTest, AnAcceptedConnectionGetsItsHandleTheVersionAndFrom423TheBuild) {
  for (const std::int64_t Version : {std::int64_t{42200}, std::int64_t{42500}}) {
    TRawClient Raw(AdminPort());
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(Version, Items, 1), 0);
    ASSERT_EQ(Items.size(), Version >= 42300 ? 3u : 2u);
    EXPECT_EQ(Items[1], TRawClient::Item<std::int64_t>(42500));
    if (Items.size() == 3) {
      EXPECT_EQ(Items[2], TRawClient::Item<std::int32_t>(5));
    }
  }
  EXPECT_EQ(Log.Count("Admin connection accepted"), 2);
}

// Names an administrator's connection sends reach the log escaped, also
// when a scheduled event logs its name long after the request.
TEST_F(AdminTest, NamesFromTheAdministrationPortReachTheLogEscaped) {
  // The name holds a real line feed. If it reached the log unescaped, the rest of the name would
  // start a line of its own and could pass for a separate record.
  TDataSession* Forger = NewAdmin("Admin\nforged", "guess");
  Forger->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Forger->Login(); }), VORLEX_REMOTEINVLOGIN);
  {
    // Records is walked directly here, so its lock is held for the loop. The inner block releases
    // it before the later requests and the event run make the server log again.
    std::lock_guard<std::mutex> Guard(Log.Lock);
    int Found = 0;
    // The expected name has a backslash and the letter n, two characters, where the client sent
    // one line feed. Message and user name must match in the same record for it to count.
    for (const TDataLogRecord& R : Log.Records)
      Found += R.Message == "Invalid admin login" && R.UserName == "Admin\\nforged" ? 1 : 0;
    EXPECT_EQ(Found, 1);
  }
  using namespace std::chrono;
  TUtcZone Zone;
  TServerEventPlan Plan;
  Plan.StartDate = OSInstantToDateTime(sys_days(year(2027) / 1 / 1));
  Plan.EndDate = OSInstantToDateTime(sys_days(year(2027) / 12 / 31));
  Plan.EndTime = 0.99;
  // The name, with its carriage return and line feed, is stored with the event by this request and
  // is logged only when the event starts, so escaping the request's own records would not be
  // enough.
  LoggedInAdmin()->AddRemoteEvent("Job\r\nforged", Plan);
  // The clock stands at noon on 1 June 2027, which is inside the plan's dates of 1 January to 31
  // December and before its end time of 0.99, so the check that follows finds the event due.
  TFixedClockScope Clock(sys_days(year(2027) / 6 / 1) + hours(12));
  Server().CheckForScheduledEvents();
  // The check only sets the runs going. Waiting for them here makes sure the start is logged
  // before the log is read and before the fixed clock goes out of scope.
  Server().ScheduledEvents().WaitForRuns();
  EXPECT_TRUE(Log.Has("Scheduled event Job\\r\\nforged started"));
}

// An error a port logs names the server by its name, on either port: the
// main port's own errors as well as those the server's administration
// raises.
TEST_F(AdminTest, ErrorsOfBothPortsNameTheServerByItsName) {
  TDataSession* User = NewClient();
  User->Connect();
  User->Login();
  // No database is configured under this name, so the error comes from the main port. The request
  // for an unknown user further down raises its counterpart on the administration port.
  EXPECT_EQ(ErrorCodeOf([&] { User->OpenDataDirectory("Nowhere", "", false, false, false); }),
            VORLEX_REMOTENODB);
  TDataSession* Admin = LoggedInAdmin();
  std::string Password, Description;
  bool Administrator = false;
  std::uint16_t Max = 0;
  EXPECT_EQ(ErrorCodeOf(
                [&] { Admin->GetRemoteUser("Nobody", Password, Description, Administrator, Max); }),
            VORLEX_REMOTENOUSER);
  // The client can hold its error code before the server's record is in the log, so both records
  // are polled for. Both texts must end in the configured name TestServer and not in the address
  // 127.0.0.1.
  EXPECT_TRUE(Eventually([&] {
    return Log.Has(
               "Engine error [VORLEX Engine Error # 11294 The database 'Nowhere' does not "
               "exist on the database server at 'TestServer']") &&
           Log.Has(
               "Engine error [VORLEX Engine Error # 11291 The user 'Nobody' does not exist "
               "on the database server at 'TestServer']");
  }));
}

TEST_F(AdminTest, OnlyAdministratorsLogIn) {
  TDataSession* User = NewAdmin("Tester", "Secret");
  User->Connect();
  // This user is refused for not being an administrator, with a code of its own, while the wrong
  // password below gets the general login error. A client can tell the two apart.
  EXPECT_EQ(ErrorCodeOf([&] { User->Login(); }), VORLEX_REMOTENOTADMIN);
  TDataSession* Wrong = NewAdmin(AdminUser, "guess");
  Wrong->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Wrong->Login(); }), VORLEX_REMOTEINVLOGIN);
  // Both refusals write the same log message although the client gets different codes, hence a
  // count of 2.
  EXPECT_EQ(Log.Count("Invalid admin login"), 2);
  TDataSession* Admin = LoggedInAdmin();
  EXPECT_TRUE(Admin->LoggedIn);
  EXPECT_EQ(Log.Count("Admin login"), 1);
  // The client refused with the same user name is still connected at this point, so a count of 1
  // shows that only a successful login takes up one of the user's connections.
  EXPECT_EQ(Server().Configuration().ConnectionCount(AdminUser), 1);
}

TEST_F(AdminTest, ThreeRefusedLoginsCloseTheConnection) {
  TDataSession* S = NewAdmin();
  S->Connect();
  ASSERT_EQ(Server().AdminSessions().SessionCount(), 1);
  // Blocks that do not decipher to a user and a password.
  const auto BadLogin = [](TRemoteConnection& C) {
    // The payload is a length of 8 followed by these eight bytes, packed by hand because the
    // client's own Login would send a properly enciphered block.
    const std::uint8_t Block[8] = {200, 1, 2, 3, 4, 5, 6, 7};
    C.PackValue<std::uint32_t>(8);
    C.Pack(Block, 8);
  };
  EXPECT_EQ(Raw(*S, REQUEST_LOGIN, BadLogin), VORLEX_REMOTEINVLOGIN);
  EXPECT_EQ(Raw(*S, REQUEST_LOGIN, BadLogin), VORLEX_REMOTEINVLOGIN);
  EXPECT_EQ(Server().AdminSessions().SessionCount(), 1);
  // The third refusal is still answered with the login error before the connection goes. After the
  // second one the session was still there, so the limit is exactly three. Its removal may come
  // after the reply and is therefore polled for.
  EXPECT_EQ(Raw(*S, REQUEST_LOGIN, BadLogin), VORLEX_REMOTEINVLOGIN);
  EXPECT_TRUE(Eventually([&] { return Server().AdminSessions().SessionCount() == 0; }));
}

TEST_F(AdminTest, RequestsWithoutALoginAndCodesWithoutAHandlerAreInvalid) {
  TDataSession* S = NewAdmin();
  S->Connect();
  const auto None = [](TRemoteConnection&) {};
  // The same request is refused before the login and answered with 0 after it, on the same
  // connection. A refusal for want of a login therefore does not cost the client its connection.
  EXPECT_EQ(Raw(*S, REQUEST_GETUSERNAMES, None), VORLEX_REMOTEINVREQUEST);
  S->Login();
  EXPECT_EQ(Raw(*S, REQUEST_GETUSERNAMES, None), 0);
  // The thread-cache sizes are not served; a user's own password only on
  // the main port; the main port's requests not at all.
  EXPECT_EQ(ErrorCodeOf([&] { S->GetRemoteMainThreadCacheSize(); }), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(ErrorCodeOf([&] { S->GetRemoteAdminThreadCacheSize(); }), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(ErrorCodeOf([&] { S->ModifyRemoteUserPassword(AdminUser, "new"); }),
            VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Raw(*S, REQUEST_OPENDATADIR, [](TRemoteConnection& C) { C.PackText("db"); }),
            VORLEX_REMOTEINVREQUEST);
  // A login is valid only once per session: on a session already logged in it counts as a request
  // without a handler, and gives the request error and not the login error.
  EXPECT_EQ(Raw(*S, REQUEST_LOGIN, None), VORLEX_REMOTEINVREQUEST);
  // The old password still logs in, so the refused password change above left the account as it
  // was.
  EXPECT_TRUE(Server().Configuration().LoginUser(AdminUser, AdminPassword));
}

TEST_F(AdminTest, AUserChangesItsOwnPasswordOnTheMainPortOnly) {
  TDataSession* Main = NewClient();
  Main->Connect();
  Main->Login();
  // The name is sent in lower case while the user is Tester. It must still be recognised as the
  // session's own user, because user names are compared without regard to case.
  Main->ModifyRemoteUserPassword("tester", "Renewed");
  EXPECT_TRUE(Server().Configuration().LoginUser("Tester", "Renewed"));
  // Naming someone else is answered as if that user did not exist, although Admin does. The check
  // that follows shows that Admin's password was not touched.
  EXPECT_EQ(ErrorCodeOf([&] { Main->ModifyRemoteUserPassword(AdminUser, "taken over"); }),
            VORLEX_REMOTENOUSER);
  EXPECT_TRUE(Server().Configuration().LoginUser(AdminUser, AdminPassword));
  // The administration requests are not served there.
  std::vector<std::string> Names;
  EXPECT_EQ(ErrorCodeOf([&] { Main->GetRemoteUserNames(Names); }), VORLEX_REMOTEINVREQUEST);
}

TEST_F(AdminTest, ItemsThatOverrunTheirFieldsOrThePayloadAreRefused) {
  TDataSession* S = LoggedInAdmin();
  // The settings are copied before the malformed requests, so that the comparison at the end would
  // notice a change made while reading a request that is refused later on.
  const TConfigServerSettings Before = Server().Configuration().GetServer();
  // A name longer than a short string, a list count beyond the payload, an
  // item missing.
  EXPECT_EQ(
      Raw(*S, REQUEST_DELETEUSER, [](TRemoteConnection& C) { C.PackText(std::string(256, 'x')); }),
      VORLEX_UNCOMPRESS);
  // The items before the list are well formed: a byte, five words of 60 and a folder. The list
  // then announces 1u << 30, or 1073741824, entries and none follow. The count has to be held
  // against what is left of the payload before any setting is taken over.
  EXPECT_EQ(Raw(*S, REQUEST_MODIFYCONFIG,
                [](TRemoteConnection& C) {
                  C.PackValue<std::uint8_t>(0);
                  for (int I = 0; I < 5; ++I) C.PackValue<std::uint16_t>(60);
                  C.PackText("/tmp");
                  C.PackValue<std::uint32_t>(1u << 30);
                }),
            VORLEX_UNCOMPRESS);
  // Only the name is sent and the remaining items are missing. The user list read below has no eve
  // in it, so a user is added only after the whole request has been read.
  EXPECT_EQ(Raw(*S, REQUEST_ADDUSER, [](TRemoteConnection& C) { C.PackText("eve"); }),
            VORLEX_UNCOMPRESS);
  // Nothing changed, and the connection serves on.
  std::vector<std::string> Users;
  S->GetRemoteUserNames(Users);
  EXPECT_EQ(Users, (std::vector<std::string>{"Admin", "Tester"}));
  const TConfigServerSettings After = Server().Configuration().GetServer();
  EXPECT_EQ(After.ConnectTimeout, Before.ConnectTimeout);
  EXPECT_EQ(After.AuthorizedAddresses, Before.AuthorizedAddresses);
}

// --- The configuration -------------------------------------------------------------------

TEST_F(AdminTest, UsersRoundTripWithTheirErrors) {
  TDataSession* S = LoggedInAdmin();
  S->AddRemoteUser("Ann", "pw", "first", true, 7);
  std::string Password, Description;
  bool Administrator = false;
  std::uint16_t Max = 0;
  // Stored as Ann and asked for as ann: the lookup ignores case. The name list further down still
  // shows the spelling used when the user was added.
  S->GetRemoteUser("ann", Password, Description, Administrator, Max);
  EXPECT_EQ(Password, "pw");
  EXPECT_EQ(Description, "first");
  EXPECT_TRUE(Administrator);
  EXPECT_EQ(Max, 7);
  S->ModifyRemoteUser("Ann", "pw2", "second", false, 3);
  S->GetRemoteUser("Ann", Password, Description, Administrator, Max);
  EXPECT_EQ(Password, "pw2");
  EXPECT_FALSE(Administrator);
  EXPECT_EQ(Max, 3);
  std::vector<std::string> Names;
  S->GetRemoteUserNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Admin", "Ann", "Tester"}));
  // Ann is deleted before the error cases, so modify, delete and get there meet a name that was
  // valid a moment ago. They would fail if any trace of the deleted user were left.
  S->DeleteRemoteUser("Ann");

  struct TCase {
    const char* What;
    std::function<void()> Action;
    int Code;
  };
  // The actions capture the session and the result variables by reference and run only in the loop
  // below, so those locals must outlive the table. Adding tester counts as a duplicate of Tester.
  const std::vector<TCase> Cases = {
      {"add empty", [&] { S->AddRemoteUser("", "x", "", false, 1); }, VORLEX_REMOTEINVUSER},
      {"add taken", [&] { S->AddRemoteUser("tester", "x", "", false, 1); }, VORLEX_REMOTEDUPUSER},
      {"modify missing", [&] { S->ModifyRemoteUser("Ann", "x", "", false, 1); },
       VORLEX_REMOTENOUSER},
      {"delete missing", [&] { S->DeleteRemoteUser("Ann"); }, VORLEX_REMOTENOUSER},
      {"get missing", [&] { S->GetRemoteUser("Ann", Password, Description, Administrator, Max); },
       VORLEX_REMOTENOUSER},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ErrorCodeOf(Case.Action), Case.Code) << Case.What;
  S->GetRemoteUserNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Admin", "Tester"}));
}

TEST_F(AdminTest, DatabasesAndTheirUsersRoundTripWithTheirErrors) {
  TDataSession* S = LoggedInAdmin();
  const std::string Folder = Path() + "books";
  S->AddRemoteDatabase("Books", "the books", Folder);
  std::string Description, Where;
  S->GetRemoteDatabase("books", Description, Where);
  EXPECT_EQ(Description, "the books");
  EXPECT_EQ(Where, Folder);
  S->ModifyRemoteDatabase("Books", "all books", Folder);
  S->GetRemoteDatabase("Books", Description, Where);
  EXPECT_EQ(Description, "all books");
  std::vector<std::string> Names;
  S->GetRemoteDatabaseNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Books"}));

  // Rights are granted to a pattern of user names and not to one user. The pattern itself is the
  // key by which it is read, modified and deleted.
  S->AddRemoteDatabaseUser("Books", "T*", 0x3);
  std::uint32_t Rights = 0;
  S->GetRemoteDatabaseUser("Books", "T*", Rights);
  EXPECT_EQ(Rights, 0x3u);
  S->ModifyRemoteDatabaseUser("Books", "T*", 0x7FF);
  S->GetRemoteDatabaseUser("Books", "T*", Rights);
  EXPECT_EQ(Rights, 0x7FFu);
  S->GetRemoteDatabaseUserNames("Books", Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"T*"}));
  // Tester matches T*, so the rights that count for that user are those of the pattern after its
  // change, 0x7FF, and no longer the 0x3 it was added with.
  EXPECT_EQ(Server().Configuration().GetDatabaseRights("Tester", "Books"), 0x7FFu);

  struct TCase {
    const char* What;
    std::function<void()> Action;
    int Code;
  };
  // Some rows fix the order of the checks. The empty pattern is tried on Films, which does not
  // exist, and still gives the pattern error, so the pattern is looked at before the database. The
  // rows books and t* are duplicates of Books and T* because case is ignored.
  const std::vector<TCase> Cases = {
      {"empty name", [&] { S->AddRemoteDatabase("", "", Folder); }, VORLEX_REMOTEINVDB},
      {"memory", [&] { S->AddRemoteDatabase("memory", "", Folder); }, VORLEX_REMOTEINVDB},
      {"remote query", [&] { S->AddRemoteDatabase("REMOTE_QUERY", "", Folder); },
       VORLEX_REMOTEINVDB},
      {"taken", [&] { S->AddRemoteDatabase("books", "", Folder); }, VORLEX_REMOTEDUPDB},
      {"modify missing", [&] { S->ModifyRemoteDatabase("Films", "", Folder); }, VORLEX_REMOTENODB},
      {"get missing", [&] { S->GetRemoteDatabase("Films", Description, Where); },
       VORLEX_REMOTENODB},
      {"users of missing", [&] { S->GetRemoteDatabaseUserNames("Films", Names); },
       VORLEX_REMOTENODB},
      {"empty pattern", [&] { S->AddRemoteDatabaseUser("Films", "", 1); }, VORLEX_REMOTEINVDBUSER},
      {"pattern on missing", [&] { S->AddRemoteDatabaseUser("Films", "A*", 1); },
       VORLEX_REMOTENODB},
      {"pattern taken", [&] { S->AddRemoteDatabaseUser("Books", "t*", 1); },
       VORLEX_REMOTEDUPDBUSER},
      {"modify missing pattern", [&] { S->ModifyRemoteDatabaseUser("Books", "Z*", 1); },
       VORLEX_REMOTENODBUSER},
      {"get missing pattern", [&] { S->GetRemoteDatabaseUser("Books", "Z*", Rights); },
       VORLEX_REMOTENODBUSER},
      {"delete missing pattern", [&] { S->DeleteRemoteDatabaseUser("Books", "Z*"); },
       VORLEX_REMOTENODBUSER},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ErrorCodeOf(Case.Action), Case.Code) << Case.What;

  S->DeleteRemoteDatabaseUser("Books", "T*");
  S->DeleteRemoteDatabase("Books");
  EXPECT_EQ(ErrorCodeOf([&] { S->DeleteRemoteDatabase("Books"); }), VORLEX_REMOTENODB);
  S->GetRemoteDatabaseNames(Names);
  EXPECT_TRUE(Names.empty());
}

// A folder the server is given that is no folder is refused, and the
// error's text names the path and why; nothing changes.
TEST_F(AdminTest, AFolderThatIsNoFolderIsRefusedNamingThePath) {
  TDataSession* S = LoggedInAdmin();
  const std::string File = Path() + "notes";
  WriteText(File, "not a folder");
  // This database has a usable folder and serves the case that tries to move it onto a file. Its
  // folder is read again at the end to show that the refused move left it alone.
  S->AddRemoteDatabase("Books", "", Path() + "books");
  struct TCase {
    const char* What;
    std::function<void()> Action;
    int Code;
    std::string Said;
  };
  const std::string Invalid =
      "VORLEX Engine Error # 11293 The database name or directory is either invalid or blank - ";
  const TCase Cases[] = {
      {"add on a file", [&] { S->AddRemoteDatabase("Films", "", File); }, VORLEX_REMOTEINVDB,
       Invalid + "the database folder " + File + " is a file, not a folder"},
      {"add below a file", [&] { S->AddRemoteDatabase("Films", "", File + "/films"); },
       VORLEX_REMOTEINVDB,
       Invalid + "the database folder " + File + "/films lies below " + File +
           ", which is not a folder"},
      {"move onto a file", [&] { S->ModifyRemoteDatabase("Books", "", File); }, VORLEX_REMOTEINVDB,
       Invalid + "the database folder " + File + " is a file, not a folder"},
      {"a temporary folder below a file",
       [&] {
         // The current settings are fetched first and sent back with only the temporary folder
         // changed, so that folder is the only thing the server can object to.
         TServerConfigValues Values;
         S->GetRemoteConfig(Values);
         Values.TempDirectory = File + "/tmp";
         S->ModifyRemoteConfig(Values);
       },
       VORLEX_REMOTEUNKNOWN,
       "VORLEX Engine Error # 11279 An unknown error ('the temporary folder " + File +
           "/tmp lies below " + File +
           ", which is not a folder') occurred with the connection to the database server at "
           "'127.0.0.1', please check the server log"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // Each action runs twice, once for its code and once for its text. That works only because a
    // refusal leaves nothing behind: had the first run added Films, the second would report a
    // duplicate and not the bad folder.
    EXPECT_EQ(ErrorCodeOf(Case.Action), Case.Code);
    EXPECT_EQ(DatabaseErrorOf(Case.Action), Case.Said);
  }
  std::vector<std::string> Names;
  S->GetRemoteDatabaseNames(Names);
  EXPECT_EQ(Names, std::vector<std::string>{"Books"});
  std::string Description, Where;
  S->GetRemoteDatabase("Books", Description, Where);
  EXPECT_EQ(Where, Path() + "books");
  TServerConfigValues Values;
  S->GetRemoteConfig(Values);
  EXPECT_NE(Values.TempDirectory, File + "/tmp");
}

TEST_F(AdminTest, ProceduresAndTheirUsersRoundTripWithTheirErrors) {
  TDataSession* S = LoggedInAdmin();
  S->AddRemoteProcedure("Tally", "counts");
  std::string Description;
  S->GetRemoteProcedure("tally", Description);
  EXPECT_EQ(Description, "counts");
  S->ModifyRemoteProcedure("Tally", "counts all");
  S->GetRemoteProcedure("Tally", Description);
  EXPECT_EQ(Description, "counts all");
  std::vector<std::string> Names;
  S->GetRemoteProcedureNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Tally"}));
  S->AddRemoteProcedureUser("Tally", "*", 1);
  std::uint32_t Rights = 0;
  S->ModifyRemoteProcedureUser("Tally", "*", 1);
  S->GetRemoteProcedureUser("Tally", "*", Rights);
  EXPECT_EQ(Rights, 1u);
  S->GetRemoteProcedureUserNames("Tally", Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"*"}));

  struct TCase {
    const char* What;
    std::function<void()> Action;
    int Code;
  };
  // Sum is never added, so it stands for the missing procedure. TALLY and the second * are
  // duplicates, the first again because case is ignored. A pattern on a missing procedure reports
  // the procedure, not the pattern.
  const std::vector<TCase> Cases = {
      {"empty name", [&] { S->AddRemoteProcedure("", ""); }, VORLEX_REMOTEINVPROC},
      {"taken", [&] { S->AddRemoteProcedure("TALLY", ""); }, VORLEX_REMOTEDUPPROC},
      {"modify missing", [&] { S->ModifyRemoteProcedure("Sum", ""); }, VORLEX_REMOTENOPROC},
      {"get missing", [&] { S->GetRemoteProcedure("Sum", Description); }, VORLEX_REMOTENOPROC},
      {"delete missing", [&] { S->DeleteRemoteProcedure("Sum"); }, VORLEX_REMOTENOPROC},
      {"users of missing", [&] { S->GetRemoteProcedureUserNames("Sum", Names); },
       VORLEX_REMOTENOPROC},
      {"empty pattern", [&] { S->AddRemoteProcedureUser("Tally", "", 1); },
       VORLEX_REMOTEINVPROCUSER},
      {"pattern on missing", [&] { S->AddRemoteProcedureUser("Sum", "A*", 1); },
       VORLEX_REMOTENOPROC},
      {"pattern taken", [&] { S->AddRemoteProcedureUser("Tally", "*", 1); },
       VORLEX_REMOTEDUPPROCUSER},
      {"modify missing pattern", [&] { S->ModifyRemoteProcedureUser("Tally", "Z*", 1); },
       VORLEX_REMOTENOPROCUSER},
      {"get missing pattern", [&] { S->GetRemoteProcedureUser("Tally", "Z*", Rights); },
       VORLEX_REMOTENOPROCUSER},
      {"delete missing pattern", [&] { S->DeleteRemoteProcedureUser("Tally", "Z*"); },
       VORLEX_REMOTENOPROCUSER},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ErrorCodeOf(Case.Action), Case.Code) << Case.What;
  S->DeleteRemoteProcedureUser("Tally", "*");
  S->DeleteRemoteProcedure("Tally");
  S->GetRemoteProcedureNames(Names);
  EXPECT_TRUE(Names.empty());
}

TEST_F(AdminTest, EventsRoundTripWithTheirErrors) {
  TDataSession* S = LoggedInAdmin();
  // The fields get distinct values, and the flags in Days and Months are set unevenly, so swapped
  // fields or a reversed or shifted flag order would show. The fractions 0.25, 0.75 and 0.5 are
  // exact in binary, which lets the doubles be compared for equality. DayOfMonth is 36, past any
  // calendar day, and must still come back unchanged.
  TServerEventPlan Plan;
  Plan.Description = "nightly";
  Plan.RunType = 4;
  Plan.StartDate = 46000;
  Plan.EndDate = 47000.5;
  Plan.StartTime = 0.25;
  Plan.EndTime = 0.75;
  Plan.Interval = 3;
  Plan.Days = {true, false, true, false, false, false, true};
  Plan.DayOfMonth = 36;
  Plan.DayOfWeek = 6;
  Plan.Months = {true, false, false, true, false, false, false, false, false, false, false, true};
  S->AddRemoteEvent("Backup", Plan);
  TServerEventPlan Got;
  // Starting at -1 makes the later check mean something: the 0 for an event that has not run must
  // have come from the server's reply.
  double LastRun = -1;
  S->GetRemoteEvent("backup", Got, LastRun);
  EXPECT_EQ(Got.Description, Plan.Description);
  EXPECT_EQ(Got.RunType, Plan.RunType);
  EXPECT_EQ(Got.StartDate, Plan.StartDate);
  EXPECT_EQ(Got.EndDate, Plan.EndDate);
  EXPECT_EQ(Got.StartTime, Plan.StartTime);
  EXPECT_EQ(Got.EndTime, Plan.EndTime);
  EXPECT_EQ(Got.Interval, Plan.Interval);
  EXPECT_EQ(Got.Days, Plan.Days);
  EXPECT_EQ(Got.DayOfMonth, Plan.DayOfMonth);
  EXPECT_EQ(Got.DayOfWeek, Plan.DayOfWeek);
  EXPECT_EQ(Got.Months, Plan.Months);
  EXPECT_EQ(LastRun, 0);
  Plan.Interval = 9;
  S->ModifyRemoteEvent("Backup", Plan);
  S->GetRemoteEvent("Backup", Got, LastRun);
  EXPECT_EQ(Got.Interval, 9);
  std::vector<std::string> Names;
  S->GetRemoteEventNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Backup"}));
  EXPECT_EQ(ErrorCodeOf([&] { S->AddRemoteEvent("", Plan); }), VORLEX_REMOTEINVEVENT);
  EXPECT_EQ(ErrorCodeOf([&] { S->AddRemoteEvent("BACKUP", Plan); }), VORLEX_REMOTEDUPEVENT);
  EXPECT_EQ(ErrorCodeOf([&] { S->ModifyRemoteEvent("Sweep", Plan); }), VORLEX_REMOTENOEVENT);
  EXPECT_EQ(ErrorCodeOf([&] { S->GetRemoteEvent("Sweep", Got, LastRun); }), VORLEX_REMOTENOEVENT);
  S->DeleteRemoteEvent("Backup");
  EXPECT_EQ(ErrorCodeOf([&] { S->DeleteRemoteEvent("Backup"); }), VORLEX_REMOTENOEVENT);
}

TEST_F(AdminTest, SettingsKeepATimeOutOfAMinuteAndTheSweepFollowsItsInterval) {
  TDataSession* S = LoggedInAdmin();
  TServerConfigValues Values;
  S->GetRemoteConfig(Values);
  EXPECT_EQ(Values.MaxConnections, 64);
  // Ten seconds is below the least time-out the server keeps, so 60 is read back. The address
  // lists and the temporary folder sent in the same request come back as they were.
  Values.ConnectTimeout = 10;
  // A sweep every second, with no dead sessions allowed to stay, is what removes the lost session
  // below within the time Eventually waits.
  Values.DeadSessionInterval = 1;
  Values.MaxDeadSessions = 0;
  Values.AuthorizedAddresses = {"127.*", "10.*"};
  Values.BlockedAddresses = {"10.1.*"};
  S->ModifyRemoteConfig(Values);
  TServerConfigValues Got;
  S->GetRemoteConfig(Got);
  EXPECT_EQ(Got.ConnectTimeout, 60);
  EXPECT_EQ(Got.AuthorizedAddresses, Values.AuthorizedAddresses);
  EXPECT_EQ(Got.BlockedAddresses, Values.BlockedAddresses);
  EXPECT_EQ(Got.TempDirectory, Values.TempDirectory);

  // Every second a lost main-port session is swept...
  TDataSession* Main = NewClient();
  Main->Connect();
  Main->Login();
  Main->Disconnect();
  EXPECT_TRUE(Eventually([&] { return Server().GetServerSessionCount() == 0; }));
  // ...until the interval is 0.
  Values.DeadSessionInterval = 0;
  S->ModifyRemoteConfig(Values);
  TDataSession* Kept = NewClient();
  Kept->Connect();
  Kept->Login();
  Kept->Disconnect();
  // The server has to notice the lost connection first. Otherwise the count of 1 at the end could
  // come from a session still taken for connected, which says nothing about the sweep.
  EXPECT_TRUE(Eventually([&] { return Server().GetServerConnectedSessionCount() == 0; }));
  // This is longer than two of the former one-second intervals, so a sweep still running would
  // have removed the session by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(Server().GetServerSessionCount(), 1);
}

// --- The server ------------------------------------------------------------------------------

TEST_F(AdminTest, TheServersIdentityClockAndMainListener) {
  TDataSession* S = LoggedInAdmin();
  EXPECT_EQ(S->GetRemoteServerName(), "TestServer");
  EXPECT_EQ(S->GetRemoteServerDescription(), "A server for tests");
  EXPECT_EQ(S->GetRemoteMainAddress(), "127.0.0.1");
  EXPECT_EQ(S->GetRemoteAdminAddress(), "127.0.0.1");
  EXPECT_EQ(S->GetRemoteMainPort(), Server().MainPort());
  EXPECT_EQ(S->GetRemoteAdminPort(), AdminPort());
  EXPECT_EQ(S->GetRemoteMemoryUsage(), 0);
  EXPECT_EQ(S->GetRemoteEngineVersion(), "4.25 Build 5");
  // Within a minute of this process's clocks (a day is 1440 minutes).
  EXPECT_LT(std::fabs(S->GetRemoteDateTime() - OSLocalDateTime()) * 1440, 1);
  EXPECT_LT(std::fabs(S->GetRemoteUTCDateTime() - OSUTCDateTime()) * 1440, 1);

  EXPECT_GE(S->GetRemoteUpTime(), 0);
  // Only the main listener stops. The same administration session goes on to read the up time, -1
  // while stopped, and to start the server again, which it could not do if its own port went down
  // too.
  S->StopRemoteServer();
  EXPECT_EQ(S->GetRemoteUpTime(), -1);
  EXPECT_FALSE(Server().MainActive());
  TDataSession* Main = NewClient();
  EXPECT_NE(ErrorCodeOf([&] { Main->Connect(); }), 0);
  S->StartRemoteServer();
  EXPECT_GE(S->GetRemoteUpTime(), 0);
  // The client was set up before the restart, and the new listener may have been given another
  // port, so the port is read again.
  Main->RemotePort = Server().MainPort();
  EXPECT_EQ(ErrorCodeOf([&] { Main->Connect(); }), 0);
}

TEST_F(AdminTest, ServerSessionsAreListedDisconnectedAndRemoved) {
  TDataSession* S = LoggedInAdmin();
  TDataSession* Main = NewClient();
  Main->Connect();
  Main->Login();
  // The administration session asking the question is not counted: with both clients logged in,
  // the count is 1. These lists cover main-port sessions only.
  EXPECT_EQ(S->GetRemoteSessionCount(), 1);
  EXPECT_EQ(S->GetRemoteConnectedSessionCount(), 1);
  TServerSessionInfo Info;
  // Sessions are numbered from 1. With one session listed, 1 is found while 0 and 2 both answer
  // false.
  ASSERT_TRUE(S->GetRemoteSessionInfo(1, Info));
  EXPECT_EQ(Info.Handle, Main->RemoteSessionID);
  EXPECT_EQ(Info.UserName, "Tester");
  EXPECT_EQ(Info.Address, "127.0.0.1");
  EXPECT_FALSE(Info.Encrypted);
  EXPECT_GT(Info.CreatedOn, 0);
  EXPECT_FALSE(S->GetRemoteSessionInfo(2, Info));
  EXPECT_FALSE(S->GetRemoteSessionInfo(0, Info));

  // One above the only listed handle names no main-port session, so both calls must answer false
  // and leave the listed session as it is.
  EXPECT_FALSE(S->DisconnectRemoteSession(Main->RemoteSessionID + 1));
  EXPECT_FALSE(S->RemoveRemoteSession(Main->RemoteSessionID + 1));
  // A logged-in session loses its connection and stays listed.
  EXPECT_TRUE(S->DisconnectRemoteSession(Main->RemoteSessionID));
  EXPECT_TRUE(Eventually([&] { return S->GetRemoteConnectedSessionCount() == 0; }));
  EXPECT_EQ(S->GetRemoteSessionCount(), 1);
  EXPECT_TRUE(S->RemoveRemoteSession(Main->RemoteSessionID));
  EXPECT_EQ(S->GetRemoteSessionCount(), 0);
}

// Stands in for a host program that keeps the log. The first argument of each hook is the value
// registered with it, 0 here, and goes unused.
struct THostLog {
  static bool Count(std::intptr_t, std::int32_t& Count) {
    Count = 2;
    return true;
  }
  static bool Record(std::intptr_t, std::int32_t Number, TDataLogRecord& Record) {
    // For any number but 2 the hook reports success and leaves the record as it got it, so the
    // client receives an empty record and not an error.
    if (Number != 2) return true;
    Record.Message = "the second";
    Record.Category = 1;
    Record.SessionID = 99;
    return true;
  }
};

TEST_F(AdminTest, TheLogIsAskedFromTheHost) {
  TDataSession* S = LoggedInAdmin();
  // No host hooks: no records, and a record of zeros.
  EXPECT_EQ(S->GetRemoteLogCount(), 0);
  // Comparing the serialised bytes covers every field of the record at once.
  EXPECT_EQ(S->GetRemoteLogRecord(1).ToBytes(), TDataLogRecord{}.ToBytes());
  Engine->Engine().SetServerLogCountCallback(0, THostLog::Count);
  Engine->Engine().SetServerLogRecordCallback(0, THostLog::Record);
  EXPECT_EQ(S->GetRemoteLogCount(), 2);
  const TDataLogRecord Record = S->GetRemoteLogRecord(2);
  EXPECT_EQ(Record.Message, "the second");
  EXPECT_EQ(Record.Category, 1);
  EXPECT_EQ(Record.SessionID, 99u);
  EXPECT_EQ(S->GetRemoteLogRecord(1).ToBytes(), TDataLogRecord{}.ToBytes());
}

// --- Life of an administration session ----------------------------------------------------

TEST_F(AdminTest, ALostConnectionKeepsTheSessionForItsOwnerAndLogoutEndsIt) {
  TDataSession* S = LoggedInAdmin();
  TAdminSessionRegistry& Sessions = Server().AdminSessions();
  EXPECT_EQ(Sessions.SessionCount(), 1);
  S->Disconnect();
  EXPECT_TRUE(Eventually([&] { return Log.Has("Admin connection closed"); }));
  EXPECT_EQ(Sessions.SessionCount(), 1);
  EXPECT_TRUE(Eventually([&] {
    // The count is an optional, so this asks for a known user with no connections, which an empty
    // result would not match. The user's connection is given back although the session itself is
    // kept.
    return Server().Configuration().ConnectionCount(AdminUser) == std::optional<std::uint16_t>(0);
  }));
  // The next request reconnects to the same session.
  EXPECT_EQ(S->GetRemoteServerName(), "TestServer");
  EXPECT_EQ(Log.Count("Admin re-connection accepted"), 1);
  EXPECT_EQ(Sessions.SessionCount(), 1);
  EXPECT_EQ(Server().Configuration().ConnectionCount(AdminUser), 1);
  S->Logout();
  EXPECT_TRUE(Eventually([&] { return Sessions.SessionCount() == 0; }));
  EXPECT_TRUE(Log.Has("Logout"));
  EXPECT_TRUE(Eventually([&] {
    return Server().Configuration().ConnectionCount(AdminUser) == std::optional<std::uint16_t>(0);
  }));
}

TEST_F(AdminTest, AReconnectionThatCannotProveItsLoginIsRefused) {
  TDataSession* S = LoggedInAdmin();
  const std::uint32_t Handle = S->RemoteSessionID;
  S->Disconnect();
  // Another client naming the kept session, without its login.
  TRawClient Raw(AdminPort());
  // The items are the version, the handle of a session that really exists, a byte of 1, a client
  // name and a number. The handle alone must not be enough to take the session over.
  Raw.Send(REQUEST_RECONNECT,
           {TRawClient::Item<std::int64_t>(42500), TRawClient::Item<std::uint32_t>(Handle),
            TRawClient::Item<std::uint8_t>(1), "raw-client", TRawClient::Item<std::uint32_t>(7)});
  std::uint16_t Code = 0;
  std::vector<std::string> Items;
  ASSERT_TRUE(Raw.Receive(Code, Items));
  EXPECT_EQ(Code, VORLEX_REMOTECONNECT);
  EXPECT_TRUE(Raw.Closed());
  // The log speaks of a session not found although the handle is valid, so a failed proof looks
  // the same as an unknown handle.
  EXPECT_EQ(Log.Count("Admin re-connection rejected, session not found"), 1);
  // The refused attempt neither ended the session nor claimed it: its owner reconnects with this
  // request and gets an answer.
  EXPECT_EQ(S->GetRemoteServerName(), "TestServer");
}

}  // namespace
}  // namespace vorlex::testing
