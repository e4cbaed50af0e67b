// The data file's cache reads ahead as far as the cursor says the following
// records belong to its set: a walk over a cold cache reads many records per
// read of the file, in either direction and in either order, and still
// delivers exactly the records of the set.
#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

class ReadAheadTest : public NavigationTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ReadAheadTest, ColdWalksReadManyRecordsPerFileRead) {
  MakeItems();
  TModel Model;
  {
    TDataCursor& Writer = OpenItems();
    // Slots in insertion order, with every seventh record gone: the index
    // order follows the slots, and the gaps must be skipped or bridged.
    for (int i = 0; i < 400; ++i) {
      const std::int32_t Slot = Insert(Writer, i);
      Model[Slot] = Writer.Records().GetLastRecordID();
    }
    for (auto At = Model.begin(); At != Model.end();) {
      if (At->first % 7 == 3) {
        Remove(Writer, At->first);
        At = Model.erase(At);
      } else {
        ++At;
      }
    }
    Cursors.clear();
  }
  TDataCursor& Cursor = OpenItems();
  Cursor.SetIndexPos(GetParam());
  TDataFile& File = *Cursor.GetTable()->DataFile;
  ASSERT_GT(File.ReadAheadCapacity, 8);
  const std::vector<std::int32_t> Forward = Order(Model, GetParam());
  const std::vector<std::int32_t> Backward(Forward.rbegin(), Forward.rend());

  for (bool Back : {false, true}) {
    SCOPED_TRACE(Back);
    File.FreeBuffers();
    const std::uint32_t ReadsBefore = File.Reads;
    const std::int64_t QuestionsBefore = Cursor.Navigation().GetReadAheadQuestions();
    std::vector<std::int32_t> Seen;
    if (Back) {
      Cursor.SetToEnd();
      while (Cursor.GetPriorRecord(nullptr) == 0) Seen.push_back(CurrentID(Cursor));
    } else {
      Cursor.SetToBegin();
      while (Cursor.GetNextRecord(nullptr) == 0) Seen.push_back(CurrentID(Cursor));
    }
    EXPECT_EQ(Seen, Back ? Backward : Forward);
    const std::uint32_t Reads = File.Reads - ReadsBefore;
    // One read per record without read-ahead; runs of six live slots
    // between the gaps at least.
    EXPECT_GT(Reads, 0u);
    EXPECT_LE(Reads * 5, Seen.size());
    EXPECT_GT(Cursor.Navigation().GetReadAheadQuestions(), QuestionsBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(ByIndexAndPhysically, ReadAheadTest,
                         ::testing::Values(PrimaryIndexSlot, PhysicalOrderPosition));

TEST_F(NavigationTest, ReadAheadCountsTheCursorsFollowingRecords) {
  MakeItems();
  TDataCursor& Cursor = OpenItems();
  for (int i = 0; i < 40; ++i) Insert(Cursor, i);
  Remove(Cursor, 12);
  Cursor.SetIndexPos(PhysicalOrderPosition);
  Cursor.SetToBegin();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Cursor.GetNextRecord(nullptr), 0);
  ASSERT_EQ(Cursor.GetPhysicalRecordNumber(), 10);
  // From slot 10 forward: 11, the bridged gap at 12, then 13 onwards; the
  // count never exceeds what is asked, and stops at the end of the table.
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(5, TReadDirection::Forward), 5);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::Forward), 30);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::Backward), 9);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(1, TReadDirection::Forward), 1);
  EXPECT_EQ(Cursor.GetNumReadAheadRecords(100, TReadDirection::None), 1);
  // The data file asks through the counter the cursor installed, bounded
  // by its own limit; a read without a cursor takes one record.
  TDataFile& File = *Cursor.GetTable()->DataFile;
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadForward), std::min(30, File.ReadAheadCapacity));
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadBackward), 9);
  EXPECT_EQ(File.GetReadAheadBuffers(nullptr, ReadForward), 1);
  EXPECT_EQ(File.GetReadAheadBuffers(&Cursor, ReadNoDirection), 1);
}

}  // namespace
}  // namespace vorlex::testing
