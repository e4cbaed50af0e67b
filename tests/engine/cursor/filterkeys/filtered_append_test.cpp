// A record appended through a filtered cursor: one the filters accept is the
// current record after the post, counted and walked in its place, whether
// positioning goes through filter keys or walks the index; one they reject
// leaves the cursor on the set's next record in index order (or after its
// end), never on a record outside the set. A cursor standing before the
// first or after the last record, or on an empty set, stands on the new
// record all the same, also when it becomes the first or the last.
#include <string>
#include <vector>

#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class FilteredAppendTest : public OptimizerTest {
 protected:
  // Qty of the cursor's current record; -1 when it has none.
  static std::int32_t CurrentQty(TDataCursor& Cursor) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    if (const std::uint16_t Code = Cursor.GetCurrentRecord(Buffer.data()); Code != 0) {
      return -1;
    }
    std::int32_t Qty = 0;
    bool Empty = true;
    Cursor.GetField(sQty, Buffer.data(), &Qty, Empty);
    return Empty ? -1 : Qty;
  }
};

TEST_F(FilteredAppendTest, AnAcceptedRecordIsCurrentAfterItsPost) {
  struct TCase {
    std::uint8_t Threshold;  // 100: filter keys serve; 0: the index is walked
    std::uint8_t Slot;
  };
  const TCase Cases[] = {{100, ByQtySlot},
                         {0, ByQtySlot},
                         {100, PrimaryIndexSlot},
                         {0, PrimaryIndexSlot},
                         {100, ByQtyDownSlot}};
  int Table = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("threshold " + std::to_string(Case.Threshold) + ", index " +
                 std::to_string(Case.Slot));
    const TThresholdScope Scope(Case.Threshold);
    const std::string Name = "Stock" + std::to_string(++Table);
    MakeStock(Name, true);
    TDataCursor& Cursor = Open(Name);
    for (int i = 0; i < 200; ++i) Append(Cursor, {.Name = "n" + std::to_string(i), .Qty = i});
    Cursor.SetIndexPos(Case.Slot);
    TFilter* Filter = Cursor.AddFilter({.Text = "Qty >= 50 AND Qty < 60"});
    Cursor.ActivateFilter(Filter);
    ASSERT_EQ(Cursor.GetRecordCount(), 10);

    // From before the first record, from after the last and from the
    // middle of the set.
    Cursor.SetToBegin();
    Append(Cursor, {.Name = "a", .Qty = 55});
    EXPECT_EQ(CurrentQty(Cursor), 55);
    Cursor.SetToEnd();
    // By the primary key the newest record is the last.
    Append(Cursor, {.Name = "b", .Qty = 51});
    EXPECT_EQ(CurrentQty(Cursor), 51);
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    Append(Cursor, {.Name = "c", .Qty = 58});
    EXPECT_EQ(CurrentQty(Cursor), 58);
    EXPECT_EQ(Cursor.GetRecordCount(), 13);
    if (Case.Threshold == 100) {
      EXPECT_TRUE(Cursor.FilterKeys().Serves());
    }

    // The walk from the new record goes on in index order.
    const std::int32_t Here = CurrentQty(Cursor);
    if (Cursor.GetNextRecord(Buffer.data()) == 0) {
      std::int32_t Next = 0;
      bool Empty = true;
      Cursor.GetField(sQty, Buffer.data(), &Next, Empty);
      if (Case.Slot == ByQtySlot) {
        EXPECT_GE(Next, Here);
      }
      if (Case.Slot == ByQtyDownSlot) {
        EXPECT_LE(Next, Here);
      }
    }

    // A rejected record is not current: the cursor stands on a record of
    // the set or at an end.
    Cursor.SetToBegin();
    ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    Append(Cursor, {.Name = "d", .Qty = 7});
    const std::int32_t After = CurrentQty(Cursor);
    EXPECT_NE(After, 7);
    if (After != -1) {
      EXPECT_TRUE(After >= 50 && After < 60) << After;
    }
    EXPECT_EQ(Cursor.GetRecordCount(), 13);

    // Into an empty set: the cursor stood before the first and after the
    // last record at once.
    TFilter* Empty = Cursor.AddFilter({.Text = "Qty >= 1000"});
    Cursor.DropFilter(Filter);
    Cursor.ActivateFilter(Empty);
    ASSERT_EQ(Cursor.GetRecordCount(), 0);
    Append(Cursor, {.Name = "e", .Qty = 1500});
    EXPECT_EQ(CurrentQty(Cursor), 1500);
    EXPECT_EQ(Cursor.GetRecordCount(), 1);
    Cursor.SetToBegin();
    ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
    EXPECT_EQ(CurrentQty(Cursor), 1500);
    Cursor.CloseCursor(false);
  }
}

}  // namespace
}  // namespace vorlex::testing
