// Which filtered sets keep filter keys: those holding no more than the
// threshold's share of the table's physical records (1 % by default), and
// only while the cursor walks an index without a range.
#include <string>

#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class FilterKeyThresholdTest : public OptimizerTest {
 protected:
  // "Stock" with Qty 0 ... Rows - 1, one row each.
  TDataCursor& Fill(int Rows) {
    MakeStock("Stock", true);
    TDataCursor& Cursor = Open("Stock");
    for (int i = 0; i < Rows; ++i) Append(Cursor, {.Qty = i});
    return Cursor;
  }

  // Whether Text, activated on Cursor, leaves filter keys, and how many.
  static std::pair<bool, std::int32_t> KeysOf(TDataCursor& Cursor, const std::string& Text) {
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    Cursor.ActivateFilter(Filter);
    const bool Serves = Cursor.FilterKeys().Serves();
    const std::int32_t Count = Serves ? Cursor.FilterKeys().GetFilterKeyCount() : 0;
    Cursor.DropFilter(Filter);
    return {Serves, Count};
  }
};

TEST_F(FilterKeyThresholdTest, OnlySetsWithinTheThresholdKeepFilterKeys) {
  TDataCursor& Cursor = Fill(10000);
  Cursor.SetIndexPos(ByQtySlot);
  struct TCase {
    std::uint8_t Threshold;
    const char* Filter;
    bool Keys;
    std::int32_t Count;
  };
  const TCase Cases[] = {
      {1, "Qty < 50", true, 50},      // 0.5 %
      {1, "Qty < 100", true, 100},    // exactly 1 %
      {1, "Qty < 101", false, 0},     // just above
      {1, "Qty < 200", false, 0},     // 2 %
      {2, "Qty < 200", true, 200},    // within a raised threshold
      {1, "Qty > 100000", false, 0},  // an empty set keeps none
      {0, "Qty = 7", false, 0},       // threshold 0: never
      {100, "Qty >= 0", true, 10000},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Filter) + " at " + std::to_string(Case.Threshold));
    const TThresholdScope Scope(Case.Threshold);
    EXPECT_EQ(KeysOf(Cursor, Case.Filter), std::make_pair(Case.Keys, Case.Count));
  }
}

// The keys are read under the table's own lock: a caller that holds the
// table (a query's execution) still holds it once they are built.
TEST_F(FilterKeyThresholdTest, ACallersHoldOfTheTableOutlivesTheKeyBuild) {
  TDataCursor& Cursor = Fill(1000);
  Cursor.SetIndexPos(ByQtySlot);
  Cursor.ReadLockTable();
  TFilter* Filter = Cursor.AddFilter({.Text = "Qty = 7"});
  Cursor.ActivateFilter(Filter);
  ASSERT_TRUE(Cursor.FilterKeys().Serves());
  EXPECT_TRUE(Cursor.GetTable()->ReadLockIsHeld());
  Cursor.ReadUnlockTable();
  EXPECT_FALSE(Cursor.GetTable()->ReadLockIsHeld());
  Cursor.DropFilter(Filter);
}

TEST_F(FilterKeyThresholdTest, RangesPhysicalOrderAndOtherIndexesKeepNone) {
  TDataCursor& Cursor = Fill(300);
  const TThresholdScope Scope(100);
  TFilter* Filter = Cursor.AddFilter({.Text = "Qty < 20"});
  Cursor.ActivateFilter(Filter);
  EXPECT_TRUE(Cursor.FilterKeys().Serves());
  EXPECT_EQ(Cursor.FilterKeys().GetBuiltIndexPos(), PrimaryIndexSlot);

  // A switch of index builds them for the new one.
  Cursor.SetIndexPos(ByQtyDownSlot);
  EXPECT_TRUE(Cursor.FilterKeys().Serves());
  EXPECT_EQ(Cursor.FilterKeys().GetBuiltIndexPos(), ByQtyDownSlot);

  // A range narrows the index walk itself.
  Cursor.SetIndexPos(ByQtySlot);
  std::vector<std::uint8_t> Low(Cursor.GetRecordSize()), High(Cursor.GetRecordSize());
  Cursor.InitRecord(Low.data());
  Cursor.InitRecord(High.data());
  const std::int32_t From = 5, To = 15;
  Cursor.PutField(sQty, Low.data(), &From, false, false);
  Cursor.PutField(sQty, High.data(), &To, false, false);
  Cursor.SetRange(TSearchData::Record, Low.data(), 1, High.data(), 1);
  EXPECT_FALSE(Cursor.FilterKeys().GetBuilt());
  EXPECT_EQ(Cursor.GetRecordCount(), 11);
  Cursor.ResetRange();
  EXPECT_TRUE(Cursor.FilterKeys().Serves());

  Cursor.SetIndexPos(PhysicalOrderPosition);
  EXPECT_FALSE(Cursor.FilterKeys().GetBuilt());
  Cursor.SetIndexPos(ByQtySlot);
  EXPECT_TRUE(Cursor.FilterKeys().Serves());

  Cursor.DeactivateFilter(Filter);
  EXPECT_FALSE(Cursor.FilterKeys().GetBuilt());
  Cursor.ActivateFilter(Filter);
  EXPECT_TRUE(Cursor.FilterKeys().Serves());
  Cursor.CloseCursor(false);
  EXPECT_FALSE(Cursor.FilterKeys().GetBuilt());
}

}  // namespace
}  // namespace vorlex::testing
