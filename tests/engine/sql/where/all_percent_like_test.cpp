// A LIKE whose pattern is nothing but "%" takes every non-NULL value and no
// NULL (the empty string is stored as NULL), whichever road the condition
// takes: the live result's cursor filter, a canned result's filter or row
// test, a simple aggregate, a DELETE; with or without an index on the
// column; written as a literal or bound to a parameter. NOT LIKE is LIKE's
// plain negation (two-valued NULL logic), so it takes exactly the NULLs.
#include "tests/engine/sql/parameter_block.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kColumns = {{"id", false, 0}, {"k", false, 0}, {"s", true, 8}};

// The rows of both sides; the engine stores '' as NULL, so the peer gets
// NULL where the engine is given ''.
std::vector<TRow> TableRows(bool ForPeer) {
  const TCell Texts[] = {"abc", TCell(), "%", "Abd", "", "_x", "b", TCell()};
  std::vector<TRow> Rows;
  for (int I = 1; I <= 24; ++I) {
    TCell Text = Texts[I % 8];
    if (ForPeer && Text && Text->empty()) Text.reset();
    Rows.push_back({std::to_string(I), std::to_string(I % 4), Text});
  }
  return Rows;
}

// "plain" has no index on s, "keyed" has one.
const char* const kTables[] = {"plain", "keyed"};

class AllPercentLikeTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    MakeTable(*Database, "plain", kColumns, TableRows(false), {{2}});
    MakeTable(*Database, "keyed", kColumns, TableRows(false), {{3}, {2}});
    for (const char* Table : kTables) Peer.MakeTable(Table, kColumns, TableRows(true));
    Peer.Execute("PRAGMA case_sensitive_like = ON");
  }

  // The rows of Sql's result, live or canned, run with Parameters; sorted.
  TTuples Rows(const std::string& Sql, bool Live, const TStatementParameters& Parameters = {}) {
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    EXPECT_EQ(Statement->GetLiveResult(), Live) << Sql;
    return Run(Parameters);
  }

  // The rows of the prepared statement run with Parameters, sorted.
  TTuples Run(const TStatementParameters& Parameters = {}) {
    std::string Plan;
    TTuples Result = ResultCursorRows(*Statement->ExecuteStatement(Parameters, {}, Plan));
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  TSqlitePeer Peer;
};

TEST_F(AllPercentLikeTest, LiveAndCannedResultsTakeNoNullForAllPercentPatterns) {
  struct TCase {
    const char* Condition;
    // SQLite's form of the engine's answer; null when SQLite agrees as
    // written (its NOT LIKE and NOT over a NULL are unknown, not true).
    const char* PeerCondition;
  };
  const TCase Cases[] = {
      {"s LIKE '%'", nullptr},
      {"s LIKE '%%%'", nullptr},
      {"s LIKE '%' ESCAPE '!'", nullptr},
      {"k > 1 AND s LIKE '%%'", nullptr},
      {"k = 0 OR s LIKE '%'", nullptr},
      {"UPPER(s) LIKE '%'", nullptr},
      {"s LIKE '%' AND s LIKE 'a%'", nullptr},
      // Not "every value": an escaped "%" is the character itself.
      {"s LIKE '!%' ESCAPE '!'", nullptr},
      {"s NOT LIKE '%'", "s IS NULL"},
      {"NOT (s LIKE '%%')", "s IS NULL"},
      {"NOT (s NOT LIKE '%')", "s IS NOT NULL"},
      {"k < 2 AND s NOT LIKE '%'", "k < 2 AND s IS NULL"},
  };
  for (const char* Table : kTables) {
    for (const TCase& Case : Cases) {
      const std::string Sql = std::string("SELECT * FROM ") + Table + " WHERE " + Case.Condition;
      SCOPED_TRACE(Sql);
      const TTuples Expected =
          Peer.Query(Case.PeerCondition == nullptr
                         ? Sql
                         : std::string("SELECT * FROM ") + Table + " WHERE " + Case.PeerCondition);
      EXPECT_FALSE(Expected.empty());
      EXPECT_EQ(Rows(Sql, true), Expected);
      EXPECT_EQ(Rows(Sql, false), Expected);
    }
  }
}

TEST_F(AllPercentLikeTest, AParameterBoundToAllPercentTakesNoNull) {
  for (const char* Table : kTables) {
    for (const bool Live : {true, false}) {
      for (const std::string Operator : {"LIKE", "NOT LIKE"}) {
        const std::string Head = std::string("SELECT * FROM ") + Table + " WHERE s " + Operator;
        // Prepared once; each run builds its filter for its own value.
        TQueryStatement Bound(Database.get());
        Bound.SetRequestLive(Live);
        Bound.PrepareStatement(Head + " ?", 1, 1);
        ASSERT_EQ(Bound.GetLiveResult(), Live);
        for (const char* Pattern : {"%", "a%", "%%", "%"}) {
          const std::string Literal = Head + " '" + Pattern + "'";
          SCOPED_TRACE(Literal + (Live ? " live" : " canned"));
          TParameterBlock Block;
          Block.AddString(Pattern, 8);
          std::string Plan;
          TTuples Got = ResultCursorRows(*Bound.ExecuteStatement(Block.Parameters(), {}, Plan));
          std::sort(Got.begin(), Got.end());
          EXPECT_EQ(Got, Rows(Literal, Live));
          if (Operator == "LIKE") {
            EXPECT_EQ(Got, Peer.Query(Literal));
          }
        }
      }
    }
  }
}

TEST_F(AllPercentLikeTest, AggregatesJoinsAndDeletesTakeNoNull) {
  for (const char* Table : kTables) {
    const std::string T = Table;
    for (const std::string& Sql :
         {"SELECT COUNT(*) FROM " + T + " WHERE s LIKE '%'",
          "SELECT COUNT(*), MIN(s) FROM " + T + " WHERE s LIKE '%%' AND k >= 1",
          "SELECT a.id, b.s FROM " + T + " a, " + T + " b WHERE a.k = b.k AND b.s LIKE '%'",
          "SELECT a.id, b.id FROM " + T + " a JOIN " + T + " b ON a.id = b.id AND b.s LIKE '%'"}) {
      SCOPED_TRACE(Sql);
      EXPECT_EQ(Rows(Sql, false), Peer.Query(Sql));
    }
    // A DELETE keeps the rows its condition does not take.
    const std::string Delete = "DELETE FROM " + T + " WHERE s LIKE '%'";
    Statement->SetRequestLive(false);
    Prepare(Delete);
    std::string Plan;
    Statement->ExecuteStatement({}, {}, Plan);
    Peer.Execute(Delete);
    const std::string All = "SELECT * FROM " + T;
    EXPECT_EQ(Rows(All, false), Peer.Query(All));
    EXPECT_EQ(Rows(All, false).size(), 9u);
  }
}

}  // namespace
}  // namespace vorlex::testing
