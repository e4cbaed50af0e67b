// Remote SQL statements of a real client against the database server on
// loopback, with the same statement run in a local session of the same
// directory as the truth: result rows, errors, progress questions, the
// transaction state the client's database object keeps, file names the
// server refuses, and what a lost reply costs each statement request.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/wire/statement_wire.h"
#include "engine/storage/parameters/parameter_block.h"
#include "tests/engine/server/dataserver/request_fixture.h"
#include "tests/engine/sql/wire/cutting_relay.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// Every row of a cursor from its first, each as "name=value|..." (integers,
// texts; other values as their bytes in hex; NULL as "-").
std::vector<std::string> RowsOf(TDataCursor& Cursor) {
  std::vector<std::string> Rows;
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) {
    std::ostringstream Row;
    for (std::uint16_t N = 1; N <= Cursor.GetFieldCount(); ++N) {
      const TFieldDefinition& Field = *Cursor.GetFieldDefinition(N);
      // A field starts with a flag byte, 0 for NULL, and its value follows from the second byte
      // on. A 32-bit integer thus lies in bytes 1 to 4.
      const std::uint8_t* At = Buffer.data() + Field.Offset;
      Row << Field.Name << '=';
      if (At[0] == 0) {
        Row << '-';
      } else if (Field.DataType == VORLEX_TYPE_INT32) {
        std::int32_t Value = 0;
        // Copied instead of read through a pointer, since the value starts one byte after the
        // field's offset and need not be aligned.
        std::memcpy(&Value, At + 1, 4);
        Row << Value;
      } else if (Field.DataType == VORLEX_TYPE_ZSTRING) {
        // Reads up to the terminating zero, so the text's length need not be known.
        Row << reinterpret_cast<const char*>(At + 1);
      } else {
        static const char Hex[] = "0123456789abcdef";
        // Runs up to and including PhysicalSize because byte 0 is the flag. Each byte gives two
        // digits, the high half first, so 0x2F becomes "2f".
        for (std::uint16_t Byte = 1; Byte <= Field.PhysicalSize; ++Byte)
          Row << Hex[At[Byte] >> 4] << Hex[At[Byte] & 15];
      }
      Row << '|';
    }
    Rows.push_back(Row.str());
  }
  return Rows;
}

// A block of 32-bit integer parameters.
TParameterBlock IntegerBlock(const std::vector<std::int32_t>& Values) {
  // Each value gets a definition of its own, and the index that Add returns tells SetValue where
  // to put it. No values give an empty block, which the cases without parameters use.
  TParameterBlock Block;
  for (const std::int32_t Value : Values) {
    TFieldDefinition Definition;
    Definition.DataType = VORLEX_TYPE_INT32;
    Definition.PhysicalSize = 4;
    const std::size_t Index = Block.Add(Definition);
    Block.SetValue(Index, &Value, 4);
  }
  return Block;
}

TStatementParameters ParametersOf(const TParameterBlock& Block) {
  // The result only points into Block, so the block must outlive the execution and must not change
  // before it.
  return {.Count = Block.Count(),
          .Definitions = Block.Definitions().data(),
          .Buffer = Block.Values().data(),
          .BufferSize = Block.Values().size()};
}

// Progress questions as a statement asks them, answered "stop" from the
// StopAt-th on (never when 0).
struct TAbortSeen {
  int StopAt = 0;
  std::vector<int> Percents;
  static bool Callback(std::intptr_t Owner, std::uint16_t Percent, bool& Abort) {
    auto& Self = *reinterpret_cast<TAbortSeen*>(Owner);
    // The question is recorded before it is counted, so the current one is included. With StopAt 2
    // the first leaves Abort as it came and the second sets it.
    Self.Percents.push_back(Percent);
    if (Self.StopAt > 0 && static_cast<int>(Self.Percents.size()) >= Self.StopAt) Abort = true;
    return true;
  }
};

class StatementWireTest : public RequestTest {
 protected:
  void SetUp() override {
    RequestTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it is checked
    // here before any SQL is run on a server that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    InstallRemoteCursorWire();
    InstallRemoteStatementWire();
    Sql("CREATE TABLE t (ID INTEGER, Name VARCHAR(20))");
    // Names run against the IDs: ID 1 gets 'n40' and ID 40 gets 'n1'. Rows ordered by Name
    // therefore cannot pass for rows in the order they were inserted.
    for (int I = 1; I <= 40; ++I)
      Sql("INSERT INTO t (ID, Name) VALUES (" + std::to_string(I) + ", 'n" +
          std::to_string(41 - I) + "')");
  }

  // A logged-in client with database "Data" open; At is the port it
  // connects to (the server's when 0).
  TDataDirectory* Client(std::int32_t At = 0) {
    TDataSession* Session = NewClient();
    // The port has to be changed before Connect. A test that counts or cuts requests passes its
    // relay's port here, and the relay passes the traffic on to the server.
    if (At != 0) Session->RemotePort = At;
    Session->SetPing(false);
    Session->Connect();
    Session->Login();
    return Session->OpenDataDirectory("Data", "", false, false, false);
  }

  struct TRun {
    std::vector<std::string> Rows;
    bool Live = false;
    std::string Database;
  };
  // Prepares and executes Text on Database; the result's rows.
  static TRun Run(TDataDirectory* Database, const std::string& Text, bool RequestLive,
                  const TParameterBlock& Params) {
    // The statement lives only as long as this call, so everything needed from its cursor is
    // copied into Result before the return.
    TQueryStatement Statement(Database);
    Statement.SetRequestLive(RequestLive);
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    TRun Result;
    TDataCursor* Cursor = Statement.ExecuteStatement(ParametersOf(Params), {}, Plan);
    // A statement that gives no cursor returns an empty result, with Live false and no database
    // name.
    if (Cursor == nullptr) return Result;
    Result.Live = Statement.GetLiveResult();
    Result.Database = Cursor->GetDirectory()->DataDirectoryName;
    Result.Rows = RowsOf(*Cursor);
    // A second execution reads the result anew.
    Cursor = Statement.ExecuteStatement(ParametersOf(Params), {}, Plan);
    // The marker cannot be mistaken for a row, since RowsOf ends each field with '|'. It replaces
    // the rows when the second execution gives no cursor or reads other rows than the first.
    if (Cursor == nullptr || RowsOf(*Cursor) != Result.Rows) Result.Rows = {"changed"};
    return Result;
  }

  std::int32_t CountOf(const std::string& Table) {
    return Integers("SELECT COUNT(*) FROM " + Table).at(0);
  }
};

TEST_F(StatementWireTest, SelectRowsEqualTheLocalOnes) {
  TDataDirectory* Remote = Client();
  struct TCase {
    std::string Text;
    bool RequestLive;
    std::vector<std::int32_t> Params;
  };
  const std::vector<TCase> Cases = {
      // Canned results, in the client's "Remote_Query".
      {"SELECT * FROM t WHERE ID <= 12 ORDER BY Name", false, {}},
      {"SELECT Name, ID * 3 AS Triple FROM t WHERE ID > ? ORDER BY Name DESC", false, {30}},
      {"SELECT COUNT(*) AS N, MAX(ID) AS M FROM t", false, {}},
      // Live results, on the source table in "Data": all its fields, and a
      // mapping with a field calculated by the client.
      {"SELECT * FROM t WHERE ID > 35", true, {}},
      {"SELECT ID, ID * 2 AS Twice FROM t WHERE ID < ?", true, {6}},
      {"SELECT * FROM t WHERE ID > 99", true, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TParameterBlock Params = IntegerBlock(Case.Params);
    // The local run comes first and outside the try, as it is the truth to compare with. A failure
    // of the remote run is reported and the remaining cases still go on.
    const TRun Here = Run(LocalData, Case.Text, Case.RequestLive, Params);
    TRun Far;
    try {
      Far = Run(Remote, Case.Text, Case.RequestLive, Params);
    } catch (const std::exception& Failure) {
      ADD_FAILURE() << Failure.what();
      continue;
    }
    EXPECT_EQ(Far.Live, Here.Live);
    // The database of the cursor tells the two kinds apart: a live result stands on the table in
    // "Data", a canned one in the client's own "Remote_Query".
    EXPECT_EQ(Far.Database, Far.Live ? "Data" : "Remote_Query");
    EXPECT_EQ(Far.Rows, Here.Rows);
    // The IDs end at 40, so ID > 99 is the one case that must be empty. The others must return
    // rows, or two empty results would count as equal.
    EXPECT_EQ(Far.Rows.empty(), Case.Text.find("99") != std::string::npos);
  }
  // The statements are gone and so are their results' databases.
  EXPECT_EQ(Remote->GetDataSession()->DataDirectories.size(), 1u);
}

TEST_F(StatementWireTest, LiveResultsShareTheTableWithTheClientsCursors) {
  TDataDirectory* Remote = Client();
  const std::string Text = "SELECT ID, Name FROM t WHERE ID BETWEEN 3 AND 6";
  const std::vector<std::string> Expected = Run(LocalData, Text, true, {}).Rows;
  ASSERT_EQ(Expected.size(), 4u);
  // A cursor of the client's own describes the table before the result.
  TDataCursor Plain(Remote, false);
  Plain.SetTableName("t");
  Plain.OpenCursor();
  // The statement inside Run is gone after this line while Plain stays open, so freeing a result
  // must not take away the table that Plain still uses.
  EXPECT_EQ(Run(Remote, Text, true, {}).Rows, Expected);
  // Two results on the table at once, then the cursor alone again.
  TQueryStatement First(Remote), Second(Remote);
  std::string Plan;
  // Both statements are prepared before either is executed, so that their lifetimes overlap on the
  // one table.
  for (TQueryStatement* Each : {&First, &Second}) {
    Each->SetRequestLive(true);
    Each->PrepareStatement(Text, 1, 1);
  }
  TDataCursor* One = First.ExecuteStatement({}, {}, Plan);
  TDataCursor* Two = Second.ExecuteStatement({}, {}, Plan);
  ASSERT_TRUE(One != nullptr && Two != nullptr);
  // First is read only after Second has executed, which shows that the second result did not
  // disturb the first.
  EXPECT_EQ(RowsOf(*One), Expected);
  EXPECT_EQ(RowsOf(*Two), Expected);
  // The results are limited to IDs 3 to 6, yet the plain cursor still counts all 40 records: their
  // condition has not reached it.
  EXPECT_EQ(Plain.GetRecordCount(), 40);
}

TEST_F(StatementWireTest, ErrorsAreTheLocalOnesWithTheirPlace) {
  TDataDirectory* Remote = Client();
  struct TFailure {
    int Code = 0;
    std::int32_t Line = 0, Column = 0;
    std::string Message;
  };
  // Preparation and execution share one try, since an error may come from either. If nothing is
  // thrown, Code stays 0.
  const auto FailureOf = [](TDataDirectory* Database, const std::string& Text) {
    TFailure Failure;
    try {
      TQueryStatement Statement(Database);
      Statement.PrepareStatement(Text, 4, 7);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    } catch (const EVORLEXEngineError& E) {
      Failure = {E.ErrorCode, E.ErrorLine, E.ErrorColumn, E.ErrorMessage};
    }
    return Failure;
  };
  for (const std::string Text : {"SELECT *\nFROM t WHERE ID = = 3", "SELECT Nope FROM t",
                                 "SELEKT 1", "INSERT INTO missing (ID) VALUES (1)"}) {
    SCOPED_TRACE(Text);
    const TFailure Here = FailureOf(LocalData, Text);
    const TFailure Far = FailureOf(Remote, Text);
    // Without this, two runs that both succeed would have equal codes, places and messages and
    // pass.
    ASSERT_NE(Here.Code, 0);
    EXPECT_EQ(Far.Code, Here.Code);
    EXPECT_EQ(Far.Line, Here.Line);
    EXPECT_EQ(Far.Column, Here.Column);
    EXPECT_EQ(Far.Message, Here.Message);
  }
  // A statement whose preparation failed is prepared again.
  EXPECT_EQ(Run(Remote, "SELECT ID FROM t WHERE ID = 7", false, {}).Rows,
            std::vector<std::string>{"ID=7|"});
}

TEST_F(StatementWireTest, AnInsertAsksTheClientWhetherToGoOn) {
  TDataDirectory* Remote = Client();
  // The local and the remote insert get a target each, as both sessions work on the same directory
  // and their row counts are compared.
  Sql("CREATE TABLE Here (ID INTEGER, Name VARCHAR(20))");
  Sql("CREATE TABLE There (ID INTEGER, Name VARCHAR(20))");
  // Going on to the end, and stopping at the second question.
  for (const int StopAt : {0, 2}) {
    SCOPED_TRACE(StopAt);
    const auto Insert = [&](TDataDirectory* Database, const std::string& Table, TAbortSeen& Seen,
                            std::int32_t& Rows) {
      return ErrorCodeOf([&] {
        TQueryStatement Statement(Database);
        Statement.SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&Seen),
                                           TAbortSeen::Callback);
        Statement.PrepareStatement("INSERT INTO " + Table + " SELECT * FROM t", 1, 1);
        std::string Plan;
        Statement.ExecuteStatement({}, {.WantProgress = true}, Plan);
        // Reached only when the execution does not throw. Otherwise Rows keeps the caller's -1,
        // and equal values then mean that both sides failed before this line.
        Rows = Statement.GetRowsAffected();
      });
    };
    TAbortSeen Here, Far;
    Here.StopAt = Far.StopAt = StopAt;
    std::int32_t LocalRows = -1, FarRows = -1;
    const int LocalCode = Insert(LocalData, "Here", Here, LocalRows);
    const int FarCode = Insert(Remote, "There", Far, FarRows);
    EXPECT_EQ(FarCode, LocalCode);
    EXPECT_EQ(FarRows, LocalRows);
    // Two empty lists would be equal too, so the remote side must have been asked at least once.
    EXPECT_FALSE(Far.Percents.empty());
    EXPECT_EQ(Far.Percents, Here.Percents);
    EXPECT_EQ(CountOf("There"), CountOf("Here"));
    // Both targets are emptied, so the next round starts from nothing and the insert without
    // progress below adds exactly the 40 rows of t.
    Sql("DELETE FROM Here");
    Sql("DELETE FROM There");
  }
  // Without the wish for progress the server asks nothing.
  TAbortSeen Quiet;
  std::int32_t Rows = 0;
  {
    TQueryStatement Statement(Remote);
    // The callback is set as before; the only thing left out is the wish in the execute options,
    // so an empty Percents shows that the wish decides.
    Statement.SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&Quiet),
                                       TAbortSeen::Callback);
    Statement.PrepareStatement("INSERT INTO There SELECT * FROM t", 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
    Rows = Statement.GetRowsAffected();
  }
  EXPECT_EQ(Rows, 40);
  EXPECT_TRUE(Quiet.Percents.empty());
}

// What a statement's progress, stepped-progress, log and data-loss
// callbacks were told, in order; data-loss questions get Continue.
struct TEventsSeen {
  bool Continue = false;
  std::vector<std::string> Events;
  static TEventsSeen& Of(std::intptr_t Owner) { return *reinterpret_cast<TEventsSeen*>(Owner); }
  // The statement is given this object's address, so the object must stay where it is for as long
  // as the statement can call back. The lambdas capture nothing and find it again through Of.
  void Watch(TQueryStatement& Statement) {
    const auto Owner = reinterpret_cast<std::intptr_t>(this);
    Statement.SetProgressCallback(Owner, [](std::intptr_t Self, std::uint16_t Percent) {
      Of(Self).Events.push_back("progress " + std::to_string(Percent));
      return true;
    });
    Statement.SetSteppedProgressCallback(
        Owner, [](std::intptr_t Self, const std::string& Step, std::uint16_t Percent) {
          Of(Self).Events.push_back("step " + Step + " " + std::to_string(Percent));
          return true;
        });
    // The text is cut at the first " at ", since the local and the remote run write their logs at
    // different times. A line without it is kept whole.
    Statement.SetLogCallback(Owner, [](std::intptr_t Self, const std::string& Text) {
      // Without the time it was written at.
      Of(Self).Events.push_back("log " + Text.substr(0, Text.find(" at ")));
      return true;
    });
    Statement.SetDataLostCallback(Owner, [](std::intptr_t Self, std::uint8_t Cause,
                                            const std::string& Context, bool& Go, bool&) {
      Of(Self).Events.push_back("lost " + std::to_string(Cause) + " " + Context);
      // Continue is false unless a test sets it, so a question about lost data is answered with a
      // refusal.
      Go = Of(Self).Continue;
      return true;
    });
  }
};

TEST_F(StatementWireTest, TheServersCallbacksReachTheStatementAsLocalOnesDo) {
  TDataDirectory* Remote = Client();
  const auto Watched = [](TDataDirectory* Database, const std::string& Text, TEventsSeen& Seen) {
    // Watch comes before the preparation, so events of both the preparation and the execution are
    // recorded.
    return ErrorCodeOf([&] {
      TQueryStatement Statement(Database);
      Seen.Watch(Statement);
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {.WantProgress = true, .WantDataLost = true, .WantLog = true},
                                 Plan);
    });
  };
  // Each leaves t as it was: the dropped column is refused at the question.
  for (const std::string Text :
       {"ALTER TABLE t DROP Name", "VERIFY TABLE t", "REPAIR TABLE t", "OPTIMIZE TABLE t"}) {
    SCOPED_TRACE(Text);
    TEventsSeen Here, Far;
    // The local and the remote run work on the same table t one after the other, so their events
    // can be equal only if the first run leaves the table unchanged.
    const int HereCode = Watched(LocalData, Text, Here);
    EXPECT_EQ(Watched(Remote, Text, Far), HereCode);
    EXPECT_FALSE(Far.Events.empty());
    EXPECT_EQ(Far.Events, Here.Events);
  }
  // Going on at the question drops the column.
  TEventsSeen Yes;
  Yes.Continue = true;
  EXPECT_EQ(Watched(Remote, "ALTER TABLE t DROP Name", Yes), 0);
  // Read through the local session: the row now has no Name field, so the server really changed
  // the table.
  EXPECT_EQ(Run(LocalData, "SELECT * FROM t WHERE ID = 1", false, {}).Rows,
            std::vector<std::string>{"ID=1|"});
}

TEST_F(StatementWireTest, TheClientsDatabaseKeepsTheServersTransactionState) {
  TDataDirectory* Remote = Client();
  const auto Statement = [&](const std::string& Text) {
    // Each text runs in a statement of its own, so an open transaction has to be remembered by the
    // database object and not by the statement that started it.
    TQueryStatement Each(Remote);
    Each.PrepareStatement(Text, 1, 1);
    std::string Plan;
    Each.ExecuteStatement({}, {}, Plan);
  };
  Statement("START TRANSACTION");
  EXPECT_TRUE(Remote->InTransaction);
  Statement("INSERT INTO t (ID, Name) VALUES (100, 'gone')");
  Statement("ROLLBACK");
  EXPECT_FALSE(Remote->InTransaction);
  EXPECT_EQ(CountOf("t"), 40);

  Statement("START TRANSACTION");
  EXPECT_TRUE(Remote->InTransaction);
  Statement("INSERT INTO t (ID, Name) VALUES (101, 'kept')");
  Statement("COMMIT");
  EXPECT_FALSE(Remote->InTransaction);
  EXPECT_EQ(CountOf("t"), 41);
  // The database's own transaction calls reach the server again.
  Remote->StartTransaction(false);
  // An SQL change between the database's own calls. The rollback brings row 101 back, so the count
  // is 41 again and not 40.
  Statement("DELETE FROM t WHERE ID = 101");
  Remote->RollbackTransaction(false);
  EXPECT_EQ(CountOf("t"), 41);
}

TEST_F(StatementWireTest, ExportAndImportStayInTheDatabasesDirectory) {
  TDataDirectory* Remote = Client();
  // DataPath ends with a separator, so the first parent_path only strips it and the second goes
  // up: "/a/data/" becomes "/a/data", then "/a". That is where "../x.csv" leads.
  const std::filesystem::path Outside = std::filesystem::path(DataPath).parent_path().parent_path();
  const std::string Absolute = (Outside / "absolute.csv").string();
  // Files outside the directory that an import would read.
  for (const std::string& Name : {(Outside / "x.csv").string(), Absolute + ".in"})
    std::ofstream(Name) << "\"999\",\"outside\"\n";
  const auto Contents = [](const std::string& Name) {
    std::ifstream In(Name);
    return std::string(std::istreambuf_iterator<char>(In), {});
  };
  const auto Execute = [&](const std::string& Text) {
    return ErrorCodeOf([&] {
      TQueryStatement Statement(Remote);
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    });
  };
  // One relative export names a file that exists and the other one that does not, so both
  // overwriting and creating are tried. The imports name files that are there to be read, so a
  // missing file cannot be the reason for the error.
  const std::vector<std::string> Refused = {
      "EXPORT TABLE t TO [../x.csv]", "EXPORT TABLE t TO [../fresh.csv]",
      "EXPORT TABLE t TO [" + Absolute + "]", "IMPORT TABLE t FROM [../x.csv]",
      "IMPORT TABLE t FROM [" + Absolute + ".in]"};
  for (const std::string& Text : Refused) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Execute(Text), VORLEX_OSEACCES);
  }
  // The error code alone does not show that nothing happened, so the files and the row count are
  // checked as well.
  EXPECT_EQ(Contents((Outside / "x.csv").string()), "\"999\",\"outside\"\n");
  EXPECT_FALSE(std::filesystem::exists(Outside / "fresh.csv"));
  EXPECT_FALSE(std::filesystem::exists(Absolute));
  EXPECT_EQ(CountOf("t"), 40);
  // A bare name is the database's own file: exported, then imported back.
  EXPECT_EQ(Execute("EXPORT TABLE t TO [inside.csv]"), 0);
  EXPECT_TRUE(std::filesystem::exists(DataPath + "inside.csv"));
  EXPECT_EQ(Execute("IMPORT TABLE t FROM [inside.csv]"), 0);
  // The import adds to the table instead of replacing its rows: 40 that were there and 40 from the
  // file.
  EXPECT_EQ(CountOf("t"), 80);
}

TEST_F(StatementWireTest, ALostReplyIsAskedAgainOnlyForPrepareAndFree) {
  TCuttingRelay Relay(Port());
  TDataDirectory* Remote = Client(Relay.Port());
  {
    // A preparation is made again; so is a freeing.
    auto Statement = std::make_unique<TQueryStatement>(Remote);
    Relay.CutReplyOf(REQUEST_PREPARESTMT);
    Statement->PrepareStatement("SELECT ID FROM t WHERE ID <= 3", 1, 1);
    // A cut is used up by the first matching request, so the reply to the repeated one gets
    // through: one lost and one answered make 2.
    EXPECT_EQ(Relay.Seen(REQUEST_PREPARESTMT), 2);
    std::string Plan;
    TDataCursor* Result = Statement->ExecuteStatement({}, {}, Plan);
    ASSERT_NE(Result, nullptr);
    EXPECT_EQ(RowsOf(*Result), (std::vector<std::string>{"ID=1|", "ID=2|", "ID=3|"}));
    Relay.CutReplyOf(REQUEST_FREESTMT);
    // Destroying the statement sends the request to free it, whose first reply is lost.
    Statement.reset();
    EXPECT_EQ(Relay.Seen(REQUEST_FREESTMT), 2);
  }
  // A creation may have made a server statement: reported, not repeated.
  const int Created = Relay.Seen(REQUEST_CREATESTMT);
  Relay.CutReplyOf(REQUEST_CREATESTMT);
  EXPECT_EQ(ErrorCodeOf([&] { TQueryStatement Lost(Remote); }), VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Relay.Seen(REQUEST_CREATESTMT), Created + 1);

  TQueryStatement Insert(Remote);
  Insert.PrepareStatement("INSERT INTO t (ID, Name) VALUES (77, 'once')", 1, 1);
  const int Executed = Relay.Seen(REQUEST_EXECUTESTMT);
  Relay.CutReplyOf(REQUEST_EXECUTESTMT);
  std::string Plan;
  EXPECT_EQ(ErrorCodeOf([&] { Insert.ExecuteStatement({}, {}, Plan); }), VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Relay.Seen(REQUEST_EXECUTESTMT), Executed + 1);
  // The row is there although the client was told of an error, because the relay drops the reply
  // only after the server has received the request. A repeated request would have made it 2.
  EXPECT_EQ(Integers("SELECT COUNT(*) FROM t WHERE ID = 77"), std::vector<std::int32_t>{1});

  TQueryStatement Select(Remote);
  Select.PrepareStatement("SELECT * FROM t", 1, 1);
  Select.ExecuteStatement({}, {}, Plan);
  Relay.CutReplyOf(REQUEST_SAVERESULT);
  EXPECT_EQ(ErrorCodeOf([&] { Select.SaveResultToTable("Data", "Saved", false); }),
            VORLEX_REMOTECOMMLOST);
  EXPECT_EQ(Relay.Seen(REQUEST_SAVERESULT), 1);
  // The table was saved in spite of the lost reply. It holds the 40 first rows and the one with ID
  // 77.
  EXPECT_EQ(CountOf("Saved"), 41);
}

}  // namespace
}  // namespace vorlex::testing
