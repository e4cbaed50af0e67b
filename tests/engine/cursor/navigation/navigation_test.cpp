// Moving through a table: the crack flags at the ends, walks, record
// numbers and bookmarks against a model of random tables with deleted
// slots, by index and physically, and following another cursor's record.
#include <string>
#include <vector>

#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

// What one move must leave behind. ID is read from the cursor's own record buffer, not from the
// buffer handed to the read.
struct TStep {
  const char* What;
  std::uint16_t Result;  // of a read; unused for the moves
  std::int32_t ID;       // the current record's ID; 0 for an empty one
  bool BOF, EOF_;
};

enum class TOp { Begin, End, Next, Prior, Current };

// Runs the steps on one cursor without resetting it, so each step starts where the one before it
// ended and their order matters. Begin and End leave Result at 0, and their steps must therefore
// expect 0.
void RunSteps(TDataCursor& Cursor, const std::vector<std::pair<TOp, TStep>>& Steps) {
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0xAA);
  for (const auto& [Op, Step] : Steps) {
    SCOPED_TRACE(Step.What);
    std::uint16_t Result = 0;
    // Refilled before each step, so that a read which leaves the buffer untouched passes neither
    // for a record nor for a cleared buffer.
    std::fill(Buffer.begin(), Buffer.end(), 0xAA);
    switch (Op) {
      case TOp::Begin:
        Cursor.SetToBegin();
        break;
      case TOp::End:
        Cursor.SetToEnd();
        break;
      case TOp::Next:
        Result = Cursor.GetNextRecord(Buffer.data());
        break;
      case TOp::Prior:
        Result = Cursor.GetPriorRecord(Buffer.data());
        break;
      case TOp::Current:
        Result = Cursor.GetCurrentRecord(Buffer.data());
        break;
    }
    EXPECT_EQ(Result, Step.Result);
    EXPECT_EQ(Cursor.GetAtBOF(), Step.BOF);
    EXPECT_EQ(Cursor.GetAtEOF(), Step.EOF_);
    // A read that fails at an end leaves the cursor's own buffer on the end record while the
    // caller's buffer is cleared: after "next past the end" the first shows ID 3, the second only
    // zeros.
    EXPECT_EQ(TCursorRecords::GetRecordID(Cursor.GetCurrentRecordBuffer()), Step.ID);
    if (Op == TOp::Begin || Op == TOp::End) continue;
    // A read hands over the record, or a cleared buffer with its code.
    if (Result == 0)
      EXPECT_EQ(TCursorRecords::GetRecordID(Buffer.data()), Step.ID);
    else
      EXPECT_EQ(Buffer, std::vector<std::uint8_t>(Buffer.size(), 0));
  }
}

TEST_F(NavigationTest, CrackFlagsAtTheEndsOfEmptyAndSmallSets) {
  MakeItems();
  // The primary index must come first: its round meets the table empty and then fills it, and the
  // physical round walks the same three records.
  for (std::uint8_t Position : {std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition}) {
    SCOPED_TRACE(static_cast<int>(Position));
    Cursors.clear();
    TDataCursor& Cursor = OpenItems();
    Cursor.SetIndexPos(Position);
    if (Position == PrimaryIndexSlot) {
      // Empty: every read reports its end and both flags stay set.
      RunSteps(Cursor, {{TOp::Begin, {"begin, empty", 0, 0, true, true}},
                        {TOp::Next, {"next, empty", VORLEX_EOF, 0, true, true}},
                        {TOp::Prior, {"prior, empty", VORLEX_BOF, 0, true, true}},
                        {TOp::Current, {"current, empty", VORLEX_NOCURRREC, 0, true, true}}});
      EXPECT_EQ(Cursor.GetRecordNumber(), 0);
      EXPECT_EQ(Cursor.GetRecordCount(), 0);
      // The records come from a second cursor while Cursor is already open, so the steps below
      // also show that Cursor notices them.
      TDataCursor& Writer = OpenItems();
      for (int i = 0; i < 3; ++i) Insert(Writer, i);
    }
    // The ends are places outside the records. After "begin" the buffer already shows record 1,
    // yet the first Next answers 1 and not 2, as it only steps off the place before it. Likewise
    // Prior from after the last record answers 3 again.
    RunSteps(Cursor, {{TOp::Begin, {"begin", 0, 1, true, false}},
                      {TOp::Current, {"current before the first", VORLEX_BOF, 1, true, false}},
                      {TOp::Next, {"next 1", 0, 1, false, false}},
                      {TOp::Next, {"next 2", 0, 2, false, false}},
                      {TOp::Next, {"next 3", 0, 3, false, false}},
                      {TOp::Next, {"next past the end", VORLEX_EOF, 3, false, true}},
                      {TOp::Prior, {"prior from after the last", 0, 3, false, false}},
                      {TOp::Prior, {"prior 2", 0, 2, false, false}},
                      {TOp::Prior, {"prior 1", 0, 1, false, false}},
                      {TOp::Prior, {"prior past the start", VORLEX_BOF, 1, true, false}},
                      {TOp::Next, {"next from before the first", 0, 1, false, false}},
                      {TOp::End, {"end", 0, 3, false, true}},
                      {TOp::Current, {"current after the last", VORLEX_EOF, 3, false, true}},
                      {TOp::Prior, {"prior from the end", 0, 3, false, false}}});
    EXPECT_EQ(Cursor.GetRecordCount(), 3);
  }
}

class NavigationModelTest : public NavigationTest,
                            public ::testing::WithParamInterface<std::uint8_t> {};

// Compares one cursor with the model in turn: walks both ways, record numbers, bookmarks, and last
// a bookmark whose record is deleted. The parameter is the index position the cursor walks by.
TEST_P(NavigationModelTest, WalksNumbersAndBookmarksFollowTheModel) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  // Roughly a third of the operations delete, which leaves gaps. Where a freed slot is used again,
  // a newer ID stands before older ones, and the physical order then differs from the order by ID.
  const TModel Model = Fill(Writer, 160, 7u + GetParam());
  const std::vector<std::int32_t> Expected = Order(Model, GetParam());
  const bool Physical = GetParam() == PhysicalOrderPosition;
  ASSERT_FALSE(Expected.empty());

  TDataCursor& Cursor = OpenItems();
  Cursor.SetIndexPos(GetParam());
  EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Expected.size()));
  EXPECT_EQ(Cursor.GetTotalRecordCount(), static_cast<std::int32_t>(Model.size()));

  // Forward and back over every record; numbers count from 1 by index.
  std::vector<std::int32_t> Seen;
  std::vector<std::vector<char>> Bookmarks;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(nullptr) == 0) {
    Seen.push_back(CurrentID(Cursor));
    if (!Physical) {
      EXPECT_EQ(Cursor.GetRecordNumber(), static_cast<std::int32_t>(Seen.size()));
    }
    // Model.at throws for a slot without a live record, so a walk that stops on a deleted slot
    // fails here.
    EXPECT_EQ(Model.at(Cursor.GetPhysicalRecordNumber()), CurrentID(Cursor));
    // Bookmarks are taken in walk order, so Bookmarks[i] belongs to Expected[i] in the checks
    // below.
    Bookmarks.emplace_back(Cursor.GetBookmarkSize());
    Cursor.GetBookmark(Bookmarks.back().data());
  }
  EXPECT_EQ(Seen, Expected);
  Seen.clear();
  Cursor.SetToEnd();
  while (Cursor.GetPriorRecord(nullptr) == 0) Seen.insert(Seen.begin(), CurrentID(Cursor));
  EXPECT_EQ(Seen, Expected);

  // Record numbers, including those outside the set.
  const auto Count = static_cast<std::int32_t>(Expected.size());
  // The jumps go to both ends, the middle and back near the start. In physical order too, N counts
  // live records and not slots: with slot 2 deleted, number 2 would be the record in slot 3.
  for (std::int32_t N : {1, Count, Count / 2 + 1, 3}) {
    SCOPED_TRACE(N);
    EXPECT_TRUE(Cursor.SetToRecordNumber(N));
    EXPECT_EQ(CurrentID(Cursor), Expected[static_cast<std::size_t>(N - 1)]);
  }
  EXPECT_FALSE(Cursor.SetToRecordNumber(Count + 1));

  // Every bookmark leads back to its record; bookmarks order as the walk.
  for (std::size_t i = 0; i < Bookmarks.size(); i += 7) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Cursor.SetToBookmark(Bookmarks[i].data(), {}));
    EXPECT_EQ(CurrentID(Cursor), Expected[i]);
    if (i > 0) {
      EXPECT_EQ(Cursor.CompareBookmarks(Bookmarks[i - 7].data(), Bookmarks[i].data()), -1);
    }
  }

  // A bookmark whose record went leads to the next one and says so.
  const std::size_t Gone = Bookmarks.size() / 2;
  // Cursor goes to the record first, because Writer needs its slot number to delete it.
  Cursor.SetToBookmark(Bookmarks[Gone].data(), {});
  Remove(Writer, Cursor.GetPhysicalRecordNumber());
  EXPECT_FALSE(Cursor.SetToBookmark(Bookmarks[Gone].data(), {}));
  // Expected still lists the deleted record, so the next one is at Gone + 1: with 50 bookmarks
  // Gone is 25 and the cursor must land on Expected[26].
  EXPECT_EQ(CurrentID(Cursor), Expected[Gone + 1]);
  EXPECT_EQ(Cursor.GetRecordCount(), Count - 1);
}

INSTANTIATE_TEST_SUITE_P(ByIndexAndPhysically, NavigationModelTest,
                         ::testing::Values(std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition));

TEST_F(NavigationTest, AnotherCursorsRecordIsFoundUntilItGoes) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  Fill(Writer, 40, 3);
  TDataCursor& Leader = OpenItems();
  TDataCursor& Follower = OpenItems();
  Leader.SetToRecordNumber(9);
  // Leader keeps its own order while Follower changes, so the record has to be found across
  // different orders as well.
  for (std::uint8_t Position : {std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition}) {
    Follower.SetIndexPos(Position);
    Follower.SetToDataCursor(Leader);
    EXPECT_EQ(CurrentID(Follower), CurrentID(Leader));
  }
  // Leader is not moved afterwards and still stands on the deleted record. Following it then
  // raises an error, whereas a bookmark would lead on to the next record.
  Remove(Writer, Leader.GetPhysicalRecordNumber());
  const auto Error = ErrorOf([&] { Follower.SetToDataCursor(Leader); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_RECNOTFOUND);
}

TEST_F(NavigationTest, ChangingTheIndexKeepsTheCurrentRecord) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  Fill(Writer, 60, 11);
  TDataCursor& Cursor = OpenItems();
  ASSERT_TRUE(Cursor.SetToRecordNumber(10));
  const std::int32_t ID = CurrentID(Cursor);
  // Changing the order looks up the current record in the new one, so the cursor lands on the
  // record itself and not at either end.
  Cursor.SetIndexPos(PhysicalOrderPosition);
  EXPECT_EQ(CurrentID(Cursor), ID);
  EXPECT_FALSE(Cursor.GetAtBOF() || Cursor.GetAtEOF());
  Cursor.SetIndexName("");
  EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
  EXPECT_EQ(CurrentID(Cursor), ID);
  // Back in the primary order the record has its old number, since the table did not change in
  // between.
  EXPECT_EQ(Cursor.GetRecordNumber(), 10);

  const auto Error = ErrorOf([&] { Cursor.SetIndexName("NoSuchIndex"); });
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(Error->ErrorCode, VORLEX_INVALIDINDEXNAME);
  // A name that is not found must leave the cursor on the index it had.
  EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
  EXPECT_TRUE(Cursor.GetAutoPrimaryIndex());
  // The automatic primary index is not counted, so a table with no other index answers 0.
  EXPECT_EQ(Cursor.GetIndexCount(), 0);
}

}  // namespace
}  // namespace vorlex::testing
