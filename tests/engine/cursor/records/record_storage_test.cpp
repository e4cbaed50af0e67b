// The free-record chain of a table as a cursor keeps it: deleted slots are
// used again, last deleted first, before the file grows.
#include <limits>

#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {
namespace {

// The tests take slots and blocks from the cursor's Records(), give them back to the free chain
// and check which number comes out next. Insert and Delete do this for records, and local lambdas
// do the same for blocks. A deleted slot's header holds the number of the next free one in place
// of its own, and 0 ends the chain; Link reads it. Each record or block that is fetched is handed
// back with PutRecord or PutBlock before the next step.
class RecordStorageTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    MakeItems();
    Cursor = &OpenItems(true);
  }

  // Takes the next free slot, makes it a live record and answers its number.
  std::int32_t Insert() {
    TRecord* Record = nullptr;
    Cursor->Records().GetNextFreeRecord(Record);
    const std::int32_t Number = Record->Number;
    // A slot taken from the chain held a link in these bytes; by now it must hold its own number.
    EXPECT_EQ(TCursorRecords::GetRecordNo(Record->Bytes()), Number);
    Record->SetStatus(RecordStatusLive);
    // The record ID comes from its own counter, so a reused slot gets a new ID.
    Record->SetID(Cursor->Records().GetNextRecordID());
    Cursor->Records().PutRecord(Record);
    return Number;
  }

  void Delete(std::int32_t Number) {
    TRecord* Record = nullptr;
    ASSERT_TRUE(Cursor->Records().GetRecord(Number, false, 0, Record, true));
    // This puts the slot at the head of the chain, with its header linking to the former head.
    Cursor->Records().SetNextFreeRecord(Record);
    Cursor->Records().PutRecord(Record);
  }

  // Header bytes 1-4 of a slot as stored.
  std::int32_t Link(std::int32_t Number) {
    TRecord* Record = nullptr;
    EXPECT_TRUE(Cursor->Records().GetRecord(Number, false, 0, Record, false));
    const std::int32_t Next = TCursorRecords::GetRecordNo(Record->Bytes());
    // The number is a chain link only while the slot is deleted; in a live record it would be the
    // record's own.
    EXPECT_EQ(Record->GetStatus(), RecordStatusDeleted);
    Cursor->Records().PutRecord(Record);
    return Next;
  }

  TDataCursor* Cursor = nullptr;
};

TEST_F(RecordStorageTest, DeletedSlotsAreReusedLastDeletedFirst) {
  for (std::int32_t Expected = 1; Expected <= 8; ++Expected) EXPECT_EQ(Insert(), Expected);
  // With no deleted slot the next free number is one past the last record.
  EXPECT_EQ(Cursor->Records().GetNextFreeRecordNumber(), 9);
  // After this the head is 7 and 7 links to 0; deleting 3 then makes 3 the head, linking to 7.
  Delete(7);
  Delete(3);
  // The chain is kept in the files.
  Cursor->CloseCursor(false);
  Cursor->OpenCursor();
  EXPECT_EQ(Cursor->Records().GetNextFreeRecordNumber(), 3);
  EXPECT_EQ(Link(3), 7);
  EXPECT_EQ(Link(7), 0);
  // KeepNumber leaves a deleted record's chain link alone.
  TRecord* Deleted = nullptr;
  ASSERT_TRUE(Cursor->Records().GetRecord(3, false, 0, Deleted, true));
  EXPECT_EQ(TCursorRecords::GetRecordNo(Deleted->Bytes()), 7);
  Cursor->Records().PutRecord(Deleted);
  EXPECT_EQ(Insert(), 3);
  EXPECT_EQ(Insert(), 7);
  // The chain is used up after 3 and 7, so the file grows again.
  EXPECT_EQ(Insert(), 9);
  // Eight inserts and three more make 11, although the highest slot is 9: IDs aren't reused with
  // their slots.
  EXPECT_EQ(Cursor->Records().GetLastRecordID(), 11);

  // Reading a live record with KeepNumber stamps its own number.
  TRecord* Record = nullptr;
  ASSERT_TRUE(Cursor->Records().GetRecord(5, false, 0, Record, true));
  EXPECT_EQ(TCursorRecords::GetRecordNo(Record->Bytes()), 5);
  Cursor->Records().PutRecord(Record);
}

TEST_F(RecordStorageTest, ACachedUpdatesTableNeverReusesDeletedSlots) {
  // Set before the first insert. Without the flag the last insert would get slot 1 back.
  Cursor->Flags().IsCacheTable = true;
  EXPECT_EQ(Insert(), 1);
  EXPECT_EQ(Insert(), 2);
  Delete(1);
  EXPECT_EQ(Insert(), 3);
}

TEST_F(RecordStorageTest, FreedBlocksAreReusedLastFreedFirst) {
  const auto Take = [&] {
    TBlock* Block = nullptr;
    Cursor->Records().GetNextFreeBlock(Block);
    // The number is read before PutBlock, after which the block is no longer the caller's to use.
    const std::int32_t Number = Block->Number;
    Cursor->Records().PutBlock(Block);
    return Number;
  };
  const auto Free = [&](std::int32_t Number) {
    TBlock* Block = nullptr;
    ASSERT_TRUE(Cursor->Records().GetBlock(Number, false, 1, Block));
    Cursor->Records().SetNextFreeBlock(Block);
    Cursor->Records().PutBlock(Block);
  };
  const auto Next = [&](std::int32_t Number) {
    TBlock* Block = nullptr;
    EXPECT_TRUE(Cursor->Records().GetBlock(Number, false, 1, Block));
    const std::int32_t Link = Block->GetNextNumber();
    Cursor->Records().PutBlock(Block);
    return Link;
  };
  for (std::int32_t Expected = 1; Expected <= 4; ++Expected) EXPECT_EQ(Take(), Expected);
  // Freeing 4 and then 2 gives the chain 2, 4, 0.
  Free(4);
  Free(2);
  EXPECT_EQ(Cursor->Records().GetNextFreeBlockNumber(), 2);
  EXPECT_EQ(Next(2), 4);
  EXPECT_EQ(Next(4), 0);
  EXPECT_EQ(Take(), 2);
  // The old link to 4 must be gone from the block, while the chain itself still goes on to 4, as
  // the next take shows.
  EXPECT_EQ(Next(2), 0);  // handed out re-initialised
  EXPECT_EQ(Take(), 4);
  EXPECT_EQ(Take(), 5);
}

TEST_F(RecordStorageTest, BlockCountsRoundUpToWholeBlocks) {
  // The BLOB bytes one block can hold; the edges below are set from it, so they hold for whatever
  // block size the table has.
  const std::int32_t Room = Cursor->Records().GetBlobBlockBufferSize();
  EXPECT_EQ(Cursor->Records().GetBlockCount(0), 0);
  EXPECT_EQ(Cursor->Records().GetBlockCount(1), 1);
  EXPECT_EQ(Cursor->Records().GetBlockCount(Room), 1);
  EXPECT_EQ(Cursor->Records().GetBlockCount(Room + 1), 2);
  // The largest BLOB length still rounds up to whole blocks.
  const std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
  // Adding Room - 1 to the largest 32-bit number overflows 32 bits, so the sum is made in 64 and
  // only the quotient is narrowed.
  EXPECT_EQ(Cursor->Records().GetBlockCount(Largest),
            static_cast<std::int32_t>((std::int64_t{Largest} + Room - 1) / Room));
  Cursor->Records().SetBlobReadAhead(4);
  // Read-ahead is the smaller of the setting and the blocks asked for: 10 is held to 4, while 2
  // stays 2.
  EXPECT_EQ(Cursor->Records().GetNumReadAheadBlocks(10), 4);
  EXPECT_EQ(Cursor->Records().GetNumReadAheadBlocks(2), 2);
}

}  // namespace
}  // namespace vorlex::testing
