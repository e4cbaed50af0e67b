// Where the engine's SQL and SQLite's part ways, side by side on one small
// fixture: each row holds the statement, the engine's documented answer and
// SQLite's, and both are checked, so the table stays a true record of the
// difference. Rows compare as sorted multisets.
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

class DialectTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    const std::vector<TColumnSpec> D = {
        {"id", false, 0}, {"x", false, 0}, {"y", false, 0}, {"s", true, 4}};
    const std::vector<TRow> DRows = {
        {"1", {}, {}, "p"}, {"2", "1", {}, "q"}, {"3", "1", "1", {}}, {"4", "2", "3", "r"}};
    const std::vector<TColumnSpec> E = {{"id", false, 0}, {"x", false, 0}};
    const std::vector<TRow> ERows = {{"1", "7"}, {"2", "8"}};
    MakeTable(*Database, "d", D, DRows);
    MakeTable(*Database, "e", E, ERows);
    Peer.MakeTable("d", D, DRows);
    Peer.MakeTable("e", E, ERows);
  }

  TTuples EngineRows(const std::string& Sql) {
    Prepare(Sql);
    std::string Plan;
    TTuples Rows = ResultCursorRows(*Statement->ExecuteStatement({}, {}, Plan));
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  TSqlitePeer Peer;
};

struct TDifference {
  const char* Name;
  const char* Sql;
  TTuples Engine;         // the engine's answer: two-valued NULL logic and its own rules
  TTuples Peer;           // SQLite's answer
  const char* PeerError;  // SQLite refuses the statement with this message
};

TEST_F(DialectTest, DifferencesFromSQLite) {
  const TDifference Differences[] = {
      {"NULL = NULL is true", "SELECT id FROM d WHERE x = y", {{"1"}, {"3"}}, {{"3"}}, ""},
      {"x <> NULL is true", "SELECT id FROM d WHERE x <> y", {{"2"}, {"4"}}, {{"4"}}, ""},
      {"NOT IN is the plain negation of IN",
       "SELECT id FROM d WHERE y NOT IN (1, 2)",
       {{"1"}, {"2"}, {"4"}},
       {{"4"}},
       ""},
      {"NOT LIKE is the plain negation of LIKE",
       "SELECT id FROM d WHERE s NOT LIKE '%'",
       {{"3"}},
       {},
       ""},
      {"NOT IN (SELECT ...) of a NULL is true",
       "SELECT id FROM d WHERE y NOT IN (SELECT x FROM e)",
       {{"1"}, {"2"}, {"3"}, {"4"}},
       {{"3"}, {"4"}},
       ""},
      {"NULL join keys match",
       "SELECT a.id, b.id FROM d a JOIN d b ON a.y = b.x",
       {{"1", "1"}, {"2", "1"}, {"3", "2"}, {"3", "3"}},
       {{"3", "2"}, {"3", "3"}},
       ""},
      {"integer division is true division",
       "SELECT 7 / 2 FROM d WHERE id = 1",
       {{"3.5"}},
       {{"3"}},
       ""},
      {"a NULL string concatenates as empty",
       "SELECT s || '!' FROM d WHERE id = 3",
       {{"!"}},
       {{"NULL"}},
       ""},
      {"'' is the NULL string", "SELECT id FROM d WHERE s = ''", {{"3"}}, {}, ""},
      {"an ambiguous column is the first table's",
       "SELECT x FROM d, e WHERE d.id = e.id",
       {{"1"}, {"NULL"}},
       {},
       "ambiguous column name: x"},
  };
  for (const TDifference& Difference : Differences) {
    SCOPED_TRACE(std::string(Difference.Name) + ": " + Difference.Sql);
    EXPECT_EQ(EngineRows(Difference.Sql), Difference.Engine);
    EXPECT_EQ(Peer.PrepareError(Difference.Sql), Difference.PeerError);
    if (*Difference.PeerError == '\0') {
      EXPECT_EQ(Peer.Query(Difference.Sql), Difference.Peer);
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
