// What activating and counting a filter reads from the data file: an
// index-served set that keeps filter keys is counted without reading its
// records (the keys are read when positioning first walks the set), and a
// set judged record by record reads its candidates many to a read.
#include <string>
#include <vector>

#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class FilterReadsTest : public OptimizerTest {
 protected:
  static constexpr int Rows = 4000;

  // Rows rows whose Qty values are scattered over the physical order.
  TDataCursor& Fill(const std::string& Name, bool Indexed) {
    MakeStock(Name, Indexed);
    TDataCursor& Cursor = Open(Name);
    for (int i = 0; i < Rows; ++i)
      Append(Cursor, {.Name = "n" + std::to_string(i), .Qty = (i * 1543) % Rows});
    return Cursor;
  }
  static std::uint32_t Reads(TDataCursor& Cursor) { return Cursor.GetTable()->DataFile->Reads; }
};

TEST_F(FilterReadsTest, CountingAKeyedSetReadsNoRecordsAndWalkingItReadsThem) {
  const TThresholdScope Scope(100);
  TDataCursor& Cursor = Fill("Stock", true);
  TFilter* Filter = Cursor.AddFilter({.Text = "Qty < 40"});
  const std::uint32_t Before = Reads(Cursor);
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Cursor.GetRecordCount(), 40);
  // The reposition reads the current record and its neighbours at most.
  EXPECT_LE(Reads(Cursor) - Before, 3u);
  EXPECT_FALSE(Cursor.FilterKeys().GetBuilt());

  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  int Walked = 0;
  while (Cursor.GetNextRecord(Buffer.data()) == 0) ++Walked;
  EXPECT_EQ(Walked, 40);
  EXPECT_TRUE(Cursor.FilterKeys().GetBuilt());
  EXPECT_EQ(Cursor.FilterKeys().GetFilterKeyCount(), 40);
  Cursor.CloseCursor(false);
}

TEST_F(FilterReadsTest, ARecordScanReadsManyCandidatesAtATime) {
  TDataCursor& Cursor = Fill("Bare", false);
  TFilter* Filter = Cursor.AddFilter({.Text = "Qty >= 100 AND Qty < 3100"});
  const std::uint32_t Before = Reads(Cursor);
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Cursor.GetRecordCount(), 3000);
  EXPECT_GT(Reads(Cursor) - Before, 0u);
  EXPECT_LE((Reads(Cursor) - Before) * 10, static_cast<std::uint32_t>(Rows));
  Cursor.CloseCursor(false);
}

}  // namespace
}  // namespace vorlex::testing
