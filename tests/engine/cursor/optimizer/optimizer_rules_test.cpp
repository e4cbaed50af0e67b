// The optimiser's rules on small tables whose answers are known: how nodes
// are rated, which index serves a column, how AND chains are reordered, what
// costs are estimated, and which records the index-served sets hold around
// NULLs and descending keys.
#include <cstring>
#include <string>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/engine/data_engine.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class OptimizerRulesTest : public OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    MakeStock("Stock", true);
    TDataCursor& Writer = Open("Stock");
    // IDs 1 to 6.
    Append(Writer, {.Name = "Mia", .Qty = 3, .Small = 1});
    Append(Writer, {.Name = "Zed", .Qty = 7, .Small = 2});
    Append(Writer, {.Qty = 9});
    Append(Writer, {.Name = "Ann", .Small = 1});
    Append(Writer, {.Name = "bob", .Qty = 5, .Small = 3});
    Append(Writer, {.Name = "Kim", .Qty = 12, .Small = 2});
    Writer.CloseCursor(false);
  }

  // The IDs a filter selects through "Stock", and its level.
  std::pair<TIDs, TOptimizeLevel> Run(const std::string& Text, std::uint8_t Order = 0) {
    TDataCursor& Cursor = Open("Stock");
    Cursor.SetIndexPos(Order);
    TFilter* Filter = Cursor.AddFilter({.Text = Text}, {.EstimateCosts = true});
    Cursor.ActivateFilter(Filter);
    const TIDs IDs = Sorted(Walk(Cursor));
    const TOptimizeLevel Level = Filter->GetOptimizeLevel();
    Cursor.CloseCursor(false);
    return {IDs, Level};
  }
};

TEST_F(OptimizerRulesTest, ComparisonsKeepOrLeaveNullsAsTheRecordsDo) {
  struct TCase {
    const char* Filter;
    TIDs IDs;
    TOptimizeLevel Level;
  };
  const TCase Cases[] = {
      // Ordering comparisons of numbers leave NULL out; <> keeps it.
      {"Qty > 5", {2, 3, 6}, olFull},
      {"Qty <> 5", {1, 2, 3, 4, 6}, olFull},
      {"Qty <= 5", {1, 5}, olFull},
      {"Qty = NULL", {4}, olFull},
      {"Qty <> NULL", {1, 2, 3, 5, 6}, olFull},
      {"Qty > NULL", {}, olFull},
      {"Qty < NULL", {}, olFull},
      // A NULL text orders as the empty text.
      {"Name < 'M'", {3, 4, 6}, olFull},
      {"Name >= 'M'", {1, 2, 5}, olFull},
      {"Name < NULL", {}, olFull},
      {"Name = NULL", {3}, olFull},
      {"Qty IN (3, 12, NULL)", {1, 4, 6}, olFull},
      {"Qty NOT IN (3, 12)", {2, 3, 4, 5}, olFull},
      {"Qty BETWEEN 5 AND 9", {2, 3, 5}, olFull},
      {"Qty NOT BETWEEN 5 AND 9", {1, 4, 6}, olFull},
      {"Qty BETWEEN NULL AND 9", {}, olFull},
      // NOT is never full; an OR with an unindexed side is scanned.
      {"NOT (Qty = 7)", {1, 3, 4, 5, 6}, olPartial},
      {"Qty = 7 OR Note = 'x'", {2}, olNone},
      {"Qty = 7 OR Small = 1", {1, 2, 4}, olFull},
      {"Note = 'x' AND Qty > 4", {}, olPartial},
      // A value that had to be cut to the column's type is judged by record.
      {"Qty > 5.5", {2, 3, 6}, olNone},
      {"Name LIKE 'K%'", {6}, olFull},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Filter);
    const auto [IDs, Level] = Run(Case.Filter);
    EXPECT_EQ(IDs, Case.IDs);
    EXPECT_EQ(Level, Case.Level);
  }
}

TEST_F(OptimizerRulesTest, DescendingIndexAnswersFromTheOtherEnd) {
  TDataCursor& Cursor = Open("Stock");
  // Qty is 3, 7, 9, NULL, 5 and 12; in ByQtyDown NULL comes last.
  Cursor.InternalSetIndexPos(ByQtyDownSlot);
  TExpToken Column;
  Column.TokenType = etFIELD;
  Column.FieldNumber = sQty;
  TExpToken Five;
  Five.TokenType = etCONST;
  Five.DataType = VORLEX_TYPE_INT32;
  Five.SetDataSize(4);
  const std::int32_t Value = 5;
  std::memcpy(Five.ValueData, &Value, 4);
  const struct {
    TExpOperator Operator;
    std::int32_t Count;
  } Cases[] = {{eoGT, 3}, {eoGE, 4}, {eoLT, 1}, {eoLE, 2}, {eoEQ, 1}, {eoNE, 5}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.Operator));
    EXPECT_EQ(Cursor.GetOptimizationCount(Case.Operator, Column, 0, &Five), Case.Count);
    TRecordsBitmap Set;
    const auto Ranges = Cursor.Optimizer().ComparisonRanges(Case.Operator, Column, 0, &Five);
    ASSERT_TRUE(Ranges);
    Cursor.Optimizer().BuildRangeSetBitmap(Set, *Ranges);
    EXPECT_EQ(Set.GetTotalBitsSet(), Case.Count);
  }
  Cursor.InternalSetIndexPos(PrimaryIndexSlot);
}

TEST_F(OptimizerRulesTest, TheShortestKeyLeadingWithTheColumnIsChosen) {
  TDataCursor& Cursor = Open("Stock");
  // ByQty, ByQtyDown and ByQtyNote lead with Qty; ByQty is the first of the
  // two shortest.
  ASSERT_TRUE(Cursor.ChangeToIndexForFields(sQty, false));
  EXPECT_EQ(Cursor.GetIndexPos(), ByQtySlot);
  // A text column: the index of the asked case rule.
  ASSERT_TRUE(Cursor.ChangeToIndexForFields(sName, true));
  EXPECT_EQ(Cursor.GetIndexPos(), ByNameNoCaseSlot);
  ASSERT_TRUE(Cursor.ChangeToIndexForFields(sName, false));
  EXPECT_EQ(Cursor.GetIndexPos(), ByNameSlot);
  // No index leads with Note.
  EXPECT_FALSE(Cursor.ChangeToIndexForFields(sNote, false));
  EXPECT_EQ(Cursor.GetIndexPos(), ByNameSlot);
}

TEST_F(OptimizerRulesTest, AndChainsPutTheIndexedConditionFirst) {
  TDataCursor& Cursor = Open("Stock");
  TFilter* Filter = Cursor.AddFilter({.Text = "Note = 'x' AND Qty = 7"});
  EXPECT_TRUE(Filter->GetRewritten());
  EXPECT_EQ(Filter->GetOptimizeLevel(), olPartial);
  const TExpToken* Root = Filter->GetExpression();
  ASSERT_NE(Root->LeftToken->LeftToken, nullptr);
  EXPECT_EQ(Root->LeftToken->LeftToken->FieldName, "Qty");
  EXPECT_EQ(Root->LeftToken->OptimizeLevel, olFull);
  EXPECT_EQ(Root->RightToken->OptimizeLevel, olNone);
  // Already in order: nothing moves.
  TFilter* Ordered = Cursor.AddFilter({.Text = "Qty = 7 AND Note = 'x'"});
  EXPECT_FALSE(Ordered->GetRewritten());
  // The cursor keeps its index and its place after rating.
  EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
}

TEST_F(OptimizerRulesTest, RatingAndEvaluatingKeepTheCursorsIndexAndPlace) {
  TDataCursor& Cursor = Open("Stock");
  Cursor.SetIndexPos(ByNameSlot);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  // Rating visits the indexes of Qty, Small and the primary index.
  TFilter* Filter =
      Cursor.AddFilter({.Text = "NOT (Qty = 7) AND Small > 0"}, {.EstimateCosts = true});
  EXPECT_EQ(Cursor.GetIndexPos(), ByNameSlot);
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  // By name: NULL (3), Ann (4), Kim (6), Mia (1), Zed (2), bob (5).
  EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), 6);
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Cursor.GetIndexPos(), ByNameSlot);
  EXPECT_EQ(Walk(Cursor), (TIDs{4, 6, 1, 5}));
}

TEST_F(OptimizerRulesTest, EstimatesCountKeysAndCostKeyBytes) {
  TDataCursor& Cursor = Open("Stock");
  TFilter* Filter = Cursor.AddFilter({.Text = "Qty >= 5"}, {.EstimateCosts = true});
  const TExpToken* Root = Filter->GetExpression();
  EXPECT_EQ(Root->EstimatedCount, 4);
  // ByQty's key: has-value byte, 4 bytes, record ID: 9 bytes, uncompressed.
  EXPECT_EQ(Root->EstimatedCost, 4 * 9 + (4 * 9 * 4) / 10);
  // An OR sums its sides; an AND takes the smaller count.
  TFilter* Either = Cursor.AddFilter({.Text = "Qty = 3 OR Qty = 12"}, {.EstimateCosts = true});
  EXPECT_EQ(Either->GetExpression()->EstimatedCount, 2);
  TFilter* Both = Cursor.AddFilter({.Text = "Qty > 4 AND Small = 2"}, {.EstimateCosts = true});
  EXPECT_EQ(Both->GetExpression()->EstimatedCount, 2);
  EXPECT_EQ(Both->GetOptimizeLevel(), olFull);
}

TEST(OptimizerLevels, AndAndOrRules) {
  const struct {
    TOptimizeLevel L, R, And, Or;
  } Cases[] = {
      {olFull, olFull, olFull, olFull},          {olNone, olNone, olNone, olNone},
      {olPartial, olFull, olPartial, olPartial}, {olPartial, olPartial, olPartial, olPartial},
      {olNone, olFull, olPartial, olNone},       {olPartial, olNone, olPartial, olNone},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(TFilterOptimizer::EvaluateAndOptimizeLevels(Case.L, Case.R), Case.And);
    EXPECT_EQ(TFilterOptimizer::EvaluateOrOptimizeLevels(Case.L, Case.R), Case.Or);
    EXPECT_EQ(TFilterOptimizer::EvaluateAndOptimizeLevels(Case.R, Case.L), Case.And);
  }
}

}  // namespace
}  // namespace vorlex::testing
