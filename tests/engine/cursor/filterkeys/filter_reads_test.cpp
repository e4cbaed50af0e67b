// What activating and counting a filter reads from the data file: an
// index-served set that keeps filter keys is counted without reading its
// records (the keys are read when positioning first walks the set), and a
// set judged record by record reads its candidates many to a read; walking
// the keys of a set larger than the data cache finds cached the records the
// keys' build read last.
#include <algorithm>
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
  static std::uint32_t Reads(TDataCursor& Cursor) {
    return Cursor.GetTable()->GetDataFile()->Statistics().Reads;
  }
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

// Keys that follow the record numbers (the primary index over IDs given out
// in turn) are walked in the order their records lie in. A set twice the
// size of the data cache, its records far apart, is read for its keys and
// again by the walk, round after round: the records the build leaves cached
// must be the ones the walk meets first (and the walk's last ones those the
// next build meets first), or each is pushed out just before it is wanted
// and every record is read twice per round.
TEST_F(FilterReadsTest, BuildingAndWalkingTheKeysOfASetLargerThanTheCacheReadEachRecordOnce) {
  const TThresholdScope Scope(100);
  const TCacheLimitScope SmallCache(&TEngineTableSettings::MaxTableDataBufferSize, 4096);
  TDataCursor& Cursor = Fill("Stock", true);
  const std::int32_t Capacity = Cursor.GetTable()->GetDataFile()->CacheCapacity();
  ASSERT_GT(Capacity, 4);
  const std::int32_t Set = 2 * Capacity;
  ASSERT_LT(Set * 20, Rows);
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  for (int Round = 0; Round < 3; ++Round) {
    TFilter* Filter = Cursor.AddFilter({.Text = "Qty < " + std::to_string(Set)});
    Cursor.ActivateFilter(Filter);
    ASSERT_EQ(Cursor.GetRecordCount(), Set);
    const std::uint32_t Before = Reads(Cursor);
    Cursor.SetToBegin();
    TIDs IDs;
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      IDs.push_back(TCursorRecords::GetRecordID(Buffer.data()));
    const std::uint32_t Read = Reads(Cursor) - Before;
    ASSERT_TRUE(Cursor.FilterKeys().GetBuilt());
    ASSERT_EQ(IDs.size(), static_cast<std::size_t>(Set));
    EXPECT_TRUE(std::is_sorted(IDs.begin(), IDs.end()));
    // From the second round on, the cache holds what the last walk left.
    if (Round > 0) {
      EXPECT_LE(Read, static_cast<std::uint32_t>(Set)) << Round;
    }
    Cursor.DropFilter(Filter);
  }
  Cursor.CloseCursor(false);
}

}  // namespace
}  // namespace vorlex::testing
