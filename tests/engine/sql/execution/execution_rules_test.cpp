// The engine's own rules of SELECT execution, where no peer answers the
// same: its dialect beside SQLite's, the cases where a count, an average,
// a deviation, DISTINCT with TOP, the row limit or merged record IDs could
// go wrong, transactions, aborting through the progress callback.
#include <cmath>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/statement/query_driver.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/sql/execution/execution_fixture.h"
#include "tests/engine/sql/parameter_block.h"

namespace vorlex::testing {
namespace {

constexpr std::int32_t AlmostMidnight = 86399000;  // 23:59:59 in milliseconds

class ExecutionRulesTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    // d: b 2 has only NULL a values, its first row with b 1 a NULL.
    const std::vector<TTypedColumn> D = {{"id", VORLEX_TYPE_INT32, 0},
                                         {"a", VORLEX_TYPE_INT32, 0},
                                         {"b", VORLEX_TYPE_INT32, 0},
                                         {"s", VORLEX_TYPE_ZSTRING, 8},
                                         {"h", VORLEX_TYPE_INT16, 0}};
    const std::vector<TRow> Rows = {
        {"1", std::nullopt, "1", "x", "30000"}, {"2", "7", "1", "y", "30000"},
        {"3", "2", "1", std::nullopt, "30000"}, {"4", std::nullopt, "2", "x", std::nullopt},
        {"5", std::nullopt, "2", "z", "-3"},    {"6", "4", "3", "y", "5"},
        {"7", "3", std::nullopt, "x", "1"},
    };
    MakeTypedTable(*Database, "d", D, Rows, {{2}});
    std::vector<TColumnSpec> Specs;
    for (const auto& Column : D) {
      Specs.push_back({Column.Name, Column.DataType == VORLEX_TYPE_ZSTRING, Column.Size});
    }
    Peer.MakeTable("d", Specs, Rows);
  }

  std::string One(const std::string& Sql) {
    const TTuples Rows = Run(Sql);
    if (Rows.size() != 1 || Rows.front().size() != 1) return "<not one value>";
    return Rows.front().front();
  }
};

TEST_F(ExecutionRulesTest, DialectDifferencesBesideThePeer) {
  const struct {
    const char* Sql;
    const char* Engine;
    const char* Peer;
  } Cases[] = {
      // Two-valued NULL logic: NULL = NULL holds, x <> NULL holds for values.
      {"SELECT COUNT(*) FROM d WHERE a = NULL", "3", "0"},
      {"SELECT COUNT(*) FROM d WHERE a <> NULL", "4", "0"},
      {"SELECT COUNT(*) FROM d WHERE a NOT IN (7, NULL)", "3", "0"},
      // AVG of integers divides as integers: (7 + 4) / 2, (7 + 2) / 2.
      {"SELECT AVG(a) FROM d WHERE id IN (2, 6)", "5", "5.5"},
      {"SELECT AVG(a) FROM d WHERE id < 4", "4", "4.5"},
      // Division of integer literals is exact.
      {"SELECT SUM(7 / 2) FROM d WHERE id = 1", "3.5", "3"},
      // Text joined with NULL keeps the text.
      {"SELECT 'k' || s FROM d WHERE id = 3", "k", "NULL"},
      // Integer arithmetic keeps 32 bits and wraps.
      {"SELECT a * 1000000000 FROM d WHERE id = 2", "-1589934592", "7000000000"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    const TReportedError Error = ErrorOf([&] { EXPECT_EQ(One(Case.Sql), Case.Engine); });
    EXPECT_EQ(Error.Code, 0) << Error.What;
    const TTuples Theirs = PeerRows(Case.Sql, true);
    ASSERT_EQ(Theirs.size(), 1u);
    EXPECT_EQ(Theirs.front().front(), Case.Peer);
  }
}

TEST_F(ExecutionRulesTest, CountsAreZeroNeverNullWhenEveryValueIsNull) {
  EXPECT_EQ(Sorted(Run("SELECT b, COUNT(a), SUM(a) FROM d GROUP BY b")),
            (TTuples{{"1", "2", "9"}, {"2", "0", "NULL"}, {"3", "1", "4"}, {"NULL", "1", "3"}}));
  EXPECT_EQ(One("SELECT COUNT(a) FROM d WHERE b = 2"), "0");
  EXPECT_EQ(One("SELECT COUNT(a) FROM d WHERE id > 100"), "0");
  EXPECT_EQ(Run("SELECT COUNT(*), MIN(a) FROM d WHERE id > 100"), (TTuples{{"0", "NULL"}}));
}

TEST_F(ExecutionRulesTest, AveragesOfSmallTypesTotalInSixtyFourBits) {
  std::vector<TRow> Rows;
  for (int I = 0; I < 30; ++I) Rows.push_back({std::to_string(AlmostMidnight), "32000"});
  MakeTypedTable(*Database, "late", {{"tm", VORLEX_TYPE_TIME, 0}, {"h", VORLEX_TYPE_INT16, 0}},
                 Rows);
  // 30 times near midnight pass 2^31 milliseconds together.
  EXPECT_EQ(Run("SELECT AVG(tm), AVG(h), SUM(h) FROM late"),
            (TTuples{{std::to_string(AlmostMidnight), "32000", "960000"}}));
  EXPECT_EQ(Run("SELECT h, AVG(tm) FROM late GROUP BY h"),
            (TTuples{{"32000", std::to_string(AlmostMidnight)}}));
}

TEST_F(ExecutionRulesTest, StdDevMatchesTheTwoPassFormulaAndNeverTurnsNaN) {
  const std::vector<std::vector<double>> Samples = {
      {0.1, 0.1, 0.1},          {1.1, 1.1, 1.1, 1.1}, {1e8 + 0.3, 1e8 + 0.3},
      {2, 4, 4, 4, 5, 5, 7, 9}, {-3.5, 10.25, 0.5},   {42}};
  int Number = 0;
  for (const auto& Values : Samples) {
    const std::string Name = "g" + std::to_string(++Number);
    std::vector<TRow> Table;
    for (double Value : Values) Table.push_back({NumberText(Value)});
    MakeTypedTable(*Database, Name, {{"g", VORLEX_TYPE_FLOAT, 0}}, Table);
    double Mean = 0;
    for (double Value : Values) Mean += Value / static_cast<double>(Values.size());
    double Squares = 0;
    for (double Value : Values) Squares += (Value - Mean) * (Value - Mean);
    const double Expected =
        Values.size() > 1 ? std::sqrt(Squares / static_cast<double>(Values.size() - 1)) : 0;
    const std::string Text = Run("SELECT STDDEV(g) FROM " + Name).front().front();
    SCOPED_TRACE(Name + " " + Text);
    const double Got = std::stod(Text);
    EXPECT_FALSE(std::isnan(Got));
    EXPECT_NEAR(Got, Expected, 1e-6 * std::max(1.0, Expected));
  }
}

TEST_F(ExecutionRulesTest, TheRowLimitCutsOnlyTheStatementsOwnRows) {
  Statement->SetMaxNumOfRows(2);
  // Plain rows stop at the limit; grouped and single rows see every row.
  EXPECT_EQ(Run("SELECT id FROM d").size(), 2u);
  EXPECT_EQ(One("SELECT COUNT(*) FROM d WHERE s = 'x' OR s = 'y'"), "5");
  EXPECT_EQ(Run("SELECT b, COUNT(*) FROM d GROUP BY b ORDER BY b"),
            (TTuples{{"NULL", "1"}, {"1", "3"}}));
  // A merged query is never cut: all of its rows are taken away.
  EXPECT_EQ(Sorted(Run("SELECT id FROM d EXCEPT SELECT id FROM d WHERE id > 2")),
            (TTuples{{"1"}, {"2"}}));
  Statement->SetMaxNumOfRows(-1);
  EXPECT_EQ(Run("SELECT id FROM d").size(), 7u);
}

TEST_F(ExecutionRulesTest, MergedRowsTakeNewRecordIDs) {
  // The first query keeps the source's record IDs; the second's rows would
  // repeat them.
  const TTuples Rows = Run("SELECT id FROM d UNION ALL SELECT id FROM d WHERE id < 4");
  EXPECT_EQ(Rows.size(), 10u);
  EXPECT_EQ(Run("SELECT b FROM d UNION SELECT b FROM d").size(), 4u);
}

TEST_F(ExecutionRulesTest, AllFormsOfIntersectAndExceptCountRows) {
  // a values: 7 2 4 3 and NULL three times; b values: 1 1 1 2 2 3 NULL.
  const struct {
    const char* Sql;
    TTuples Rows;
  } Cases[] = {
      {"SELECT b FROM d EXCEPT ALL SELECT b FROM d WHERE id IN (1, 4, 6)",
       {{"1"}, {"1"}, {"2"}, {"NULL"}}},
      {"SELECT b FROM d EXCEPT SELECT b FROM d WHERE id IN (1, 4)", {{"3"}, {"NULL"}}},
      {"SELECT b FROM d INTERSECT ALL SELECT b FROM d WHERE id IN (1, 2, 4, 7)",
       {{"1"}, {"1"}, {"2"}, {"NULL"}}},
      {"SELECT b FROM d INTERSECT SELECT b FROM d WHERE id IN (1, 2, 4)", {{"1"}, {"2"}}},
      // Each INTERSECT starts from unmarked rows: 1 matched the first step
      // only and goes.
      {"SELECT b FROM d INTERSECT SELECT b FROM d WHERE id IN (1, 4) INTERSECT SELECT b FROM d "
       "WHERE id = 5",
       {{"2"}}},
      {"SELECT a FROM d WHERE a > 2 UNION ALL SELECT h FROM d WHERE id = 6",
       {{"3"}, {"4"}, {"5"}, {"7"}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    EXPECT_EQ(Sorted(Run(Case.Sql)), Case.Rows);
  }
}

TEST_F(ExecutionRulesTest, BlobColumnsCopyTheirWholeValue) {
  const std::string Long(3000, 'q');
  MakeTypedTable(*Database, "notes",
                 {{"id", VORLEX_TYPE_INT32, 0}, {"note", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO}},
                 {{"1", "short"}, {"2", Long}, {"3", std::nullopt}});
  EXPECT_EQ(Run("SELECT id, note FROM notes ORDER BY id"),
            (TTuples{{"1", "short"}, {"2", Long}, {"3", "NULL"}}));
  EXPECT_EQ(Sorted(Run("SELECT note FROM notes WHERE id < 3 UNION ALL SELECT note FROM notes "
                       "WHERE id = 2")),
            (TTuples{{Long}, {Long}, {"short"}}));
}

TEST_F(ExecutionRulesTest, IdentityIsTheSessionsLastAutoIncrementValue) {
  Session->LastAutoIncValue = 42;
  EXPECT_EQ(Run("SELECT @@IDENTITY"), (TTuples{{"42"}}));
  Session->LastAutoIncValue = 43;
  EXPECT_EQ(Rows(), (TTuples{{"43"}}));
}

TEST_F(ExecutionRulesTest, TransactionsAndTheirMessages) {
  const auto Execute = [&](const std::string& Sql) {
    return ErrorOf([&] {
      Prepare(Sql);
      std::string Plan;
      Statement->ExecuteStatement({}, {}, Plan);
    });
  };
  const std::string Name = Database->GetProperDataDirectoryName();
  EXPECT_EQ(Execute("COMMIT").Message, "No transaction in progress for " + Name + " database");
  EXPECT_EQ(Execute("ROLLBACK").Code, VORLEX_SQLEXEC);
  EXPECT_EQ(Execute("START TRANSACTION").Code, 0);
  EXPECT_TRUE(Database->InTransaction);
  const TReportedError Twice = Execute("START TRANSACTION");
  EXPECT_EQ(Twice.Code, VORLEX_SQLEXEC);
  EXPECT_EQ(Twice.Message, "Transaction already in progress for " + Name + " database");
  EXPECT_EQ(Execute("ROLLBACK").Code, 0);
  EXPECT_FALSE(Database->InTransaction);
  EXPECT_EQ(Execute("START TRANSACTION WITH d").Code, 0);
  EXPECT_TRUE(Database->RestrictedTransaction);
  EXPECT_EQ(Execute("COMMIT FLUSH").Code, 0);
  EXPECT_FALSE(Database->InTransaction);
}

struct TAbortAfter {
  int Calls = 0;
  int AbortAt = 1;
  std::vector<int> Percents;
};

bool AbortingProgress(std::intptr_t UserData, std::uint16_t Percent, bool& Abort) {
  auto& State = *reinterpret_cast<TAbortAfter*>(UserData);
  State.Percents.push_back(Percent);
  if (++State.Calls == State.AbortAt) Abort = true;
  return true;
}

TEST_F(ExecutionRulesTest, TheProgressCallbackCanAbortARun) {
  std::vector<TRow> Rows;
  for (int I = 0; I < 200; ++I) Rows.push_back({std::to_string(I % 7)});
  MakeTypedTable(*Database, "many", {{"v", VORLEX_TYPE_INT32, 0}}, Rows);
  for (const char* Sql : {"SELECT v FROM many", "SELECT v FROM many ORDER BY v",
                          "SELECT v, COUNT(*) FROM many GROUP BY v", "SELECT SUM(v) FROM many",
                          "SELECT DISTINCT v FROM many"}) {
    SCOPED_TRACE(Sql);
    const bool SingleRow = std::string(Sql).find("SUM") != std::string::npos;
    TAbortAfter State;
    State.AbortAt = 2;
    Statement->SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&State), AbortingProgress);
    TDataQuery& Query = Prepare(Sql);
    TDataCursor* Result = nullptr;
    EXPECT_FALSE(ExecuteQuery(Query, Result));
    ASSERT_EQ(State.Percents.size(), 2u);
    EXPECT_LT(State.Percents.back(), 100);
    // The rows already written stay, each found through the result's
    // index; a single row is never written.
    TDataCursor& Written = *QueryExecution(Query).GetResultCursor();
    EXPECT_LT(Written.GetRecordCount(), 200);
    EXPECT_EQ(Written.GetRecordCount() > 0, !SingleRow);
    EXPECT_EQ(static_cast<std::int32_t>(CursorRows(Written).size()), Written.GetRecordCount());
  }
  // Without an abort every run reports 100 last.
  TAbortAfter State;
  State.AbortAt = -1;
  Statement->SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&State), AbortingProgress);
  TDataQuery& Query = Prepare("SELECT v FROM many");
  TDataCursor* Result = nullptr;
  EXPECT_TRUE(ExecuteQuery(Query, Result));
  ASSERT_FALSE(State.Percents.empty());
  EXPECT_EQ(State.Percents.back(), 100);
  EXPECT_EQ(Result->GetRecordCount(), 200);
}

// Whether the probed table's read lock was held at each progress report.
struct TLockProbe {
  TDataCursor* Probe = nullptr;
  int Reports = 0;
  int HeldAtReport = 0;
};

bool ProbingProgress(std::intptr_t UserData, std::uint16_t, bool&) {
  auto& State = *reinterpret_cast<TLockProbe*>(UserData);
  ++State.Reports;
  if (State.Probe->GetTable()->ReadLockIsHeld()) ++State.HeldAtReport;
  return true;
}

// An execution holds its source tables' read locks from its set-up through
// its reading: the caller's callback never runs under them, and none is
// left held once the result is handed back, on either road, for a filter
// the index answers and one that scans, executed again with new values.
TEST_F(ExecutionRulesTest, SourceTablesAreHeldOnlyWhileTheRowsAreRead) {
  std::vector<TRow> Rows;
  for (int I = 0; I < 300; ++I) Rows.push_back({std::to_string(I), std::to_string(I % 10)});
  MakeTypedTable(*Database, "held", {{"k", VORLEX_TYPE_INT32, 0}, {"w", VORLEX_TYPE_INT32, 0}},
                 Rows, {{1}});
  TDataCursor Probe(Database.get(), false);
  Probe.SetTableName("held");
  Probe.OpenCursor();
  TLockProbe State;
  State.Probe = &Probe;
  Statement->SetAbortProgressCallback(reinterpret_cast<std::intptr_t>(&State), ProbingProgress);
  struct TCase {
    const char* Sql;
    bool Live;
    int Low;
    std::int32_t Expected;
  };
  const TCase Cases[] = {
      {"SELECT k FROM held WHERE k >= ?", false, 250, 50},
      {"SELECT k FROM held WHERE k >= ?", true, 280, 20},
      {"SELECT k FROM held WHERE w >= ?", false, 8, 60},
      {"SELECT k FROM held WHERE w >= ?", true, 9, 30},
      {"SELECT COUNT(*) FROM held WHERE k >= ?", false, 100, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Sql) + (Case.Live ? " live" : " canned"));
    Statement->SetRequestLive(Case.Live);
    Statement->PrepareStatement(Case.Sql, 1, 1);
    for (const int Low : {Case.Low, 0, Case.Low}) {
      TParameterBlock Block;
      Block.AddInteger(Low);
      std::string Plan;
      TDataCursor* Result = Statement->ExecuteStatement(Block.Parameters(), {}, Plan);
      ASSERT_NE(Result, nullptr);
      if (Low != 0) {
        EXPECT_EQ(Result->GetRecordCount(), Case.Expected);
      }
      EXPECT_FALSE(Probe.GetTable()->ReadLockIsHeld());
    }
  }
  EXPECT_GT(State.Reports, 0);
  EXPECT_EQ(State.HeldAtReport, 0);
}

}  // namespace
}  // namespace vorlex::testing
