// Counts of key ranges from the key counts of branch entries, against a
// model that compares every key of the index with the range's ends: random
// ranges of values, prefixes and NULLs over a text index under a collation
// (where texts differing in case, accents and hyphens sort between others)
// and over a descending number index, on a tree several levels deep.
#include <random>
#include <string>

#include "engine/cursor/optimizer/key_intervals.h"
#include "engine/foundation/types/index_keys.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class IndexedCountsTest : public OptimizerTest {
 protected:
  // Every key of the current index (one per live record).
  static std::vector<std::vector<char>> Keys(TDataCursor& Cursor) {
    std::vector<std::vector<char>> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      std::vector<char> Key(MaxKeyBufferSize);
      Cursor.GetKeyValues(Buffer.data(), Key.data());
      Result.push_back(Key);
    }
    return Result;
  }

  static std::int32_t ModelCount(TDataCursor& Cursor, const std::vector<std::vector<char>>& Keys,
                                 const TKeyInterval& Range) {
    std::int32_t Count = 0;
    const std::uint16_t Length = Cursor.GetKeyLength();
    for (const std::vector<char>& Key : Keys)
      if (Cursor.CompareKeys(Key.data(), Range.Low.data(), Length) >= 0 &&
          Cursor.CompareKeys(Key.data(), Range.High.data(), Length) <= 0)
        ++Count;
    return Count;
  }
};

TEST_F(IndexedCountsTest, RangeCountsMatchEveryKeyComparedWithTheEnds) {
  MakeStock("Stock", true, 0x0407);
  TDataCursor& Cursor = Open("Stock");
  std::mt19937 Random(77);
  const auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  static const char Letters[] = {'a', 'A', 'b', 'B', '-', '\xE9', 'E', 'z'};
  const auto Text = [&] {
    std::string Value;
    for (int i = Pick(5); i > 0; --i) Value += Letters[Pick(8)];
    return Value;
  };
  // Enough rows for branch pages on 1,024-byte index pages.
  for (int i = 0; i < 1200; ++i) {
    TStockRow Row;
    if (Pick(10) != 0) Row.Name = Text();
    if (Pick(10) != 0) Row.Qty = Pick(50);
    Append(Cursor, Row);
  }
  const struct {
    std::uint8_t Slot;
    std::uint16_t Field;
  } Indexes[] = {{ByNameSlot, sName}, {ByNameNoCaseSlot, sName}, {ByQtyDownSlot, sQty}};
  for (const auto& Index : Indexes) {
    Cursor.SetIndexPos(Index.Slot);
    const std::vector<std::vector<char>> All = Keys(Cursor);
    const TKeyIntervals Intervals(Cursor.Tree());
    const auto Part = [&] {
      std::vector<char> Value(Intervals.PartLength() + 64, 0);
      Value[0] = 1;
      if (Index.Field == sName) {
        const std::string Name = Text();
        PrepareDataForIndex(VORLEX_TYPE_ZSTRING, 13, Name.c_str(), Value.data(),
                            Cursor.Tree().GetCaseInsensitive(), 0x0407);
      } else {
        const std::int32_t Qty = Pick(52) - 1;
        PrepareDataForIndex(VORLEX_TYPE_INT32, 4, reinterpret_cast<const char*>(&Qty), Value.data(),
                            false, 0);
      }
      return Value;
    };
    for (int i = 0; i < 150; ++i) {
      const std::vector<char> A = Part();
      const std::vector<char> B = Part();
      const TKeyInterval Ranges[] = {
          Intervals.Equal(A.data()),  Intervals.AtLeast(A.data()),
          Intervals.AtMost(B.data()), Intervals.Between(A.data(), B.data()),
          Intervals.Nulls(),          Intervals.All()};
      for (const TKeyInterval& Range : Ranges) {
        const std::int32_t Model = ModelCount(Cursor, All, Range);
        EXPECT_EQ(Cursor.CountIndexedRecords(Range.Low.data(), Range.High.data()), Model);
        TRecordsBitmap Set;
        Set.SetNumOfBits(Cursor.GetTable()->GetPhysicalRecordsUsed());
        Cursor.Filters().NavigateIndexedRecords(Range.Low.data(), Range.High.data(), Set);
        EXPECT_EQ(Set.GetTotalBitsSet(), Model);
      }
    }
    EXPECT_EQ(Cursor.CountIndexedRecords(Intervals.All().Low.data(), Intervals.All().High.data()),
              1200);
  }
}

}  // namespace
}  // namespace vorlex::testing
