// INSERT, UPDATE and DELETE against SQLite on the same seeded tables: each
// statement in its own dialect, then both engines hold the same rows in
// every table and report the same number of rows changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

// One statement in both dialects. The second text is needed where the syntax differs: this engine
// repeats the target table in the FROM of a joined UPDATE and takes joins in DELETE, which SQLite
// writes as UPDATE ... FROM the other table and as a sub-select.
struct TPeerCase {
  const char* Name;
  const char* Ours;
  const char* Theirs;  // null: the same text
};

// t has an index on a; u holds a duplicate key (3) and a NULL key.
void SeedTables(TSqlitePeer& Peer, TDataDirectory& Database) {
  const std::vector<TColumnSpec> T = {{"a"}, {"b", true, 10}, {"c"}};
  // An empty value stands for NULL. The NULLs in b and c make conditions such as c > 40 and
  // expressions such as c * 2 meet unknown values, and 'p' and 'r' occur twice so that a join on b
  // reaches several rows.
  const std::vector<TRow> TRows = {{"1", "p", "10"}, {"2", "q", {}},  {"3", "r", "30"},
                                   {"4", "p", "40"}, {"5", {}, "50"}, {"6", "s", {}},
                                   {"7", "t", "70"}, {"8", "r", "80"}};
  const std::vector<TColumnSpec> U = {{"a"}, {"d", true, 10}};
  // The two rows with key 3 are identical on purpose: a joined UPDATE reaches row 3 of t twice,
  // yet the value it takes is the same whichever match supplies it. UpdateFromInnerJoin must turn
  // c from 30 into 31, not 32.
  const std::vector<TRow> URows = {{"1", "p"}, {"3", "q"}, {"3", "q"}, {"7", "r"}, {{}, "s"}};
  // The last argument puts the index on column 1, counted from one. u gets none, so joins on a
  // meet one indexed and one unindexed side.
  MakeTable(Database, "t", T, TRows, {{1}});
  Peer.MakeTable("t", T, TRows);
  MakeTable(Database, "u", U, URows);
  Peer.MakeTable("u", U, URows);
}

class PeerChangeTest : public ChangeTest, public ::testing::WithParamInterface<TPeerCase> {};

TEST_P(PeerChangeTest, TablesAndRowCountsMatchThePeer) {
  const TPeerCase& Case = GetParam();
  SeedTables(Peer, *Shared);
  const std::int32_t Ours = Run(Case.Ours);
  const std::int32_t Theirs = RunPeer(Case.Theirs != nullptr ? Case.Theirs : Case.Ours);
  // A differing count does not end the test, so the tables are still compared and show which rows
  // went wrong.
  EXPECT_EQ(Ours, Theirs);
  // Both tables are read back even though a statement changes one of them: damage to the table it
  // merely reads shows as well.
  for (const char* Table : {"t", "u"}) {
    EXPECT_EQ(Rows(Table), Peer.Query(std::string("SELECT * FROM ") + Table)) << Table;
  }
}

// Several cases depend on the seeded rows. UpdateIndexedKey moves keys 2 to 8 up by one inside the
// range it reads, so 7 rows must change, each once. InsertSelectJoined adds 4 rows because key 3
// matches twice, while DeleteInnerJoin counts that row once and reports 3. In UpdateInSubSelect, a
// > 0 keeps the NULL key out of the list; with it NOT IN would never be true, and the 5 rows 2, 4,
// 5, 6 and 8 would stay unchanged.
const TPeerCase kPeerCases[] = {
    {"InsertAllColumns", "INSERT INTO t VALUES (100, 'x', NULL)", nullptr},
    {"InsertNamedColumns", "INSERT INTO t (c, a) VALUES (5 * 3, 9)", nullptr},
    {"InsertSelectFromOtherTable", "INSERT INTO t (a, b) SELECT a, d FROM u WHERE a > 1", nullptr},
    {"InsertSelectParenthesised", "INSERT INTO u (SELECT a, b FROM t WHERE c IS NULL)",
     "INSERT INTO u SELECT a, b FROM t WHERE c IS NULL"},
    {"InsertSelectFromItself", "INSERT INTO t SELECT a + 10, b, c FROM t WHERE a < 4", nullptr},
    {"InsertSelectJoined", "INSERT INTO u (a, d) SELECT t.c, t.b FROM t INNER JOIN u ON t.a = u.a",
     nullptr},
    {"UpdateWhere", "UPDATE t SET c = c * 2, b = 'z' WHERE a < 4", nullptr},
    {"UpdateEveryRow", "UPDATE t SET c = a + 1", nullptr},
    {"UpdateToNull", "UPDATE t SET b = NULL WHERE c > 40", nullptr},
    {"UpdateIndexedKey", "UPDATE t SET a = a + 1 WHERE a >= 2", nullptr},
    {"UpdateNoRow", "UPDATE t SET c = 0 WHERE a > 100", nullptr},
    {"UpdateFromList", "UPDATE t SET c = u.a FROM t, u WHERE t.b = u.d",
     "UPDATE t SET c = u.a FROM u WHERE t.b = u.d"},
    {"UpdateFromInnerJoin", "UPDATE t SET c = c + 1 FROM t INNER JOIN u ON t.a = u.a",
     "UPDATE t SET c = c + 1 FROM u WHERE t.a = u.a"},
    {"UpdateFromAliasedJoin",
     "UPDATE t x SET b = y.d FROM t x INNER JOIN u y ON x.a = y.a WHERE y.d <> 'p'",
     "UPDATE t AS x SET b = y.d FROM u AS y WHERE x.a = y.a AND y.d <> 'p'"},
    {"DeleteWhere", "DELETE FROM t WHERE b = 'p' OR c IS NULL", nullptr},
    {"DeleteEveryRow", "DELETE FROM t", nullptr},
    {"DeleteIndexedRange", "DELETE FROM t WHERE a BETWEEN 3 AND 6", nullptr},
    {"DeleteJoined", "DELETE FROM t, u WHERE t.a = u.a AND u.d = 'q'",
     "DELETE FROM t WHERE a IN (SELECT a FROM u WHERE d = 'q')"},
    {"DeleteInnerJoin", "DELETE FROM t INNER JOIN u ON t.a = u.a",
     "DELETE FROM t WHERE a IN (SELECT a FROM u)"},
    {"DeleteUnmatchedOuterJoin", "DELETE FROM t LEFT OUTER JOIN u ON t.a = u.a WHERE u.a IS NULL",
     "DELETE FROM t WHERE NOT EXISTS (SELECT 1 FROM u WHERE u.a = t.a)"},
    {"DeleteInSubSelect", "DELETE FROM t WHERE a IN (SELECT a FROM u WHERE d = 'q')", nullptr},
    {"UpdateInSubSelect", "UPDATE t SET c = 0 WHERE a NOT IN (SELECT a FROM u WHERE a > 0)",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Statements, PeerChangeTest, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<TPeerCase>& Info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and made of letters and digits.
                           return std::string(Info.param.Name);
                         });

TEST_F(ChangeTest, InsertPreparedOnceRunsWithEachParameterSet) {
  Seed("t", {{"a"}, {"b", true, 10}, {"c"}}, {});
  // The third parameter sits inside an expression, which has to be evaluated anew for each
  // execution: 10, 20 and 30 are stored as 11, 21 and 31.
  Prepare("INSERT INTO t (a, b, c) VALUES (?, ?, ? + 1)");
  const struct {
    std::int32_t A;
    const char* B;
    std::int32_t C;
  } Sets[] = {{1, "one", 10}, {2, "two", 20}, {3, "three", 30}};
  for (const auto& Set : Sets) {
    // Values are added in the order of the question marks, into a new block for each execution.
    TParameterBlock Block;
    Block.AddInteger(Set.A);
    Block.AddString(Set.B, 10);
    Block.AddInteger(Set.C);
    // The count is that of this execution, not a running total.
    EXPECT_EQ(Execute(Block.Parameters()), 1);
    RunPeer("INSERT INTO t (a, b, c) VALUES (" + std::to_string(Set.A) + ", '" + Set.B + "', " +
            std::to_string(Set.C) + " + 1)");
  }
  // A NULL parameter stores NULL.
  Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
  TParameterBlock Nulls;
  Nulls.AddInteger(4);
  // A null is still bound with a type and a size. Column c is not named in the INSERT, so it
  // becomes NULL too.
  Nulls.AddNull(VORLEX_TYPE_ZSTRING, 11);
  EXPECT_EQ(Execute(Nulls.Parameters()), 1);
  RunPeer("INSERT INTO t (a, b) VALUES (4, NULL)");
  EXPECT_EQ(Rows("t"), Peer.Query("SELECT * FROM t"));
}

TEST_F(ChangeTest, UpdateWithParametersMatchesThePeer) {
  Seed("t", {{"a"}, {"b", true, 10}}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  Prepare("UPDATE t SET b = ? WHERE a >= ?");
  TParameterBlock Block;
  // The SET parameter comes first in the text, so it is bound before the one in WHERE.
  Block.AddString("new", 10);
  Block.AddInteger(2);
  EXPECT_EQ(Execute(Block.Parameters()), 2);
  EXPECT_EQ(RunPeer("UPDATE t SET b = 'new' WHERE a >= 2"), 2);
  EXPECT_EQ(Rows("t"), Peer.Query("SELECT * FROM t"));
}

// Each execution starts from no filters: the one an indexed WHERE set in
// the last execution, with other parameters, must not narrow the next one,
// and INSERTs between them must be seen.
TEST_F(ChangeTest, RepeatedExecutionsForgetTheLastExecutionsFilter) {
  // The index on a is what lets the WHERE of the later steps work through a filter.
  Seed("t", {{"a"}, {"b", true, 10}}, {{"1", "x"}, {"2", "y"}, {"3", "z"}, {"4", "w"}}, {{1}});
  // The counts expose a filter left behind: if a = 1 still held in the second step, it would find
  // 0 rows instead of 1. The first DELETE removes 4 and the inserted 9, the second removes 2 and
  // 3, and row 1 remains.
  const struct {
    const char* Prepared;
    std::int32_t Value;
    const char* Peer;
    std::int32_t Rows;
  } Steps[] = {
      {"UPDATE t SET b = 'one' WHERE a = ?", 1, "UPDATE t SET b = 'one' WHERE a = 1", 1},
      {"UPDATE t SET b = 'one' WHERE a = ?", 3, "UPDATE t SET b = 'one' WHERE a = 3", 1},
      {"INSERT INTO t (a, b) VALUES (?, 'new')", 9, "INSERT INTO t (a, b) VALUES (9, 'new')", 1},
      {"DELETE FROM t WHERE a >= ?", 4, "DELETE FROM t WHERE a >= 4", 2},
      {"DELETE FROM t WHERE a >= ?", 2, "DELETE FROM t WHERE a >= 2", 2},
  };
  std::string Last;
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Peer);
    // Steps with the same text share one prepared statement; preparing before each step would hide
    // state carried from one execution to the next.
    if (Last != Step.Prepared) Prepare(Step.Prepared);
    Last = Step.Prepared;
    TParameterBlock Block;
    Block.AddInteger(Step.Value);
    EXPECT_EQ(Execute(Block.Parameters()), Step.Rows);
    EXPECT_EQ(RunPeer(Step.Peer), Step.Rows);
    // Comparing after every step pins a difference to the execution that caused it.
    EXPECT_EQ(Rows("t"), Peer.Query("SELECT * FROM t"));
  }
}

}  // namespace
}  // namespace vorlex::testing
