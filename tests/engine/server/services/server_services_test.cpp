// What the engine's client side relies on in the database server, each shown
// by the real client against the real server on loopback: the server
// object and its listener, the host's hooks through a client's life, the
// reconnection of a lost session, backup and restore callbacks, server
// procedures, log records, the table description and cursor info of cursor
// replies, result-set descriptions, full-text parameters, callback filters,
// the progress and data-loss questions, and the repositioning of a cursor
// that read ahead. A local session on the same directory gives the truth.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/cursor/wire/filter_wire.h"
#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/engine/server_admin_types.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/wire/statement_wire.h"
#include "engine/storage/parameters/parameter_block.h"
#include "tests/engine/server/mainport/main_port_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// Checks the server's services from the client's side, often by doing the same thing on a remote
// and a local cursor and comparing the results. SetUp installs the remote wires, starts Local
// inside the server's engine and writes twelve rows that the tests count on. Client logs a user in
// and hands back its Work database, and Tasks opens a cursor on a database of either side. Hooks
// are functions without captures; those that need state find it through an integer that holds its
// owner's address.
class ServerServicesTest : public MainPortTest {
 protected:
  void SetUp() override {
    MainPortTest::SetUp();
    // Local stays null when the set-up ends here, which is why TearDown checks it.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteCursorWire();
    InstallRemoteFilterWire();
    InstallRemoteStatementWire();
    Engine->Engine().StartDataSession(Local);
    // A session of a server engine names its databases: the local one is
    // the server's directory.
    Local->SetGetPathCallback(reinterpret_cast<std::intptr_t>(this),
                              [](std::intptr_t Owner, const std::string&, std::string& Path, int) {
                                Path =
                                    reinterpret_cast<ServerServicesTest*>(Owner)->WorkPath() + "/";
                                return true;
                              });
    LocalDatabase = Local->OpenDataDirectory("Local", WorkPath() + "/", false, true, false);
    TDataCursor Writer(LocalDatabase, false);
    Writer.SetTableName("Tasks");
    Writer.OpenCursor();
    // Counts rise with the row number, from 10 for task1 to 120 for task12, and the expected
    // values in the tests below follow from this.
    for (int Count = 1; Count <= 12; ++Count) {
      const std::string Row =
          TaskRecord(Writer.GetRecordSize(), "task" + std::to_string(Count), Count * 10);
      std::vector<std::uint8_t> Buffer(Row.begin(), Row.end());
      Writer.AppendRecord(Buffer.data());
    }
  }
  void TearDown() override {
    if (Local != nullptr) Engine->Engine().CloseDataSession(Local);
    MainPortTest::TearDown();
  }

  // A logged-in client of User with database "Work" open.
  TDataDirectory* Client(const std::string& User = "Tester") {
    TDataSession* Session = NewClient(User);
    Session->SetPing(false);
    Session->Connect();
    Session->Login();
    return Session->OpenDataDirectory("Work", "", false, false, false);
  }
  // The caller owns the cursor, so an expression such as Tasks(Remote)->GetRecordCount() opens one
  // and frees it again at the end of the statement.
  std::unique_ptr<TDataCursor> Tasks(TDataDirectory* Database) {
    auto Cursor = std::make_unique<TDataCursor>(Database, false);
    Cursor->SetTableName("Tasks");
    Cursor->OpenCursor();
    return Cursor;
  }
  // The Count of every record a cursor reads from its current position on.
  static std::vector<std::int32_t> CountsOf(TDataCursor& Cursor) {
    std::vector<std::int32_t> Counts;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      Counts.push_back(CountOf(std::string(Buffer.begin(), Buffer.end())));
    return Counts;
  }

  TDataSession* Local = nullptr;
  TDataDirectory* LocalDatabase = nullptr;
};

TEST_F(ServerServicesTest, AClientReachesTheServerOnlyWhileItsListenerRuns) {
  // With the listener stopped the first client must fail. The second attempt uses a new session,
  // so nothing left over from the failed one can affect it.
  Server().StopMainServer();
  TDataSession* Early = NewClient();
  EXPECT_EQ(ErrorCodeOf([&] { Early->Connect(); }), VORLEX_REMOTECONNECT);
  Server().StartMainServer();
  TDataSession* Later = NewClient();
  Later->Connect();
  Later->Login();
  EXPECT_TRUE(Later->LoggedIn);
  EXPECT_GT(Later->RemoteVersion, 0);
}

// What the host's hooks were told, in order, with the user object each got.
struct THostSeen {
  std::vector<std::string> Events;
  int Object = 7;
  static THostSeen& Of(std::intptr_t Owner) { return *reinterpret_cast<THostSeen*>(Owner); }
  std::string Tag(const void* UserObject) const {
    return UserObject == &Object ? "own" : (UserObject == nullptr ? "none" : "other");
  }
};

TEST_F(ServerServicesTest, TheHostsHooksFollowAClientsLife) {
  THostSeen Seen;
  TDataEngine& E = Engine->Engine();
  const auto Owner = reinterpret_cast<std::intptr_t>(&Seen);
  // The connect hook stores the address of Object in UserObject. The later hooks note the tag of
  // what they are handed, so "own" in each of them shows that the pointer stayed with the session.
  E.SetServerConnectCallback(
      Owner, [](std::intptr_t Self, bool, const std::string& Address, void*& UserObject) {
        THostSeen::Of(Self).Events.push_back("connect " + Address);
        UserObject = &THostSeen::Of(Self).Object;
        return true;
      });
  E.SetServerLoginCallback(
      Owner, [](std::intptr_t Self, const std::string& User, void* UserObject) {
        THostSeen::Of(Self).Events.push_back("login " + User + " " +
                                             THostSeen::Of(Self).Tag(UserObject));
        return true;
      });
  E.SetServerReconnectCallback(
      Owner, [](std::intptr_t Self, bool, const std::string&, void* UserObject) {
        THostSeen::Of(Self).Events.push_back("reconnect " + THostSeen::Of(Self).Tag(UserObject));
        return true;
      });
  E.SetServerLogoutCallback(Owner, [](std::intptr_t Self, void*& UserObject) {
    THostSeen::Of(Self).Events.push_back("logout " + THostSeen::Of(Self).Tag(UserObject));
    return true;
  });
  E.SetServerDisconnectCallback(
      Owner, [](std::intptr_t Self, void* UserObject, const std::string&) {
        THostSeen::Of(Self).Events.push_back("disconnect " + THostSeen::Of(Self).Tag(UserObject));
        return true;
      });
  TDataDirectory* Remote = Client();
  TDataSession& Session = *Remote->GetDataSession();
  // A lost connection: the next request resumes the session.
  Session.Disconnect();
  EXPECT_EQ(Tasks(Remote)->GetRecordCount(), 12);
  Session.CloseDataDirectory(Remote, false);
  Session.Logout();
  for (int Wait = 0; Wait < 250 && Seen.Events.size() < 5; ++Wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // There is one login for two connections: the resumed session is not logged in again, and its
  // user object survives the gap.
  EXPECT_EQ(Seen.Events,
            // The lost connection is noticed before the client comes back.
            (std::vector<std::string>{"connect 127.0.0.1", "login Tester own", "disconnect own",
                                      "reconnect own", "logout own"}));
  // The owner is the address of Seen, a local of this test, so the hooks come off before the test
  // returns.
  E.SetServerConnectCallback(0, nullptr);
  E.SetServerLoginCallback(0, nullptr);
  E.SetServerReconnectCallback(0, nullptr);
  E.SetServerLogoutCallback(0, nullptr);
  E.SetServerDisconnectCallback(0, nullptr);
}

TEST_F(ServerServicesTest, ALostConnectionResumesItsSessionUntilTheServerDropsIt) {
  TDataDirectory* Remote = Client();
  TDataSession& Session = *Remote->GetDataSession();
  const std::uint32_t Identity = Session.RemoteSessionID;
  // Taken while the client is logged in. A resumed session leaves this count as it is, whereas a
  // new session beside the old one would raise it.
  const std::int32_t Sessions = Server().GetServerSessionCount();
  Session.Disconnect();
  EXPECT_EQ(Tasks(Remote)->GetRecordCount(), 12);
  EXPECT_EQ(Session.RemoteSessionID, Identity);
  EXPECT_EQ(Server().GetServerSessionCount(), Sessions);
  // A session the server no longer holds is not found.
  TServerSessionInfo Info;
  // This test logs in one client, so the first session listed is taken to be that client's. Its
  // handle is what RemoveServerSession needs.
  ASSERT_TRUE(Server().GetServerSessionInfo(1, Info));
  // The connection is cut before the session is removed, so the next request has to reconnect and
  // then finds nothing to resume.
  Session.Disconnect();
  ASSERT_TRUE(Server().RemoveServerSession(Info.Handle));
  EXPECT_EQ(ErrorCodeOf([&] { Tasks(Remote); }), VORLEX_REMOTECONNECT);
}

// Stepped progress and log lines a database was told.
struct TDatabaseSeen {
  int Steps = 0;
  int Lines = 0;
  // Setting the callbacks again replaces the earlier ones, which is how a loop can give each turn
  // fresh counters.
  void Watch(TDataDirectory& Database) {
    const auto Owner = reinterpret_cast<std::intptr_t>(this);
    Database.SetSteppedProgressCallback(Owner,
                                        [](std::intptr_t Self, const std::string&, std::uint16_t) {
                                          ++reinterpret_cast<TDatabaseSeen*>(Self)->Steps;
                                          return true;
                                        });
    Database.SetLogCallback(Owner, [](std::intptr_t Self, const std::string&) {
      ++reinterpret_cast<TDatabaseSeen*>(Self)->Lines;
      return true;
    });
  }
};

TEST_F(ServerServicesTest, BackupAndRestoreReportOnlyWhatTheClientAskedFor) {
  TDataDirectory* Remote = Client();
  // The callbacks are attached in both turns, so the flags passed to Backup and Restore are the
  // one difference. With false neither counter may move, with true both must.
  for (const bool Wanted : {false, true}) {
    SCOPED_TRACE(Wanted);
    TDatabaseSeen Seen;
    Seen.Watch(*Remote);
    EXPECT_TRUE(Remote->Backup("tasks.bak", "the tasks", 5, {"Tasks"}, Wanted, Wanted));
    // Reads back the file the backup before it wrote, so the order of the two calls matters. The
    // second turn uses the same file name again.
    EXPECT_TRUE(Remote->Restore("tasks.bak", {"Tasks"}, Wanted, Wanted));
    EXPECT_EQ(Seen.Steps > 0, Wanted);
    EXPECT_EQ(Seen.Lines > 0, Wanted);
  }
  // A restore that lost or doubled rows would change this number.
  EXPECT_EQ(Tasks(Remote)->GetRecordCount(), 12);
}

TEST_F(ServerServicesTest, AServerProcedureRunsInsideTheEngineForItsSession) {
  struct TSeen {
    bool Inside = false;
  } Seen;
  TDataEngine& E = Engine->Engine();
  // Doubles the first parameter and returns it as the single result. InsideEngine is noted before
  // the name is looked at, so the failing call records it too.
  E.SetServerProcedureCallback(
      reinterpret_cast<std::intptr_t>(&Seen),
      [](std::intptr_t Self, TDataSession* Session, const std::string& Name,
         const TParameterBlock& Params, TParameterBlock& Results) {
        reinterpret_cast<TSeen*>(Self)->Inside = Session->InsideEngine;
        // The client must see this same error code, which the last check of the test asks for.
        if (Name == "Fails") RaiseEngineError(VORLEX_SQLEXEC, {.Message = "refused"});
        std::int32_t Value = 0;
        // The value travels as four raw bytes, the size that both sides give in their field
        // definition.
        std::memcpy(&Value, Params.Value(0), 4);
        Value *= 2;
        TFieldDefinition Definition;
        Definition.DataType = VORLEX_TYPE_INT32;
        Definition.PhysicalSize = 4;
        // Add returns the position that SetValue then fills.
        Results.SetValue(Results.Add(Definition), &Value, 4);
        return true;
      });
  for (const char* Name : {"Twice", "Fails"}) {
    E.AddServerProcedure(Name, "");
    // Tester is the name Client logs in with by default, so both procedures are granted to that
    // user.
    E.AddServerProcedureUser(Name, "Tester", 1);
  }
  TDataSession& Session = *Client()->GetDataSession();
  TParameterBlock Params, Results;
  TFieldDefinition Definition;
  Definition.DataType = VORLEX_TYPE_INT32;
  Definition.PhysicalSize = 4;
  const std::int32_t Value = 21;
  Params.SetValue(Params.Add(Definition), &Value, 4);
  Session.CallRemoteProcedure("Twice", Params, Results);
  ASSERT_EQ(Results.Count(), 1);
  std::int32_t Doubled = 0;
  std::memcpy(&Doubled, Results.Value(0), 4);
  // 21 was sent, and the procedure returns 21 * 2.
  EXPECT_EQ(Doubled, 42);
  EXPECT_TRUE(Seen.Inside);
  EXPECT_EQ(ErrorCodeOf([&] { Session.CallRemoteProcedure("Fails", Params, Results); }),
            VORLEX_SQLEXEC);
  E.SetServerProcedureCallback(0, nullptr);
}

TEST_F(ServerServicesTest, ALogRecordReachesTheAdministratorWhole) {
  Server().StartAdminServer();
  TDataEngine& E = Engine->Engine();
  // The engine is told of one record, and the callback below gives the same one whatever number is
  // asked for.
  E.SetServerLogCountCallback(0, [](std::intptr_t, std::int32_t& Count) {
    Count = 1;
    return true;
  });
  E.SetServerLogRecordCallback(0, [](std::intptr_t, std::int32_t, TDataLogRecord& Record) {
    // The fields have values that differ from one another, so one that is lost or exchanged on the
    // way changes the bytes compared below.
    Record = {.DateTime = 46000.5,
              .Category = 2,
              .EventType = 3,
              .Message = "a message",
              .ServerVersion = 42500,
              .ClientVersion = 42400,
              .Address = "10.1.2.3",
              .Encrypted = true,
              .UserName = "Tester",
              .RequestCode = 800,
              .RequestName = "REQUEST_PREPARESTMT",
              .ThreadID = 4321,
              .SessionID = 99};
    return true;
  });
  TDataSession* Admin = NewClient("Admin", "admin secret");
  // The administration listener has a port of its own. Port and encryption are both set before
  // Connect, which is where they take effect.
  Admin->RemotePort = Server().AdminPort();
  Admin->SetIsEncrypted(true);
  Admin->Connect();
  Admin->Login();
  TDataLogRecord Expected;
  // Asks the engine directly, through the same callback, for the record the administrator should
  // receive.
  E.GetServerLogRecord(1, Expected);
  EXPECT_EQ(Admin->GetRemoteLogCount(), 1);
  EXPECT_EQ(Admin->GetRemoteLogRecord(1).ToBytes(), Expected.ToBytes());
  // Compares with a literal, since two records that were both empty would satisfy the comparison
  // of bytes.
  EXPECT_EQ(Admin->GetRemoteLogRecord(1).RequestName, "REQUEST_PREPARESTMT");
  E.SetServerLogCountCallback(0, nullptr);
  E.SetServerLogRecordCallback(0, nullptr);
}

TEST_F(ServerServicesTest, ATablesDescriptionComesWithTheUsersRights) {
  const std::unique_ptr<TDataCursor> Here = Tasks(LocalDatabase);
  // The flag must follow the user, with Reader getting a read-only cursor and Tester a writable
  // one, while field names and record size must match the local cursor for both.
  for (const auto& [User, ReadOnly] :
       std::vector<std::pair<std::string, bool>>{{"Tester", false}, {"Reader", true}}) {
    SCOPED_TRACE(User);
    const std::unique_ptr<TDataCursor> Far = Tasks(Client(User));
    EXPECT_EQ(Far->Flags().ReadOnly, ReadOnly);
    // Ends the test on a mismatch, because the loop below asks both cursors for field numbers up
    // to the local count. Fields are numbered from 1.
    ASSERT_EQ(Far->GetFieldCount(), Here->GetFieldCount());
    for (std::uint16_t N = 1; N <= Here->GetFieldCount(); ++N)
      EXPECT_EQ(Far->GetFieldDefinition(N)->Name, Here->GetFieldDefinition(N)->Name);
    EXPECT_EQ(Far->GetRecordSize(), Here->GetRecordSize());
  }
}

TEST_F(ServerServicesTest, ACursorThatReadAheadIsPutBackWhereItsClientStands) {
  const std::unique_ptr<TDataCursor> Here = Tasks(LocalDatabase);
  const std::unique_ptr<TDataCursor> Far = Tasks(Client());
  // Set before the first read, so that two reads by the client already leave the server's cursor
  // further on than the client.
  Far->RemoteState().RemoteReadAhead = 5;
  for (TDataCursor* Cursor : {Here.get(), Far.get()}) {
    Cursor->SetIndexName("ByCount");
    std::vector<std::uint8_t> Buffer(Cursor->GetRecordSize());
    Cursor->SetToBegin();
    Cursor->GetNextRecord(Buffer.data());
    Cursor->GetNextRecord(Buffer.data());
  }
  // The server cursor stands five records on; the current record is the
  // client's second, and the numbers are the local cursor's.
  std::vector<std::uint8_t> HereRecord(Here->GetRecordSize()), FarRecord(Far->GetRecordSize());
  EXPECT_EQ(Far->GetCurrentRecord(FarRecord.data()), Here->GetCurrentRecord(HereRecord.data()));
  EXPECT_EQ(CountOf(std::string(FarRecord.begin(), FarRecord.end())), 20);
  EXPECT_EQ(Far->GetRecordNumber(), Here->GetRecordNumber());
  EXPECT_EQ(Far->GetRecordCount(), Here->GetRecordCount());
  // Both go on after Count 20 and read the ten rows from 30 to 120. A server cursor left where its
  // reading ahead had ended would skip rows here.
  EXPECT_EQ(CountsOf(*Far), CountsOf(*Here));
  EXPECT_EQ(Far->GetAtEOF(), Here->GetAtEOF());
}

TEST_F(ServerServicesTest, FullTextParametersAreTheTablesOwn) {
  const std::unique_ptr<TDataCursor> Here = Tasks(LocalDatabase);
  const std::unique_ptr<TDataCursor> Far = Tasks(Client());
  Here->GetTextIndexParams();
  Far->GetTextIndexParams();
  EXPECT_EQ(Far->GetTextStopWords().Count(), Here->GetTextStopWords().Count());
  // The two sets are used for both comparisons, so each is filled again before the second.
  TCharSet HereSet, FarSet;
  Here->GetTextSpaceChars(HereSet);
  Far->GetTextSpaceChars(FarSet);
  EXPECT_EQ(FarSet, HereSet);
  Here->GetTextIncludeChars(HereSet);
  Far->GetTextIncludeChars(FarSet);
  EXPECT_EQ(FarSet, HereSet);
}

TEST_F(ServerServicesTest, ACallbackFilterIsAskedRecordByRecord) {
  // Keeps the Counts divisible by 20; of 10 to 120 these are 20, 40, 60, 80, 100 and 120.
  const auto Even = [](std::intptr_t, std::uint16_t Size, const std::uint8_t* Record,
                       std::int32_t) {
    return CountOf(std::string(reinterpret_cast<const char*>(Record), Size)) % 20 == 0;
  };
  std::vector<std::vector<std::int32_t>> Seen;
  // The elements of an initializer list are const, so a unique_ptr could not be moved out of it.
  // The pointers are released into the list, and Owned takes each one back at the start of its
  // turn.
  for (TDataCursor* Cursor : {Tasks(LocalDatabase).release(), Tasks(Client()).release()}) {
    const std::unique_ptr<TDataCursor> Owned(Cursor);
    Cursor->ActivateFilter(Cursor->AddFilter({.Callback = Even}));
    Cursor->SetToBegin();
    Seen.push_back(CountsOf(*Cursor));
  }
  EXPECT_EQ(Seen[1], Seen[0]);
  // Two equal lists could also be both empty or both unfiltered; six rows show that the filter did
  // its work.
  EXPECT_EQ(Seen[0].size(), 6u);
}

TEST_F(ServerServicesTest, AResultsDescriptionAndTheStatementsQuestionsReachTheClient) {
  TDataDirectory* Remote = Client();
  // A live result that maps a calculated field.
  const auto Rows = [](TDataDirectory* Database) {
    TQueryStatement Statement(Database);
    Statement.SetRequestLive(true);
    // Counts below 40 leave three rows, 10, 20 and 30, so Twice is 20, 40 and 60.
    Statement.PrepareStatement("SELECT Name, [Count] * 2 AS Twice FROM Tasks WHERE [Count] < 40", 1,
                               1);
    std::string Plan;
    TDataCursor* Result = Statement.ExecuteStatement({}, {}, Plan);
    std::vector<std::string> Texts;
    std::vector<std::uint8_t> Buffer(Result->GetRecordSize());
    Result->SetToBegin();
    while (Result->GetNextRecord(Buffer.data()) == 0) {
      // Offsets come from the result's own field definitions, so a description that reached the
      // client wrongly would show up as wrong text. The value starts one byte past the field's
      // offset.
      const TFieldDefinition& Twice = *Result->GetFieldDefinition(2);
      std::int32_t Value = 0;
      std::memcpy(&Value, &Buffer[Twice.Offset + 1u], 4);
      Texts.push_back(std::string(reinterpret_cast<const char*>(
                          &Buffer[Result->GetFieldDefinition(1)->Offset + 1u])) +
                      "=" + std::to_string(Value));
    }
    return std::pair(Statement.GetLiveResult(), Texts);
  };
  const auto Expected = Rows(LocalDatabase);
  // Checked for the local result alone, because the comparison after it includes the flag and so
  // covers the remote one.
  EXPECT_TRUE(Expected.first);
  EXPECT_EQ(Rows(Remote), Expected);
  // Progress and a data-loss question, answered "stop".
  struct TSeen {
    std::vector<std::string> Lost;
  } Seen;
  {
    TQueryStatement Alter(Remote);
    const auto Owner = reinterpret_cast<std::intptr_t>(&Seen);
    // Keeps what the question names, here the column, and clears Go to refuse the loss.
    Alter.SetDataLostCallback(
        Owner, [](std::intptr_t Self, std::uint8_t, const std::string& What, bool& Go, bool&) {
          reinterpret_cast<TSeen*>(Self)->Lost.push_back(What);
          Go = false;
          return true;
        });
    Alter.PrepareStatement("ALTER TABLE Tasks DROP Name", 1, 1);
    std::string Plan;
    Alter.ExecuteStatement({}, {.WantProgress = true, .WantDataLost = true}, Plan);
  }
  EXPECT_EQ(Seen.Lost, std::vector<std::string>{"Name"});
  // Three fields are the full table, so the refused statement left Name in place. The local
  // database looks at the server's directory without going through the client.
  EXPECT_EQ(Tasks(LocalDatabase)->GetFieldCount(), 3);
}

}  // namespace
}  // namespace vorlex::testing
