// The statement's life: preparing again, binding parameter blocks, the seams
// of execution that is not built yet, callbacks, and the remote road.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/sql/parameter_block.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Copies the four bytes out with memcpy because ValueData is a character buffer, so no int32
// pointer has to be formed on it. The caller must already know that the token holds a non-NULL
// 32-bit integer.
std::int32_t IntegerOf(const TExpToken* Node) {
  std::int32_t Value = 0;
  std::memcpy(&Value, Node->ValueData, 4);
  return Value;
}

TEST_F(SqlTest, BindingFillsMarkersInOrder) {
  Parse("SELECT * FROM t WHERE a = ? AND b = ? AND c = ? AND d = ?");
  ASSERT_EQ(Statement->GetParameterCount(), 4);
  // The block's BLOB entry carries only a length and this id, not the bytes, so the value has to
  // be registered before the block is bound.
  const std::uint32_t Memo = RegisterParameterValue("memo text");
  TParameterBlock Block;
  Block.AddInteger(42);
  Block.AddString("abc", 10);
  Block.AddBlob(VORLEX_SUBTYPE_MEMO, 9, Memo);
  Block.AddBlob(0, 0, 0);  // an empty BLOB needs no value
  Block.AddInteger(7);     // surplus: no marker takes it
  Statement->SetStatementParameters(Block.Parameters());
  // Withdrawn before anything is checked: the memo expectations below then hold only if binding no
  // longer depends on the registered value.
  UnregisterParameterValue(Memo);
  // These tokens are read again after the second binding, which therefore has to write into the
  // existing markers rather than put new ones in their place.
  const auto& Markers = Statement->GetParameters();
  EXPECT_EQ(Markers[0]->DataType, VORLEX_TYPE_INT32);
  EXPECT_FALSE(Markers[0]->ValueIsNull);
  EXPECT_EQ(IntegerOf(Markers[0]), 42);
  // The size follows the declared length, not the text: 10 characters plus a terminating zero give
  // 11, although "abc" needs only 4.
  EXPECT_EQ(Markers[1]->DataSize, 11);
  EXPECT_STREQ(Markers[1]->ValueData, "abc");
  // A memo ends with a zero byte; an empty BLOB is empty, not NULL.
  EXPECT_EQ(Markers[2]->SubType, VORLEX_SUBTYPE_MEMO);
  EXPECT_EQ(Markers[2]->DataSize, 10);
  // The length 10 makes the expected string include the literal's own terminator: nine characters
  // of text and one zero byte.
  EXPECT_EQ(std::string(Markers[2]->ValueData, 10), std::string("memo text", 10));
  EXPECT_EQ(Markers[3]->DataType, VORLEX_TYPE_BLOB);
  EXPECT_EQ(Markers[3]->DataSize, 0);
  EXPECT_FALSE(Markers[3]->ValueIsNull);

  // Fewer definitions than markers: the rest keep their values.
  TParameterBlock Short;
  // The second argument marks the value as NULL, so the first marker turns from 42 into NULL.
  Short.AddInteger(0, true);
  // The second marker held a string until now; binding changes its type as well as its value.
  Short.AddBlob(VORLEX_SUBTYPE_MEMO, 0, 0);
  Statement->SetStatementParameters(Short.Parameters());
  EXPECT_TRUE(Markers[0]->ValueIsNull);
  EXPECT_EQ(Markers[1]->DataSize, 1);  // an empty memo is its zero byte
  EXPECT_EQ(Markers[1]->ValueData[0], '\0');
  EXPECT_EQ(Markers[2]->DataSize, 10);
}

TEST_F(SqlTest, BindingRefusesValuesOutsideTheBlock) {
  Parse("SELECT * FROM t WHERE a = ?");
  TParameterBlock Block;
  Block.AddInteger(1);
  TStatementParameters Truncated = Block.Parameters();
  // The contents stay as they were and only the stated size shrinks, so the integer's last byte
  // falls outside the buffer and the binding must fail rather than read it.
  Truncated.BufferSize -= 1;
  EXPECT_EQ(ErrorOf([&] { Statement->SetStatementParameters(Truncated); }).Code, VORLEX_SQLEXEC);

  TParameterBlock Blob;
  Blob.AddBlob(0, 5, 0xFFFFFFF0u);  // an id nobody registered
  const TReportedError Unknown =
      ErrorOf([&] { Statement->SetStatementParameters(Blob.Parameters()); });
  EXPECT_EQ(Unknown.Code, VORLEX_SQLEXEC);
  // The message counts parameters from 1, while the marker list is indexed from 0.
  EXPECT_EQ(Unknown.Message, "Invalid BLOB value for parameter 1");

  // Two bytes are registered and three are claimed below. The id itself is valid, so only the
  // length comparison can refuse this one.
  const std::uint32_t Small = RegisterParameterValue("ab");
  TParameterBlock Longer;
  Longer.AddBlob(0, 3, Small);  // claims more bytes than the value has
  EXPECT_EQ(ErrorOf([&] { Statement->SetStatementParameters(Longer.Parameters()); }).Code,
            VORLEX_SQLEXEC);
  UnregisterParameterValue(Small);
}

// Both parses go through the same statement object, so markers, kind and source tables of the
// first text must all be gone after the second.
TEST_F(SqlTest, ASecondPrepareStartsAfresh) {
  Parse("SELECT * FROM t WHERE a = ? AND b = ?");
  const TDataQuery* First = Statement->GetQuery();
  EXPECT_EQ(Statement->GetParameterCount(), 2);
  Parse("DELETE FROM u");
  EXPECT_EQ(Statement->GetParameterCount(), 0);
  EXPECT_TRUE(Statement->GetParameters().empty());
  EXPECT_EQ(Statement->GetStatementKind(), skDelete);
  EXPECT_EQ(Statement->GetQuery()->SourceTables()[0]->GetTableName(), "u");
  static_cast<void>(First);
}

TEST_F(SqlTest, ExecutionThatIsNotBuiltFailsPlainly) {
  // Filled beforehand so that the emptiness check shows the call clearing the plan even when it
  // fails.
  std::string Plan = "stale";
  // Has to run before the Parse below, since this message is given only while nothing is prepared.
  const TReportedError Unprepared = ErrorOf([&] { Statement->ExecuteStatement({}, {}, Plan); });
  EXPECT_EQ(Unprepared.Code, VORLEX_SQLEXEC);
  EXPECT_EQ(Unprepared.Message, "No SQL statement has been prepared");
  EXPECT_TRUE(Plan.empty());

  Parse("DELETE FROM t");
  const TReportedError Delete = ErrorOf([&] { Statement->ExecuteStatement({}, {}, Plan); });
  EXPECT_EQ(Delete.Code, VORLEX_SQLEXEC);
  EXPECT_EQ(Delete.Message, "Execution of the DELETE SQL statement is not supported");
  // Message holds the detail alone, which the exact comparison above shows; What also carries the
  // general prefix.
  EXPECT_NE(Delete.What.find("SQL execution error - "), std::string::npos);
  EXPECT_EQ(ErrorOf([&] { Statement->SaveResultToTable("Main", "copy", false); }).Code,
            VORLEX_SQLEXEC);
  EXPECT_EQ(Statement->GetResultTable(), nullptr);
}

// Its address travels through the statement as the integer user value, so the log that receives a
// line shows which user value the callback was given. It must outlive every call that may relay to
// it.
struct TCallbackLog {
  std::vector<std::string> Lines;
};

bool LogProgress(std::intptr_t User, std::uint16_t Percent) {
  reinterpret_cast<TCallbackLog*>(User)->Lines.push_back("progress " + std::to_string(Percent));
  return true;
}
bool LogLine(std::intptr_t User, const std::string& Text) {
  reinterpret_cast<TCallbackLog*>(User)->Lines.push_back("log " + Text);
  return true;
}
// Writes Abort on every call instead of only raising it: 60 gives true, and anything below 50
// would reset it to false.
bool AbortAt50(std::intptr_t User, std::uint16_t Percent, bool& Abort) {
  reinterpret_cast<TCallbackLog*>(User)->Lines.push_back("abort? " + std::to_string(Percent));
  Abort = Percent >= 50;
  return true;
}

// Progress and abort start with First, and CheckCallbacks moves both to Second. That is why 10
// lands in First, while 20 and 60 land in Second.
TEST_F(SqlTest, CallbacksRelayWithTheirUserValue) {
  TCallbackLog First;
  TCallbackLog Second;
  Statement->SetProgressCallback(reinterpret_cast<std::intptr_t>(&First), &LogProgress);
  Statement->SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&First), &AbortAt50);
  Statement->DoProgress(10);
  // A new thread's user value reaches only the callbacks that are set.
  Statement->CheckCallbacks(reinterpret_cast<std::intptr_t>(&Second));
  // Set after CheckCallbacks, so it keeps the user value given here and "done" goes to First.
  Statement->SetLogCallback(reinterpret_cast<std::intptr_t>(&First), &LogLine);
  Statement->DoProgress(20);
  bool Abort = false;
  Statement->DoAbortProgress(60, Abort);
  Statement->DoLog("done");
  // Starts as true and must still be true afterwards: with no data-lost callback set, the
  // operation is not stopped.
  bool Continue = true;
  bool StopAsking = false;
  Statement->DoDataLost(dlKeyViolation, "key", Continue, StopAsking);  // none set
  EXPECT_TRUE(Abort);
  EXPECT_TRUE(Continue);
  EXPECT_EQ(First.Lines, (std::vector<std::string>{"progress 10", "log done"}));
  EXPECT_EQ(Second.Lines, (std::vector<std::string>{"progress 20", "abort? 60"}));
}

TEST_F(SqlTest, TheVerifierKnowsTheStatementsQueries) {
  // The UNION's second SELECT hangs off the sub-query as a merge query, so the verifier's lookup
  // has to descend two levels to recognise it.
  TDataQuery& Query = Parse("SELECT * FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v)");
  TDataQuery& Sub = *Query.GetSubQueries()[0];
  TDataQuery& Merged = *Sub.GetMergeQueries()[0];
  TVerifierQueryServices& Services = *Statement->GetVerifier()->QueryServices;
  EXPECT_TRUE(Services.IsQuery(&Query));
  EXPECT_TRUE(Services.IsQuery(&Sub));
  EXPECT_TRUE(Services.IsQuery(&Merged));
  EXPECT_FALSE(Services.IsQuery(Statement.get()));
  EXPECT_FALSE(Services.IsQuery(nullptr));
  // LASTAUTOINC and IDENT_CURRENT tables join the query's extra tables.
  auto* Table =
      static_cast<TSourceTable*>(Services.CreateFunctionSourceTable(&Merged, "Sales\\orders.dat"));
  // The query's list owns the new table; Table is only a borrowed pointer to it.
  ASSERT_EQ(Merged.ExtraTables().size(), 1u);
  EXPECT_EQ(Merged.ExtraTables()[0].get(), Table);
  // The name splits at the backslash into database and table, and the extension is dropped:
  // "Sales\orders.dat" gives "Sales" and "orders".
  EXPECT_EQ(Table->GetTableName(), "orders");
  EXPECT_EQ(Table->GetDatabaseName(), "Sales");
  EXPECT_EQ(Table->GetQuery(), &Merged);
}

TEST_F(SqlTest, StatementsAreListedOnTheirDatabase) {
  // The one entry is the fixture's own statement. The constructor adds to the list and the
  // destructor takes the entry out again at the end of the inner block.
  EXPECT_EQ(Database->Statements.size(), 1u);
  {
    TQueryStatement Other(Database.get());
    EXPECT_EQ(Database->Statements.size(), 2u);
  }
  EXPECT_EQ(Database->Statements.size(), 1u);
}

// Records the remote steps it is asked for.
class TRecordingStatementRequests : public TRemoteStatementRequests {
 public:
  // The number comes back as the statement's remote handle. Seeing it in the "prepare 77" and
  // "free 77" lines shows that it was stored before preparing and kept until the end.
  std::uint32_t CreateStatement(TQueryStatement&) override {
    Log.push_back("create");
    return 77;
  }
  void PrepareStatement(TQueryStatement& Statement, const std::string& Text, std::int32_t Line,
                        std::int32_t Column, TRemotePrepareReply& Reply) override {
    Log.push_back("prepare " + std::to_string(Statement.GetRemoteHandle()) + " " + Text + " " +
                  std::to_string(Line) + ":" + std::to_string(Column));
    Reply.Kind = skUpdate;
    // Deliberately unlike the text, which has a single marker: a count of 3 can only have come
    // from this reply, not from local parsing.
    Reply.ParameterCount = 3;
    Reply.TargetTableName = "orders";
  }
  void ExecuteStatement(TQueryStatement&, const TStatementParameters& Parameters,
                        const TExecuteOptions& Options, TRemoteExecuteReply& Reply) override {
    Log.push_back("execute " + std::to_string(Parameters.Count) + " " +
                  std::to_string(Options.GeneratePlan));
    Reply.RowsAffected = 12;
    Reply.ExecutionTime = 0.5;
    Reply.PlanText = "plan\r\n";
  }
  void SaveResultToTable(TQueryStatement&, const std::string& DatabaseName,
                         const std::string& TableName, bool) override {
    Log.push_back("save " + DatabaseName + " " + TableName);
  }
  void FreeStatement(TQueryStatement& Statement) noexcept override {
    Log.push_back("free " + std::to_string(Statement.GetRemoteHandle()));
  }

  std::vector<std::string> Log;
};

// Replaces the local database with one opened under a remote session. The fixture's Statement
// stays null afterwards, so each test creates its own.
class RemoteStatementTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    // The statement goes first because it is listed on its database and takes itself off that list
    // when destroyed.
    Statement.reset();
    Database.reset();
    // Switched while no database is open, so that the directory created next belongs to a session
    // that is already remote.
    Session->SetIsRemote(true);
    Database = std::make_unique<TDataDirectory>(Session.get(), "Sales", "");
  }
};

TEST_F(RemoteStatementTest, WithoutARemoteRoadPrepareCannotConnect) {
  // The installed object is global to the process; a test that left its own behind would make the
  // expected connection failure meaningless.
  ASSERT_EQ(InstalledRemoteStatementRequests(), nullptr);
  TQueryStatement Remote(Database.get());
  EXPECT_EQ(Remote.GetQuery(), nullptr);
  const TReportedError Error = ErrorOf([&] { Remote.PrepareStatement("SELECT * FROM t", 1, 1); });
  EXPECT_EQ(Error.Code, VORLEX_REMOTECONNECT);
}

TEST_F(RemoteStatementTest, EveryStepGoesToTheServer) {
  // Declared outside the inner block because the statement's destructor still calls FreeStatement
  // on it.
  TRecordingStatementRequests Requests;
  TRemoteStatementRequests* Previous = InstallRemoteStatementRequests(&Requests);
  {
    TQueryStatement Remote(Database.get());
    Remote.PrepareStatement("UPDATE orders SET a = ?", 3, 5);
    EXPECT_EQ(Remote.GetStatementKind(), skUpdate);
    EXPECT_EQ(Remote.GetParameterCount(), 3);
    EXPECT_EQ(Remote.GetTargetTableName(), "orders");
    std::string Plan;
    // No cursor comes back for this UPDATE; the plan text and the row count are taken from the
    // reply.
    EXPECT_EQ(Remote.ExecuteStatement({}, {.GeneratePlan = true}, Plan), nullptr);
    EXPECT_EQ(Plan, "plan\r\n");
    EXPECT_EQ(Remote.GetRowsAffected(), 12);
    Remote.SaveResultToTable("Main", "copy", true);
  }
  // Restored only after the statement is gone; otherwise its "free 77" would not reach this log.
  InstallRemoteStatementRequests(Previous);
  EXPECT_EQ(Requests.Log,
            (std::vector<std::string>{"create", "prepare 77 UPDATE orders SET a = ? 3:5",
                                      "execute 0 1", "save Main copy", "free 77"}));
}

}  // namespace
}  // namespace vorlex::testing
