// Scripts run by the query component: several results, the error event's
// continue, retry and abort with the roll-back of the run's own
// transaction, parse errors placed in the whole script, and the database's
// one-call Execute.

#include <gtest/gtest.h>

#include "engine/foundation/errors/engine_error.h"
#include "platform/data/data_errors.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Runs scripts of several statements and checks what remains after success, failure and abort. The
// fixture gives table a one row and table b two, and the counts in the tests build on these. Error
// handlers choose whether the run continues, retries or aborts; the tables are then read through
// separate queries, so the outcome is seen in the database and not in the query that ran the
// script.
class QueryScriptTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec(
        "CREATE TABLE a (x INTEGER);\n"
        "CREATE TABLE b (y INTEGER);\n"
        "INSERT INTO a VALUES (1);\n"
        "INSERT INTO b VALUES (10);\n"
        "INSERT INTO b VALUES (20)");
  }
  // Counts by reading the table through a query of its own, which leaves the query under test as
  // it is.
  static int CountOf(const std::string& Table) {
    return static_cast<int>(RowsOf("SELECT * FROM " + Table).size());
  }
};

TEST_F(QueryScriptTest, TwoSelectsOpenOnTheLastAndCountBoth) {
  auto Query = MakeQuery("SELECT x FROM a;\nSELECT y FROM b ORDER BY y");
  Query->Open();
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"10", "20"}));
  // The rows of both results are added up, one from a and two from b, though only the second
  // result stays open. The statement text is back at the first statement meanwhile.
  EXPECT_EQ(Query->RowsAffected(), 1 + 2);
  EXPECT_EQ(Query->StatementText(), "SELECT x FROM a\n");
  EXPECT_EQ(Query->ScriptPosition().StatementLine, 1);
}

TEST_F(QueryScriptTest, ErrorEventContinuesRetriesOrAborts) {
  const std::string Script =
      "INSERT INTO a VALUES (2);\n"
      "INSERT INTO missing VALUES (3);\n"
      "INSERT INTO b VALUES (30)";
  {
    SCOPED_TRACE("continue");
    auto Query = MakeQuery(Script);
    int Errors = 0;
    Query->OnQueryError = [&](TObject*, const std::exception&, TAbortAction& Action) {
      ++Errors;
      Action = aaContinue;
    };
    Query->ExecSQL();
    EXPECT_EQ(Errors, 1);
    // The statements on both sides of the failing one took effect: a grows from 1 row to 2 and b
    // from 2 to 3.
    EXPECT_EQ(CountOf("a"), 2);
    EXPECT_EQ(CountOf("b"), 3);
  }
  {
    SCOPED_TRACE("retry after the handler mends the cause");
    auto Query = MakeQuery(Script);
    int Errors = 0;
    Query->OnQueryError = [&](TObject*, const std::exception&, TAbortAction& Action) {
      ++Errors;
      // Made through another query while the script waits in its handler, so the repeated INSERT
      // finds its table. One error in all shows that the retry succeeded.
      Exec("CREATE TABLE missing (z INTEGER)");
      Action = aaRetry;
    };
    Query->ExecSQL();
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(CountOf("missing"), 1);
    // The first block left three rows in b, and this run adds the fourth.
    EXPECT_EQ(CountOf("b"), 4);
    EXPECT_EQ(Query->StatementText(), "INSERT INTO a VALUES (2)\n");
  }
}

TEST_F(QueryScriptTest, AbortRollsBackOnlyTheTransactionTheRunStarted) {
  const std::string Script =
      "START TRANSACTION;\n"
      "INSERT INTO a VALUES (2);\n"
      "INSERT INTO nowhere VALUES (3);\n"
      "INSERT INTO a VALUES (4);\n"
      "COMMIT";
  auto Query = MakeQuery(Script);
  Query->OnQueryError = [](TObject*, const std::exception&, TAbortAction& Action) {
    Action = aaAbort;
  };
  // The abort surfaces as EAbort in place of the engine's error. The insert of 2 is rolled back
  // and that of 4 is not reached, so a keeps its single row.
  EXPECT_THROW(Query->ExecSQL(), EAbort);
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(CountOf("a"), 1);
  EXPECT_EQ(Query->DBFlags(), 0);

  // Without a handler the failure propagates after the same roll-back.
  auto Plain = MakeQuery(Script);
  EXPECT_THROW(Plain->ExecSQL(), EVORLEXEngineError);
  EXPECT_FALSE(Database->GetInTransaction());
  EXPECT_EQ(CountOf("a"), 1);

  // A transaction begun before the run is the caller's to end.
  Database->Open();
  Database->StartTransaction();
  // This script starts no transaction of its own, so aborting it leaves the caller's open. The
  // insert of 5 is still pending and the commit keeps it, giving a its second row.
  auto Inside = MakeQuery("INSERT INTO a VALUES (5);\nINSERT INTO nowhere VALUES (6)");
  Inside->OnQueryError = [](TObject*, const std::exception&, TAbortAction& Action) {
    Action = aaAbort;
  };
  EXPECT_THROW(Inside->ExecSQL(), EAbort);
  EXPECT_TRUE(Database->GetInTransaction());
  Database->Commit();
  EXPECT_EQ(CountOf("a"), 2);
}

TEST_F(QueryScriptTest, ParseErrorOfALaterStatementIsPlacedInTheWholeScript) {
  auto Query = MakeQuery(
      "INSERT INTO a VALUES (7);\n"
      "SELECT * FROM b;\n"
      "  SELECT * FROM b WHERE );\n"
      "SELECT 1");
  try {
    Query->ExecSQL();
    // Reached only if nothing was thrown; without it the test would pass when the parse error is
    // missing.
    FAIL() << "the third statement must fail";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, 11949);
    // Line and column are those of the whole script. The closing bracket stands on its third line,
    // after two spaces and the 22 characters of "SELECT * FROM b WHERE ", hence column 25.
    EXPECT_EQ(E.ErrorLine, 3);
    EXPECT_EQ(E.ErrorColumn, 25);
  }
  // The first statement ran; the query starts again at the first statement.
  EXPECT_EQ(CountOf("a"), 2);
  EXPECT_EQ(Query->StatementText(), "INSERT INTO a VALUES (7)\n");
  EXPECT_EQ(Query->DBFlags(), 0);
}

TEST_F(QueryScriptTest, ExecSQLOfAnUpdateReleasesTheDatabaseAndExecuteCountsRows) {
  auto Query = MakeQuery("UPDATE b SET y = y + 1");
  Query->ExecSQL();
  EXPECT_FALSE(Query->Active());
  EXPECT_FALSE(Query->Prepared());
  EXPECT_EQ(Query->Database(), nullptr);
  EXPECT_EQ(Database->GetOpenCount(), 0);
  EXPECT_EQ(Query->RowsAffected(), 2);

  // The update above turned 10 and 20 into 11 and 21. Only 21 exceeds 15 and becomes 42, which the
  // delete with the bound 12 then removes, leaving 11.
  EXPECT_EQ(Database->Execute("UPDATE b SET y = y * 2 WHERE y > 15"), 1);
  EXPECT_EQ(RowsOf("SELECT y FROM b ORDER BY y"), (std::vector<std::string>{"11", "42"}));
  TVORLEXParams Values;
  Values.CreateParam(ftInteger, "least")->SetAsInteger(12);
  EXPECT_EQ(Database->Execute("DELETE FROM b WHERE y > :least", &Values), 1);
  // A SELECT through a given query leaves it open.
  auto Given = std::make_unique<TVORLEXQuery>(nullptr);
  // The caller owns the query handed in, so the result can still be read after Execute returns.
  Database->Execute("SELECT y FROM b", nullptr, Given.get());
  EXPECT_TRUE(Given->Active());
  EXPECT_EQ(Rows(*Given), (std::vector<std::string>{"11"}));
}

TEST_F(QueryScriptTest, EachStatementFiresItsEventsAndCallbacks) {
  auto Query = MakeQuery(
      "CREATE INDEX ix ON b (y);\n"
      "OPTIMIZE TABLE b;\n"
      "SELECT y FROM b WHERE y > :least ORDER BY y");
  int Before = 0;
  int After = 0;
  int GetParams = 0;
  std::vector<std::uint16_t> Index;
  std::vector<std::uint16_t> Optimize;
  Query->BeforeExecute = [&](TObject*) { ++Before; };
  Query->AfterExecute = [&](TObject*) { ++After; };
  // Just the third statement has a parameter, so this fires once where the two events above fire
  // three times. The value 15 lets 20 through and holds back 10.
  Query->OnGetParams = [&](TObject* Sender) {
    ++GetParams;
    static_cast<TVORLEXQuery*>(Sender)->ParamByName("least")->SetAsInteger(15);
  };
  Query->OnIndexProgress = [&](TObject*, std::uint16_t Percent) { Index.push_back(Percent); };
  Query->OnOptimizeProgress = [&](TObject*, std::uint16_t Percent) { Optimize.push_back(Percent); };
  Query->ExecSQL();
  EXPECT_EQ(Before, 3);
  EXPECT_EQ(After, 3);
  EXPECT_EQ(GetParams, 1);
  EXPECT_FALSE(Index.empty());
  EXPECT_FALSE(Optimize.empty());
  ASSERT_TRUE(Query->Active());
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"20"}));
  EXPECT_EQ(Query->StatementType(), stSelect);

  // The open result is copied to a table of its own.
  int Saved = 0;
  Query->OnSaveProgress = [&](TObject*, std::uint16_t) { ++Saved; };
  // Saved into the folder that "Main" works on, so the new table can be read there by name.
  Query->SaveToTable(Directory.Path(), "kept");
  EXPECT_EQ(RowsOf("SELECT y FROM kept"), (std::vector<std::string>{"20"}));
}

TEST(StatementTypes, EngineKindsMapToThePublishedOrder) {
  EXPECT_EQ(InternalToStatementType(1), stSelect);
  EXPECT_EQ(InternalToStatementType(6), stAlterTable);
  EXPECT_EQ(InternalToStatementType(14), stDropTable);
  EXPECT_EQ(InternalToStatementType(16), stCreateIndex);
  EXPECT_EQ(InternalToStatementType(17), stDropIndex);
  EXPECT_EQ(InternalToStatementType(22), stRestore);
  // 0 and 23 lie on either side of the numbers sampled above and must give stUnknown, not a
  // neighbouring type.
  EXPECT_EQ(InternalToStatementType(23), stUnknown);
  EXPECT_EQ(InternalToStatementType(0), stUnknown);
}

}  // namespace
}  // namespace vorlex::testing
