// Activating a filter re-finds the current record in the new set. When that
// record lies outside the set, the cursor may reach the set's nearest record
// through the filter keys (one descent) instead of walking the index key by
// key; both ways must leave the cursor on the same record with the same
// crack flags. One scripted session runs twice on identical tables: with the
// threshold at 0 no filter keys are kept and every reposition walks; at 100
// every set keeps filter keys.
#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int RowCount = 3000;
constexpr int QtyValues = 1500;

class FilteredRepositionTest : public OptimizerTest {
 protected:
  struct TRun {
    std::vector<std::string> Trace;
    // Repositions that started outside the new set and found filter keys.
    int KeyedRepositions = 0;
  };

  TRun Run(const std::string& Table, std::uint8_t Threshold) {
    const TThresholdScope Scope(Threshold);
    MakeStock(Table, true);
    TDataCursor& Cursor = Open(Table);
    std::mt19937 Random(20261213u);
    auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    for (int i = 0; i < RowCount; ++i) {
      TStockRow Row;
      // A few NULLs sort before every value.
      if (Pick(40) != 0) Row.Qty = Pick(QtyValues);
      Row.Small = static_cast<std::int16_t>(Pick(3));
      Append(Cursor, Row);
    }
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    TRun Result;
    auto Note = [&](const std::string& What) {
      const std::uint16_t Code = Cursor.GetCurrentRecord(Buffer.data());
      std::ostringstream Out;
      Out << What << ": " << Code << ' ' << TCursorRecords::GetRecordID(Buffer.data()) << " #"
          << Cursor.GetRecordNumber() << (Cursor.GetAtBOF() ? " bof" : "")
          << (Cursor.GetAtEOF() ? " eof" : "");
      // The crack flags show in the records the next moves read.
      const std::uint16_t Next = Cursor.GetNextRecord(Buffer.data());
      Out << " next " << Next << ':' << TCursorRecords::GetRecordID(Buffer.data());
      const std::uint16_t Prior = Cursor.GetPriorRecord(Buffer.data());
      Out << " prior " << Prior << ':' << TCursorRecords::GetRecordID(Buffer.data());
      Result.Trace.push_back(Out.str());
    };
    // A random filter whose set is small (one value, a short span, a span
    // cut by another field), at an end of the index, or empty.
    auto RandomFilter = [&]() -> std::string {
      const int Low = Pick(QtyValues);
      switch (Pick(7)) {
        case 0:
          return "Qty = " + std::to_string(Low);
        case 1:
          return "Qty >= " + std::to_string(Low) + " AND Qty <= " + std::to_string(Low + 3);
        case 2:
          return "Qty > " + std::to_string(Low) + " AND Qty < " + std::to_string(Low + 20) +
                 " AND Small = 1";
        case 3:
          return "Qty < 4";
        case 4:
          return "Qty > " + std::to_string(QtyValues - 5);
        case 5:
          return "Qty = " + std::to_string(QtyValues + 7);  // empty
        default:
          return "Qty IS NULL";
      }
    };
    // Where the cursor starts: on a random record, at either end record,
    // before the first or after the last.
    auto Start = [&](int How) {
      switch (How) {
        case 0:
          Cursor.SetToBegin();
          return "bof";
        case 1:
          Cursor.SetToEnd();
          return "eof";
        case 2:
          Cursor.SetToBegin();
          Cursor.GetNextRecord(Buffer.data());
          return "first";
        case 3:
          Cursor.SetToEnd();
          Cursor.GetPriorRecord(Buffer.data());
          return "last";
        default:
          Cursor.SetToRecordNumber(1 + Pick(std::max(Cursor.GetRecordCount(), 1)));
          return "random";
      }
    };
    const std::uint8_t Slots[] = {ByQtySlot, ByQtyDownSlot, ByQtyNoteSlot};
    for (const std::uint8_t Slot : Slots) {
      Cursor.SetIndexPos(Slot);
      for (int Round = 0; Round < 40; ++Round) {
        // From the whole table.
        const std::string First = RandomFilter();
        const char* From = Start(Round % 8);
        TFilter* Filter = Cursor.AddFilter({.Text = First});
        Cursor.ActivateFilter(Filter);
        Result.KeyedRepositions += Cursor.FilterKeys().GetBuilt() ? 1 : 0;
        Note("slot " + std::to_string(Slot) + " from " + From + " to " + First);
        // From one filtered set to another, as a re-executed query does:
        // the cursor stands on a record of the old set.
        if (Round % 2 == 0) Start(Round % 5 == 0 ? Round % 4 : 4);
        Note("moved in " + First);
        const std::string Second = RandomFilter();
        Cursor.DropFilter(Filter);
        Filter = Cursor.AddFilter({.Text = Second});
        Cursor.ActivateFilter(Filter);
        Result.KeyedRepositions += Cursor.FilterKeys().GetBuilt() ? 1 : 0;
        Note("then " + Second);
        Cursor.DropFilter(Filter);
      }
    }
    Cursor.CloseCursor(false);
    return Result;
  }
};

TEST_F(FilteredRepositionTest, RepositionThroughFilterKeysMatchesTheWalk) {
  const TRun Walked = Run("Walked", 0);
  const TRun Keyed = Run("Keyed", 100);
  // The runs did what they are for: one never kept filter keys, the other
  // read them for repositions onto small sets.
  EXPECT_EQ(Walked.KeyedRepositions, 0);
  EXPECT_GT(Keyed.KeyedRepositions, 10);
  ASSERT_EQ(Walked.Trace.size(), Keyed.Trace.size());
  for (std::size_t i = 0; i < Walked.Trace.size(); ++i)
    EXPECT_EQ(Walked.Trace[i], Keyed.Trace[i]) << "step " << i;
}

}  // namespace
}  // namespace vorlex::testing
