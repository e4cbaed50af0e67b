// Random filters over random rows judged three ways: by the cursor's
// prepared filter, by the unprepared verified tree evaluated record by
// record, and by SQLite's WHERE over the same rows (no NULLs, ASCII, byte
// order, case-sensitive LIKE). All three must select the same records.
#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_tree.h"
#include "tests/engine/cursor/filters/filters_fixture.h"
#include "tests/engine/cursor/filters/random_conditions.h"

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

  // An IN list of 1 to 40 items: integers for Count or Small, texts for
  // Name, or now and then a list mixing an integer with a fraction.
  std::string InList() {
    const int Count = 1 + Pick(40);
    const int Shape = Pick(4);
    std::string Column = Shape == 0 ? "Name" : Shape == 1 ? "Small" : "\"Count\"";
    std::string Items;
    for (int i = 0; i < Count; ++i) {
      if (i > 0) Items += ", ";
      if (Shape == 0)
        Items += "'" + Name() + "'";
      else if (Shape == 1)
        Items += std::to_string(Pick(400) - 200);
      else if (Shape == 3 && i == Count - 1)
        Items += std::to_string(Pick(15)) + ".5";
      else
        Items += std::to_string(Pick(21) - 5);
    }
    return "(" + Column + (Pick(4) == 0 ? " NOT" : "") + " IN (" + Items + "))";
  }

  std::string Condition(int Depth) {
    auto PickOne = [this](int N) { return Pick(N); };
    auto LeafOne = [this] { return Leaf(); };
    return RandomCondition(Depth, 4, PickOne, LeafOne);
  }

  std::string Leaf() {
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
        return InList();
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

  // The records of Records that Text's unprepared tree takes, judged one
  // by one.
  static TIDs Unprepared(TDataCursor& Cursor, std::vector<std::vector<std::uint8_t>>& Records,
                         const std::string& Text) {
    TIDs IDs;
    TExpToken* Tree = Cursor.Filters().ParseFilter(Text);
    Cursor.Filters().VerifyFilter(Tree);
    for (auto& Record : Records) {
      EvaluateExpressionToken(*Tree, Record.data(), Cursor.Handle(),
                              TCursorFilters::EvaluateFilterFieldData, 0);
      if (!Tree->ValueIsNull && (Tree->ValueData[0] != 0 || Tree->ValueData[1] != 0))
        IDs.push_back(TCursorRecords::GetRecordID(Record.data()));
    }
    FreeExpressionTokens(Tree);
    return IDs;
  }

  static std::vector<std::vector<std::uint8_t>> AllRecords(TDataCursor& Cursor) {
    std::vector<std::vector<std::uint8_t>> Records;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) Records.push_back(Buffer);
    return Records;
  }

  TIDs Prepared(TDataCursor& Cursor, const std::string& Text) {
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    Cursor.ActivateFilter(Filter);
    const TIDs Filtered = Walk(Cursor);
    Cursor.DropFilter(Filter);
    return Filtered;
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
  std::vector<std::vector<std::uint8_t>> Records = AllRecords(Cursor);
  ASSERT_EQ(Records.size(), 300u);

  for (int Round = 0; Round < 200; ++Round) {
    const std::string Text = Maker.Condition(Round % 4);
    SCOPED_TRACE(Text);
    const TIDs Filtered = Prepared(Cursor, Text);
    EXPECT_EQ(Filtered, Unprepared(Cursor, Records, Text));
    EXPECT_EQ(Filtered, LiteSelect(Text));
  }
}

// An IN list judged through its prepared value set keeps the engine's NULL
// rules (NULL equals only NULL) and the locale's order of texts: the
// prepared filter agrees with the unprepared tree, which compares item by
// item, also where SQLite's three-valued logic would differ.
TEST_F(FilterAgreementTest, InListSetsKeepTheNullRulesAndTheLocalesOrder) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  const char* Names[] = {"ab", "AB", "b", "", "abc"};
  for (int i = 0; i < 12; ++i) {
    TItem Item;
    if (i % 6 != 5) Item.Name = Names[i % 5];
    if (i % 4 != 3) Item.Count = i % 5;
    InsertRow(Writer, Item);
  }
  TDataCursor& Cursor = OpenItems();
  std::vector<std::vector<std::uint8_t>> Records = AllRecords(Cursor);
  const char* Texts[] = {
      "\"Count\" IN (1, NULL, 3)",  "\"Count\" NOT IN (1, NULL)", "\"Count\" IN (4, 0, 2)",
      "\"Count\" NOT IN (0, 2, 4)", "Name IN ('AB', 'b', NULL)",  "Name NOT IN ('ab', '')",
      "Name IN ('abc', 'ab', 'a')", "\"Count\" IN (1, 2.5)",      "\"Count\" IN (NULL)",
  };
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    const TIDs Expected = Unprepared(Cursor, Records, Text);
    EXPECT_EQ(Prepared(Cursor, Text), Expected);
  }
  // The unprepared answers themselves: a NULL item takes the NULL rows.
  EXPECT_EQ(Unprepared(Cursor, Records, "\"Count\" IN (1, NULL, 3)"), (TIDs{2, 4, 7, 8, 9, 12}));
}

// Record scans judge numeric comparisons straight from the record images:
// NULL columns and constants, unordered floats, 64-bit integers beyond a
// double's precision, unsigned 16-bit values, constants on either side and
// nested AND, OR and NOT must select what the evaluator selects.
TEST_F(FilterAgreementTest, NumericScansKeepTheEvaluatorsRules) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  const std::int64_t Large = (std::int64_t{1} << 53) + 1;
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 24; ++i) {
    TItem Item;
    Item.Count = i % 7 - 3;
    if (i % 5 != 4) Item.Small = static_cast<std::int16_t>(i * 1000 - 12000);
    if (i % 6 == 5)
      Item.Price = NaN;
    else if (i % 4 != 3)
      Item.Price = i * 0.5 - 4;
    if (i % 3 != 2) Item.Word = static_cast<std::uint16_t>(i * 3000);
    if (i % 8 != 7) Item.Big = i % 2 == 0 ? Large + i % 3 - 1 : -Large - i;
    InsertRow(Writer, Item);
  }
  // A float that a 64-bit integer one above it converts to as a double.
  InsertRow(Writer,
            {.Count = 0, .Small = 1, .Price = static_cast<double>(Large - 1), .Word = 1, .Big = 1});
  TDataCursor& Cursor = OpenItems();
  std::vector<std::vector<std::uint8_t>> Records = AllRecords(Cursor);
  const std::string LargeText = std::to_string(Large);
  const std::string Texts[] = {
      "Small < 0",
      "Small >= -2000 AND Small <= 3000",
      "Small <> 0",
      "Small = NULL",
      "Small <> NULL",
      "Small <= NULL",
      "Price > 1",
      "Price <> 2",
      "Price = 2 OR Price < -3",
      "NOT Price >= 0",
      "NOT (Price < 1 OR Small > 5000)",
      "Price >= NULL",
      "Word > 40000",
      "Word < 30000.5",
      "Big = " + LargeText,
      "Big > " + LargeText + ".0",
      "Big < -" + LargeText,
      "Big >= 9007199254740992.0",
      "Price < " + LargeText,
      "Price = " + LargeText,
      "Price >= 9007199254740992",
      "\"Count\" = 1 AND 0 < Small",
      "\"Count\" > 0 OR 2.5 >= Price",
      "Small > \"Count\" * 1000 OR Word = 0",
      "(Small < 0 AND NOT (Word > 20000)) OR (Big <> 0 AND Price <= -1)",
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Prepared(Cursor, Text), Unprepared(Cursor, Records, Text));
  }
  // The evaluator's own answers for NULL and NaN, which the scans keep:
  // NULL equals NULL, a NULL is unequal to a number and neither below nor
  // above it, and an unordered float is only unequal.
  EXPECT_EQ(Unprepared(Cursor, Records, "Small = NULL"), (TIDs{5, 10, 15, 20}));
  EXPECT_EQ(Unprepared(Cursor, Records,
                       "Price <> 2 AND NOT Price = 2 AND NOT Price < 2 AND "
                       "NOT Price > 2 AND \"Count\" > -9"),
            (TIDs{4, 6, 8, 12, 16, 18, 20, 24}));
}

}  // namespace
}  // namespace vorlex::testing
