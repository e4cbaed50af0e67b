// Random filters over random rows judged three ways: by the cursor's
// prepared filter, by the unprepared verified tree evaluated record by
// record, and by SQLite's WHERE over the same rows (no NULLs, ASCII, byte
// order, case-sensitive LIKE). All three must select the same records.
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_tree.h"
#include "tests/engine/cursor/filters/filters_fixture.h"

namespace vorlex::testing {
namespace {

using TIDs = std::vector<std::int32_t>;

class TFilterMaker {
 public:
  explicit TFilterMaker(unsigned Seed) : Random(Seed) {}

  std::string Name() {
    static const char Letters[] = "abAB_%x";
    std::string Text;
    const int Length = 1 + Pick(4);
    for (int i = 0; i < Length; ++i) Text += Letters[Pick(7)];
    return Text;
  }
  int Pick(int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); }

  std::string Condition(int Depth) {
    if (Depth > 0) {
      switch (Pick(4)) {
        case 0:
          return "(" + Condition(Depth - 1) + " AND " + Condition(Depth - 1) + ")";
        case 1:
          return "(" + Condition(Depth - 1) + " OR " + Condition(Depth - 1) + ")";
        case 2:
          return "(NOT " + Condition(Depth - 1) + ")";
        default:
          break;
      }
    }
    static const char* Ops[] = {"=", "<>", "<", ">", "<=", ">="};
    const std::string Op = Ops[Pick(6)];
    switch (Pick(9)) {
      case 0:
        return "(\"Count\" " + Op + " " + std::to_string(Pick(21) - 5) + ")";
      case 1:
        return "(\"Count\" " + Op + " " + std::to_string(Pick(21) - 5) + ".5)";
      case 2:
        return "(Small " + Op + " " + std::to_string(Pick(400) - 200) + ")";
      case 3:
        return "(Price " + Op + " " + std::to_string(Pick(20) - 10) + ".25)";
      case 4:
        return "(Name " + Op + " '" + Name() + "')";
      case 5: {
        static const char* Shapes[] = {"%s%%", "%%%s", "%%%s%%", "%s", "%s_%%"};
        char Pattern[64];
        std::snprintf(Pattern, sizeof Pattern, Shapes[Pick(5)], Name().c_str());
        return std::string("(Name ") + (Pick(3) == 0 ? "NOT " : "") + "LIKE '" + Pattern + "')";
      }
      case 6:
        return "(\"Count\" IN (" + std::to_string(Pick(15)) + ", " + std::to_string(Pick(15)) +
               ", " + std::to_string(Pick(15)) + "))";
      case 7:
        return "(\"Count\" BETWEEN " + std::to_string(Pick(10) - 3) + " AND " +
               std::to_string(Pick(12)) + ")";
      default:
        return "(\"Count\" + Small " + Op + " " + std::to_string(Pick(60) - 30) + ")";
    }
  }

 private:
  std::mt19937 Random;
};

class FilterAgreementTest : public FiltersTest {
 protected:
  void TearDown() override {
    if (Lite != nullptr) sqlite3_close(Lite);
    FiltersTest::TearDown();
  }

  void Exec(const std::string& Sql) {
    char* Error = nullptr;
    ASSERT_EQ(sqlite3_exec(Lite, Sql.c_str(), nullptr, nullptr, &Error), SQLITE_OK)
        << Sql << ": " << (Error ? Error : "");
  }

  TIDs LiteSelect(const std::string& Where) {
    TIDs IDs;
    sqlite3_stmt* Statement = nullptr;
    const std::string Sql = "SELECT id FROM t WHERE " + Where + " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(Lite, Sql.c_str(), -1, &Statement, nullptr), SQLITE_OK) << Sql;
    while (sqlite3_step(Statement) == SQLITE_ROW) IDs.push_back(sqlite3_column_int(Statement, 0));
    sqlite3_finalize(Statement);
    return IDs;
  }

  sqlite3* Lite = nullptr;
};

TEST_F(FilterAgreementTest, PreparedUnpreparedAndSQLiteSelectTheSameRecords) {
  MakeItems();
  ASSERT_EQ(sqlite3_open(":memory:", &Lite), SQLITE_OK);
  Exec("PRAGMA case_sensitive_like=ON");
  Exec("CREATE TABLE t(id INTEGER, Name TEXT, \"Count\" INTEGER, Small INTEGER, Price REAL)");
  TFilterMaker Maker(20261213);
  TDataCursor& Writer = OpenItems();
  for (int i = 1; i <= 300; ++i) {
    const TItem Item{.Name = Maker.Name(),
                     .Count = Maker.Pick(21) - 5,
                     .Small = static_cast<std::int16_t>(Maker.Pick(400) - 200),
                     .Price = (Maker.Pick(40) - 20) * 0.5};
    InsertRow(Writer, Item);
    char Row[160];
    std::snprintf(Row, sizeof Row, "INSERT INTO t VALUES(%d, '%s', %d, %d, %.17g)", i,
                  Item.Name->c_str(), *Item.Count, *Item.Small, *Item.Price);
    Exec(Row);
  }

  TDataCursor& Cursor = OpenItems();
  // Every record, to judge with the unprepared trees.
  std::vector<std::vector<std::uint8_t>> Records;
  {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Records.push_back(Buffer);
  }
  ASSERT_EQ(Records.size(), 300u);

  for (int Round = 0; Round < 150; ++Round) {
    const std::string Text = Maker.Condition(Round % 4);
    SCOPED_TRACE(Text);
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    Cursor.ActivateFilter(Filter);
    const TIDs Filtered = Walk(Cursor);
    Cursor.DropFilter(Filter);

    TIDs Unprepared;
    TExpToken* Tree = Cursor.Filters().ParseFilter(Text);
    Cursor.Filters().VerifyFilter(Tree);
    for (auto& Record : Records) {
      EvaluateExpressionToken(*Tree, Record.data(), Cursor.Handle(),
                              TCursorFilters::EvaluateFilterFieldData, 0);
      if (!Tree->ValueIsNull && (Tree->ValueData[0] != 0 || Tree->ValueData[1] != 0))
        Unprepared.push_back(TCursorRecords::GetRecordID(Record.data()));
    }
    FreeExpressionTokens(Tree);

    EXPECT_EQ(Filtered, Unprepared);
    EXPECT_EQ(Filtered, LiteSelect(Text));
  }
}

}  // namespace
}  // namespace vorlex::testing
