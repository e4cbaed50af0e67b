// Tables joined through WHERE equalities form one join tree from the
// driver, whatever the order of the terms: every table linked by an
// equality is reached through it, none is left unjoined and no join closes
// a circle. Generated chain and star joins answer what SQLite answers.
#include <algorithm>
#include <random>

#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/source_table.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kLinked = {{"k", false, 0}, {"n", false, 0}, {"v", false, 0}};

class JoinOrderTest : public SqlTest {
 protected:
  void Make(const std::string& Name, const std::vector<TColumnSpec>& Columns,
            const std::vector<TRow>& Rows) {
    MakeTable(*Database, Name, Columns, Rows);
    Peer.MakeTable(Name, Columns, Rows);
  }

  // Tables j1..jCount of Size rows: k runs over 1..Size in a shuffled
  // order, so an equality on k matches at most once; n and v pick from
  // 1..Size + 1, so some rows match nothing.
  void MakeLinkedTables(int Count, int Size) {
    std::mt19937 Random(64 + Count);
    for (int T = 1; T <= Count; ++T) {
      std::vector<int> Keys(static_cast<std::size_t>(Size));
      for (int I = 0; I < Size; ++I) Keys[static_cast<std::size_t>(I)] = I + 1;
      std::shuffle(Keys.begin(), Keys.end(), Random);
      std::vector<TRow> Rows;
      for (int Key : Keys) {
        Rows.push_back({std::to_string(Key), std::to_string(1 + Random() % (Size + 1)),
                        std::to_string(1 + Random() % (Size + 1))});
      }
      Make("j" + std::to_string(T), kLinked, Rows);
    }
  }

  // The executed statement's rows, sorted.
  TTuples Rows(const std::string& Sql, std::string* PlanText = nullptr) {
    Prepare(Sql);
    std::string Plan;
    TExecuteOptions Options;
    Options.GeneratePlan = PlanText != nullptr;
    TTuples Result = ResultCursorRows(*Statement->ExecuteStatement({}, Options, Plan));
    if (PlanText != nullptr) *PlanText = Plan;
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  // The executed query's tables form one tree from the driver: every other
  // table is the target of exactly one join, all are reached, and, when
  // Linked, no join is Cartesian.
  void ExpectOneTree(bool Linked) {
    const auto& Tables = PreparedQuery(*Statement->GetQuery()).SourceTables();
    std::vector<const TSourceTable*> Reached{Tables.front()};
    int Cartesian = 0;
    for (std::size_t I = 0; I < Reached.size(); ++I) {
      for (const auto& Join : Reached[I]->Joins()) {
        EXPECT_EQ(std::count(Reached.begin(), Reached.end(), Join->GetTarget()), 0)
            << Join->GetTarget()->GetAlias() << " is reached twice";
        Reached.push_back(Join->GetTarget());
        if (Join->GetJoinType() == jtNone) ++Cartesian;
      }
    }
    EXPECT_EQ(Reached.size(), Tables.size());
    if (Linked) {
      EXPECT_EQ(Cartesian, 0);
    }
  }

  TSqlitePeer Peer;
};

TEST_F(JoinOrderTest, EveryTableLinkedByAnEqualityIsReachedThroughIt) {
  Make("t5", {{"a5", false, 0}}, {{"1"}});
  Make("t9", {{"a9", false, 0}}, {{"2"}});
  Make("t7", {{"e7", false, 0}}, {{"4"}});
  Make("t3", {{"a3", false, 0}, {"d3", false, 0}}, {{"2", "4"}});
  const TTuples Expected = {{"1", "4", "2", "2"}};
  for (const char* Where : {"e7 = d3 AND a3 = a9", "a3 = a9 AND e7 = d3", "d3 = e7 AND a9 = a3"}) {
    for (const char* Suffix : {"", " NOJOINOPTIMIZE"}) {
      const std::string Sql =
          std::string("SELECT a5, e7, a9, a3 FROM t5, t9, t7, t3 WHERE ") + Where + Suffix;
      SCOPED_TRACE(Sql);
      std::string Plan;
      EXPECT_EQ(Rows(Sql, &Plan), Expected);
      ExpectOneTree(false);
      // t5 shares no column with the others: one Cartesian join, from the
      // driver.
      EXPECT_EQ(Plan.find("CARTESIAN"), Plan.rfind("CARTESIAN")) << Plan;
    }
  }
}

TEST_F(JoinOrderTest, TwoJoinedPairsLinkedLaterBecomeOneTree) {
  // a-b and c-d are joined first; b = d then finds both targets of inner
  // joins and must still join them rather than read c by a Cartesian join.
  MakeLinkedTables(5, 4);
  const std::string Sql =
      "SELECT j1.k, j2.k, j3.k, j4.k, j5.k FROM j1, j2, j3, j4, j5 WHERE j1.n = j2.k AND "
      "j3.n = j4.k AND j2.v = j4.v AND j4.n = j5.k";
  std::string Plan;
  EXPECT_EQ(Rows(Sql, &Plan), Peer.Query(Sql));
  ExpectOneTree(true);
  EXPECT_EQ(Plan.find("CARTESIAN"), std::string::npos) << Plan;
}

// A chain (each table joined to the next in a shuffled order) or a star
// (one table joined to all others) over j1..jCount, the tables in a
// shuffled FROM order, the terms in a shuffled order and either way round.
std::string GeneratedJoin(std::mt19937& Random, int Count, bool Star) {
  std::vector<int> Order(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) Order[static_cast<std::size_t>(I)] = I + 1;
  std::shuffle(Order.begin(), Order.end(), Random);
  auto Name = [](int T) { return "j" + std::to_string(T); };
  std::vector<std::string> Terms;
  for (std::size_t I = 1; I < Order.size(); ++I) {
    const int Owner = Star ? Order[0] : Order[I - 1];
    std::string Left = Name(Owner) + (Random() % 2 == 0 ? ".n" : ".v");
    std::string Right = Name(Order[I]) + ".k";
    if (Random() % 2 == 0) std::swap(Left, Right);
    Terms.push_back(Left + " = " + Right);
  }
  std::shuffle(Terms.begin(), Terms.end(), Random);
  std::shuffle(Order.begin(), Order.end(), Random);
  std::string Columns;
  std::string From;
  for (int T : Order) {
    Columns += (Columns.empty() ? "" : ", ") + Name(T) + ".k";
    From += (From.empty() ? "" : ", ") + Name(T);
  }
  std::string Where;
  for (const std::string& Term : Terms) Where += (Where.empty() ? "" : " AND ") + Term;
  return "SELECT " + Columns + " FROM " + From + " WHERE " + Where;
}

TEST_F(JoinOrderTest, GeneratedChainAndStarJoinsAgreeWithThePeer) {
  MakeLinkedTables(10, 4);
  std::mt19937 Random(5813);
  std::size_t Matched = 0;
  for (int N = 0; N < 80; ++N) {
    const bool Star = N % 2 == 1;
    const int Count = 3 + static_cast<int>(Random() % 8);
    const std::string Sql = GeneratedJoin(Random, Count, Star);
    const std::string Suffix = N % 4 < 2 ? "" : " NOJOINOPTIMIZE";
    SCOPED_TRACE(Sql + Suffix);
    const TTuples Expected = Peer.Query(Sql);
    ASSERT_EQ(Rows(Sql + Suffix), Expected);
    ExpectOneTree(true);
    Matched += Expected.size();
  }
  EXPECT_GT(Matched, 40u);
}

TEST_F(JoinOrderTest, ALongChainOfSmallTablesIsOneTree) {
  // 64 tables of ten rows each, every row matching exactly one of the next
  // table: ten rows through 63 joins.
  constexpr int kCount = 64;
  std::mt19937 Random(1);
  for (int T = 1; T <= kCount; ++T) {
    std::vector<int> Next(10);
    for (int I = 0; I < 10; ++I) Next[static_cast<std::size_t>(I)] = I + 1;
    std::shuffle(Next.begin(), Next.end(), Random);
    std::vector<TRow> Rows;
    for (int I = 0; I < 10; ++I) {
      Rows.push_back({std::to_string(I + 1), std::to_string(Next[static_cast<std::size_t>(I)]),
                      std::to_string(I)});
    }
    Make("j" + std::to_string(T), kLinked, Rows);
  }
  std::vector<std::string> Terms;
  for (int T = 1; T < kCount; ++T) {
    Terms.push_back("j" + std::to_string(T) + ".n = j" + std::to_string(T + 1) + ".k");
  }
  std::shuffle(Terms.begin(), Terms.end(), Random);
  std::vector<int> Order(kCount);
  for (int T = 1; T <= kCount; ++T) Order[static_cast<std::size_t>(T - 1)] = T;
  std::shuffle(Order.begin(), Order.end(), Random);
  std::string From;
  for (int T : Order) From += (From.empty() ? "j" : ", j") + std::to_string(T);
  std::string Where;
  for (const std::string& Term : Terms) Where += (Where.empty() ? "" : " AND ") + Term;
  const std::string Sql = "SELECT j1.k, j64.k, j32.v FROM " + From + " WHERE " + Where;
  const TTuples Expected = Peer.Query(Sql);
  ASSERT_EQ(Expected.size(), 10u);
  // The tree is settled by the preparation; a broken one would read
  // Cartesian products of ten-row tables.
  Prepare(Sql);
  ExpectOneTree(true);
  if (HasFailure()) return;
  EXPECT_EQ(Rows(Sql), Expected);
  ExpectOneTree(true);
}

}  // namespace
}  // namespace vorlex::testing
