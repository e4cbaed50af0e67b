// Deleting indexes: by name (trimmed, any case, blank for the primary
// index), all at once, and what happens to their pages: every one reaches
// the index file's free chain and the next index is built from them. The
// space statistics are checked against each other and the key count.
#include <algorithm>
#include <random>

#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/indexes/index_fixture.h"

namespace vorlex::testing {
namespace {

// Unlike the seeded rows of the adding tests, these can repeat an ID or a name, so indexes over
// either field alone are kept non-unique. The fixed seed makes the rows the same on each run.
std::vector<TTestRow> ManyRows(int Count) {
  std::vector<TTestRow> Rows;
  std::mt19937 Random(3);
  for (int i = 0; i < Count; ++i)
    Rows.push_back(Row(static_cast<std::int32_t>(Random() % 100000),
                       "name" + std::to_string(Random() % 5000)));
  return Rows;
}

// The order the automatic primary index walks. The tests compare against it to see that a cursor
// is back on that index with all its records.
std::vector<std::int32_t> IDsInRecordOrder(const std::vector<TTestRow>& Rows) {
  std::vector<std::int32_t> IDs;
  for (const TTestRow& R : Rows) IDs.push_back(*R.ID);
  return IDs;
}

TIndexSpaceStats SpaceOf(TDataCursor& Cursor, std::uint8_t Position) {
  return TIndexManagement(Cursor).GetIndexSpaceStats(Position);
}

TEST_F(IndexTest, DeleteIndexFindsTheNameTrimmedInAnyCase) {
  const std::vector<TTestRow> Rows = ManyRows(300);
  MakePeople(Rows);
  TDataCursor& Cursor = OpenPeople();
  struct Case {
    const char* Name;
    std::uint16_t Error;
  };
  // The cases share one table and run in this order: the second fails only because the first has
  // already deleted the index.
  const Case Cases[] = {
      {"  byname ", 0},
      {"ByName", VORLEX_INVALIDINDEXNAME},  // gone already
      {"nope", VORLEX_INVALIDINDEXNAME},
      {"BYID", 0},
  };
  TIndexDefinition ByName = Definition("ByName", {pName});
  TIndexDefinition ByID = Definition("ByID", {pID});
  TIndexManagement(Cursor).AddSecondaryIndex(ByName, {});
  TIndexManagement(Cursor).AddSecondaryIndex(ByID, {});
  // ByID is current while ByName is deleted, so the first case shows that the cursor returns to
  // the primary index even when another index goes.
  Cursor.SetIndexName("ByID");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::uint8_t Before = Cursor.GetIndexCount();
    const auto Error = ErrorOf([&] { TIndexManagement(Cursor).DeleteIndex(C.Name); });
    if (C.Error != 0) {
      ASSERT_TRUE(Error.has_value());
      EXPECT_EQ(Error->ErrorCode, C.Error);
      EXPECT_EQ(Error->ErrorIndexName, C.Name);
      // A name that is not found must leave the other indexes in place.
      EXPECT_EQ(Cursor.GetIndexCount(), Before);
      continue;
    }
    ASSERT_FALSE(Error.has_value()) << Error->ErrorCode;
    EXPECT_EQ(Cursor.GetIndexCount(), Before - 1);
    EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
    EXPECT_EQ(WalkIDs(Cursor), IDsInRecordOrder(Rows));
  }
}

TEST_F(IndexTest, DeletingTheBlankNameMakesThePrimaryIndexAutomatic) {
  const std::vector<TTestRow> Rows = ManyRows(300);
  MakePeople(Rows);
  TDataCursor& Cursor = OpenPeople();

  // Already automatic: nothing changes, not even the free chain.
  const std::int32_t PagesBefore = Cursor.GetPhysicalPagesUsed();
  TIndexManagement(Cursor).DeleteIndex("");
  EXPECT_TRUE(Cursor.GetAutoPrimaryIndex());
  EXPECT_TRUE(FreePages(Cursor).empty());
  EXPECT_EQ(Cursor.GetPhysicalPagesUsed(), PagesBefore);
  EXPECT_EQ(WalkIDs(Cursor), IDsInRecordOrder(Rows));

  // The name joins the key because IDs alone may repeat, and without RemoveDuplicates a repeated
  // primary key would stop the build.
  TIndexDefinition Primary = Definition("", {pID, pName});
  TIndexManagement(Cursor).AddPrimaryIndex(Primary, {});
  // The automatic index's pages went to the free chain and were reused.
  EXPECT_FALSE(Cursor.GetAutoPrimaryIndex());
  std::vector<std::int32_t> Sorted = WalkIDs(Cursor);
  // Equal IDs may stand side by side, ordered by name, and is_sorted accepts them.
  EXPECT_TRUE(std::is_sorted(Sorted.begin(), Sorted.end()));

  // Measured before the deletion, since the real index's page count can no longer be read
  // afterwards.
  const TIndexSpaceStats Real = SpaceOf(Cursor, PrimaryIndexSlot);
  const std::size_t FreeBefore = FreePages(Cursor).size();
  // A single space is trimmed to the blank name and so means the primary index.
  TIndexManagement(Cursor).DeleteIndex(" ");
  EXPECT_TRUE(Cursor.GetAutoPrimaryIndex());
  EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Rows.size()));
  EXPECT_EQ(WalkIDs(Cursor), IDsInRecordOrder(Rows));
  // The real index's pages were freed, the automatic one built from them.
  const TIndexSpaceStats Auto = SpaceOf(Cursor, PrimaryIndexSlot);
  // If the real index had 12 pages and the automatic one took 9, the chain would grow by 3.
  EXPECT_EQ(FreePages(Cursor).size(),
            FreeBefore + Real.BranchPages + Real.LeafPages - Auto.BranchPages - Auto.LeafPages);
}

TEST_F(IndexTest, DeletedPagesReachTheFreeChainAndAreReused) {
  MakePeople(ManyRows(800));
  TDataCursor& Cursor = OpenPeople();
  // Starting from an empty chain means that each page found on it later comes from the deleted
  // index.
  ASSERT_TRUE(FreePages(Cursor).empty());
  TIndexDefinition ByName = Definition("ByName", {pName});
  TIndexManagement(Cursor).AddSecondaryIndex(ByName, {});
  const TIndexSpaceStats Space = SpaceOf(Cursor, 1);
  ASSERT_GT(Space.BranchPages, 0);  // a tree of more than one level
  // Taken while the index exists, so the rebuild below has to fit into exactly this many pages.
  const std::int32_t Used = Cursor.GetPhysicalPagesUsed();

  TIndexManagement(Cursor).DeleteIndex("ByName");
  std::vector<std::int32_t> Free = FreePages(Cursor);
  EXPECT_EQ(static_cast<std::int32_t>(Free.size()), Space.BranchPages + Space.LeafPages);
  std::sort(Free.begin(), Free.end());
  // The right length alone could hide a page listed twice and another one lost. After sorting, a
  // repeated page would stand next to itself, so finding no equal neighbours proves that each
  // occurs once.
  EXPECT_EQ(std::adjacent_find(Free.begin(), Free.end()), Free.end());

  // The same index again takes its pages from the chain: the file does not grow.
  TIndexDefinition Again = Definition("ByName", {pName});
  TIndexManagement(Cursor).AddSecondaryIndex(Again, {});
  // The same keys need the same number of pages, so the rebuild uses up the chain exactly. A page
  // left over or a larger file would mean that some were not reused.
  EXPECT_TRUE(FreePages(Cursor).empty());
  EXPECT_EQ(Cursor.GetPhysicalPagesUsed(), Used);

  // And it is all in the file for the next open.
  Cursors.clear();
  TDataCursor& Reopened = OpenPeople(false);
  EXPECT_TRUE(FreePages(Reopened).empty());
  EXPECT_EQ(SpaceOf(Reopened, 1).LeafKeys, 800);
}

TEST_F(IndexTest, DeleteAllIndexesLeavesTheAutomaticPrimaryIndex) {
  const std::vector<TTestRow> Rows = ManyRows(400);
  MakePeople(Rows);
  TDataCursor& Cursor = OpenPeople();
  TIndexDefinition Primary = Definition("", {pID, pName});
  TIndexDefinition ByName = Definition("ByName", {pName});
  TIndexDefinition ByID = Definition("ByID", {pID}, false, true);
  TIndexManagement(Cursor).AddPrimaryIndex(Primary, {});
  TIndexManagement(Cursor).AddSecondaryIndex(ByName, {});
  TIndexManagement(Cursor).AddSecondaryIndex(ByID, {});
  Cursor.SetIndexName("ByName");
  std::int32_t Pages = 0;
  // Position 0 is the primary index, 1 and 2 the secondary ones. Their pages are added up first
  // because the deletion takes the trees away.
  for (std::uint8_t Position = 0; Position <= 2; ++Position) {
    const TIndexSpaceStats S = SpaceOf(Cursor, Position);
    Pages += S.BranchPages + S.LeafPages;
  }
  const std::size_t FreeBefore = FreePages(Cursor).size();

  TIndexManagement(Cursor).DeleteAllIndexes();
  EXPECT_EQ(Cursor.GetIndexCount(), 0);
  EXPECT_TRUE(Cursor.GetAutoPrimaryIndex());
  EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
  EXPECT_EQ(WalkIDs(Cursor), IDsInRecordOrder(Rows));
  const TIndexSpaceStats Auto = SpaceOf(Cursor, PrimaryIndexSlot);
  // The pages of all three indexes are freed, less those the new automatic primary index takes
  // back.
  EXPECT_EQ(FreePages(Cursor).size(),
            FreeBefore + static_cast<std::size_t>(Pages - Auto.BranchPages - Auto.LeafPages));
  // The deleted name must be unknown to the cursor too, not just missing from the count.
  EXPECT_TRUE(ErrorOf([&] { Cursor.SetIndexName("ByName"); }).has_value());
}

TEST_F(IndexTest, SpaceStatisticsAgreeWithTheKeys) {
  MakePeople(ManyRows(600));
  TDataCursor& Cursor = OpenPeople();
  TIndexDefinition ByName = Definition("ByName", {pName});
  // Same field as ByName, so any difference in leaf pages between the two comes from the
  // compression alone.
  TIndexDefinition Packed = Definition("Packed", {pName});
  Packed.Compression = CompressFull;
  TIndexManagement(Cursor).AddSecondaryIndex(ByName, {});
  TIndexManagement(Cursor).AddSecondaryIndex(Packed, {});
  // The part of a page that holds keys. Used and free bytes must add up to this much for each
  // page, which checks the two statistics calls against each other.
  const std::int32_t Buffer = Cursor.Records().GetIndexPageBufferSize();
  for (std::uint8_t Position : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(Position));
    const TIndexSpaceStats Space = SpaceOf(Cursor, Position);
    const TIndexFreeSpaceStats Free = TIndexManagement(Cursor).GetIndexFreeSpaceStats(Position);
    EXPECT_EQ(Space.LeafKeys, 600);
    EXPECT_EQ(Space.LeafPages, Free.LeafPages);
    EXPECT_EQ(Space.BranchPages, Free.BranchPages);
    EXPECT_EQ(Space.BranchBytes + Free.BranchFreeBytes, Space.BranchPages * Buffer);
    // Position 2 is Packed. For its leaves the exact sum is not expected, only fewer pages than
    // ByName and no more bytes than those pages can hold.
    if (Position != 2) {
      EXPECT_EQ(Space.LeafBytes + Free.LeafFreeBytes, Space.LeafPages * Buffer);
    } else {
      // Compressed leaves hold more than their uncompressed size would allow.
      EXPECT_LT(Space.LeafPages, SpaceOf(Cursor, 1).LeafPages);
      EXPECT_LE(Space.LeafBytes, Space.LeafPages * Buffer);
    }
  }
  // The current index stays.
  EXPECT_EQ(Cursor.GetIndexPos(), PrimaryIndexSlot);
}

// An index over no records has no pages at all, not even an empty root.
TEST_F(IndexTest, SpaceStatisticsOfAnEmptyIndexAreZero) {
  MakePeople({});
  TDataCursor& Cursor = OpenPeople();
  TIndexDefinition ByName = Definition("ByName", {pName});
  TIndexManagement(Cursor).AddSecondaryIndex(ByName, {});
  const TIndexSpaceStats Space = SpaceOf(Cursor, 1);
  // None of these counts can be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(Space.BranchPages + Space.LeafPages + Space.LeafKeys + Space.LeafBytes, 0);
}

}  // namespace
}  // namespace vorlex::testing
