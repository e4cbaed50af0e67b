// A join whose condition an index of its target answers as one equality
// reads the target through an index range; the rows must be those the
// filter road gives over the same rows in a table without indexes: NULL
// keys matching, outer rows without a match, values the target's column
// cannot hold, expression values, targets with filters of their own, an
// index with fields after the joined one, a statement executed again, also
// after the target gained rows, and outer keys in key order over a target of
// many leaves.
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/statement/query_statement.h"
#include "tests/engine/sql/execution/execution_fixture.h"
#include "tests/engine/sql/parameter_block.h"

namespace vorlex::testing {
namespace {

const std::vector<TTypedColumn> kOuterColumns = {{"id"}, {"k"}};
const std::vector<TTypedColumn> kTargetColumns = {{"id"}, {"k"}, {"s", VORLEX_TYPE_INT16}, {"v"}};

class JoinRangeTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    std::vector<TRow> Outer;
    for (int I = 1; I <= 40; ++I) {
      TCell Key = std::to_string((I * 7) % 12 - 1);
      if (I % 9 == 0) Key = std::nullopt;
      if (I == 13) Key = "100000";  // no 16-bit value equals it
      Outer.push_back({std::to_string(I), Key});
    }
    std::vector<TRow> Target;
    for (int I = 1; I <= 30; ++I) {
      const TCell Key = I % 7 == 0 ? TCell() : TCell(std::to_string(I % 10 - 1));
      const TCell Small = I % 11 == 0 ? TCell() : TCell(std::to_string(I % 8 - 2));
      Target.push_back({std::to_string(I), Key, Small, std::to_string(I % 4)});
    }
    MakeTypedTable(*Database, "o", kOuterColumns, Outer);
    MakeTypedTable(*Database, "xi", kTargetColumns, Target, {{2}, {3}});
    // Fields after the joined one: the range's keys carry their fills.
    MakeTypedTable(*Database, "xm", kTargetColumns, Target, {{2, 4}, {3, 1}});
    MakeTypedTable(*Database, "xp", kTargetColumns, Target);
  }

  // The query with X standing for the indexed and for the plain table.
  static std::string With(std::string Sql, const std::string& Table) {
    for (std::size_t At = Sql.find('X'); At != std::string::npos; At = Sql.find('X', At)) {
      Sql.replace(At, 1, Table);
    }
    return Sql;
  }

  // Whether the last execution of Query read table Name through a range.
  static bool ReadThroughRange(const TDataQuery& Query, const std::string& Name) {
    for (const auto& Table : PreparedQuery(Query).SourceTables()) {
      if (Table->GetTableName() == Name) return Table->GetCursor()->Tree().Range().Active;
    }
    return false;
  }
  bool ReadThroughRange(const std::string& Name = "xi") {
    return ReadThroughRange(*Statement->GetQuery(), Name);
  }
};

TEST_F(JoinRangeTest, IndexRangeRowsEqualTheFilterRoad) {
  struct TCase {
    const char* Sql;
    bool Range;  // the indexed table is read through a range
  };
  const TCase Cases[] = {
      // NULL keys match NULL keys, as the filter's equality does.
      {"SELECT o.id, X.id FROM o, X WHERE o.k = X.k", true},
      {"SELECT o.id, X.id FROM o, X WHERE X.k = o.k NOJOINOPTIMIZE", true},
      {"SELECT o.id, X.id FROM o LEFT OUTER JOIN X ON o.k = X.k", true},
      // A 16-bit column: 100000 and NULL outer keys, negative keys.
      {"SELECT o.id, X.id FROM o, X WHERE X.s = o.k", true},
      {"SELECT o.id, X.id, X.s FROM o LEFT OUTER JOIN X ON X.s = o.k", true},
      // A value computed from the outer row.
      {"SELECT o.id, X.id FROM o, X WHERE o.k + 1 = X.k", true},
      // Conditions beside the equality keep the filter.
      {"SELECT o.id, X.id FROM o JOIN X ON o.k = X.k AND X.v = o.id", false},
      {"SELECT o.id, X.id FROM o LEFT OUTER JOIN X ON o.k = X.k AND X.v > 1", false},
      // Grouped rows over the joined rows.
      {"SELECT o.k, COUNT(*), SUM(X.v) FROM o, X WHERE o.k = X.k GROUP BY o.k", true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    const TTuples Plain = Sorted(Run(With(Case.Sql, "xp")));
    EXPECT_FALSE(Plain.empty());
    for (const std::string Table : {"xi", "xm"}) {
      SCOPED_TRACE(Table);
      const TTuples Indexed = Sorted(Run(With(Case.Sql, Table)));
      EXPECT_EQ(ReadThroughRange(Table), Case.Range);
      EXPECT_EQ(Indexed, Plain);
    }
  }
}

TEST_F(JoinRangeTest, ExecutingAgainStartsFromTheTargetsOwnIndex) {
  // Each execution ends the last one's range first: the second execution
  // with another parameter answers as a fresh one does.
  const std::string Sql = "SELECT o.id, X.id FROM o, X WHERE o.k = X.k AND o.id > ?";
  // The third execution writes a plan: the join's filter is made for the
  // plan's lines, then the range reads the rows.
  const std::int32_t Bounds[] = {5, 25, 5};
  auto Execute = [&](std::int32_t Bound, bool WithPlan, std::string& Plan) {
    TParameterBlock Block;
    Block.AddInteger(Bound);
    TExecuteOptions Options;
    Options.GeneratePlan = WithPlan;
    return Sorted(CursorRows(*Statement->ExecuteStatement(Block.Parameters(), Options, Plan)));
  };
  TTuples Expected[3];
  std::string Plan;
  Prepare(With(Sql, "xp"));
  for (int Pass = 0; Pass < 3; ++Pass) Expected[Pass] = Execute(Bounds[Pass], false, Plan);
  Prepare(With(Sql, "xi"));
  for (int Pass = 0; Pass < 3; ++Pass) {
    SCOPED_TRACE(Pass);
    EXPECT_EQ(Execute(Bounds[Pass], Pass == 2, Plan), Expected[Pass]);
    EXPECT_FALSE(Expected[Pass].empty());
    EXPECT_TRUE(ReadThroughRange());
  }
  EXPECT_NE(Plan.find("The expression:"), std::string::npos) << Plan;
}

TEST_F(JoinRangeTest, ExecutingAgainFindsRowsTheTargetGainedMeanwhile) {
  // The join stays prepared while another statement adds target rows with
  // keys the outer rows hold (and a NULL key): the next execution reads
  // them, as the filter road does.
  const std::string Sql = "SELECT o.id, X.id FROM o LEFT OUTER JOIN X ON o.k = X.k";
  TTuples Before[2];
  TTuples After[2];
  const std::string Tables[] = {"xp", "xi"};
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(Tables[I]);
    TQueryStatement Join(Database.get());
    Join.PrepareStatement(With(Sql, Tables[I]), 1, 1);
    std::string Plan;
    Before[I] = Sorted(CursorRows(*Join.ExecuteStatement({}, {}, Plan)));
    for (const char* Values : {"31, 4, 1, 1", "32, -1, 2, 2", "33, NULL, 3, 3", "34, 10, 4, 4"}) {
      Prepare(With(std::string("INSERT INTO X VALUES (") + Values + ")", Tables[I]));
      Statement->ExecuteStatement({}, {}, Plan);
    }
    After[I] = Sorted(CursorRows(*Join.ExecuteStatement({}, {}, Plan)));
    if (I == 1) {
      EXPECT_TRUE(ReadThroughRange(*Join.GetQuery(), "xi"));
    }
  }
  EXPECT_EQ(Before[1], Before[0]);
  EXPECT_EQ(After[1], After[0]);
  EXPECT_NE(After[0], Before[0]);
}

TEST_F(JoinRangeTest, OuterKeysInKeyOrderReadTheSameRowsAcrossManyLeaves) {
  // Outer keys in ascending order find the next range's first key a few
  // keys on in the leaf the last one ended on; these rows make that road
  // meet its edges: keys with no target row, outer keys beyond the last
  // target key, an outer key repeated (its range starts before the position
  // the last one ended on), a run of equal target keys over several leaves,
  // keys that start a leaf, and a descending tail that jumps back.
  std::vector<TRow> Target;
  int Id = 0;
  for (int I = 0; I < 3000; ++I) {
    Target.push_back({std::to_string(++Id), std::to_string((I * 37) % 1000 * 2), "0", "0"});
  }
  for (int I = 0; I < 900; ++I) Target.push_back({std::to_string(++Id), "777", "0", "0"});
  MakeTypedTable(*Database, "bi", kTargetColumns, Target, {{2}});
  MakeTypedTable(*Database, "bp", kTargetColumns, Target);
  std::vector<TRow> Outer;
  Id = 0;
  for (int Key = -3; Key < 2100; Key += (Key % 7 == 0 ? 1 : 3)) {
    Outer.push_back({std::to_string(++Id), std::to_string(Key)});
    if (Key % 50 == 0 || Key == 777) Outer.push_back({std::to_string(++Id), std::to_string(Key)});
  }
  for (int Key = 1500; Key > 1200; Key -= 40) {
    Outer.push_back({std::to_string(++Id), std::to_string(Key)});
  }
  MakeTypedTable(*Database, "ao", kOuterColumns, Outer);
  for (const char* Sql : {"SELECT ao.id, X.id FROM ao, X WHERE ao.k = X.k NOJOINOPTIMIZE",
                          "SELECT ao.id, X.id FROM ao LEFT OUTER JOIN X ON ao.k = X.k"}) {
    SCOPED_TRACE(Sql);
    const TTuples Plain = Sorted(Run(With(Sql, "bp")));
    const TTuples Indexed = Sorted(Run(With(Sql, "bi")));
    EXPECT_TRUE(ReadThroughRange("bi"));
    EXPECT_GT(Plain.size(), 3000u);
    EXPECT_EQ(Indexed, Plain);
  }
}

}  // namespace
}  // namespace vorlex::testing
