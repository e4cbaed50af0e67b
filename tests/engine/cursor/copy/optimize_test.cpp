// Optimise: the table rewritten in an index's order with every record's
// ID, hash and BLOB kept, its deleted slots gone and its backups as asked;
// a table an index cannot fully walk is left alone.
#include <algorithm>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/copy/copy_fixture.h"

namespace vorlex::testing {
namespace {

class OptimizeTest : public CopyTest {
 protected:
  // Items with deleted slots among them, posted and deleted through a cursor.
  void FillWithGaps() {
    Fill({{50, "eve", std::string(900, 'e')},
          {10, "bob", ""},
          {40, "dan", std::string(2000, 'd')},
          {20, "amy", "short"},
          {30, "cat", std::string(600, 'c')},
          {60, "fay", ""}});
    TDataCursor& Writer = OpenWriter();
    std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
    Writer.SetToBegin();
    // Delete the second and fifth records by record ID.
    for (const std::int32_t Wanted : {2, 5}) {
      Writer.SetToBegin();
      while (Writer.GetNextRecord(Buffer.data()) == 0)
        if (TCursorRecords::GetRecordID(Buffer.data()) == Wanted) break;
      Writer.DeleteRecord(Buffer.data());
    }
    Writer.CloseCursor(false);
  }
};

TEST_F(OptimizeTest, RewritesInTheIndexOrderKeepingIDsHashesAndBlobs) {
  FillWithGaps();
  const std::vector<TItemRow> Before = Rows();
  const std::int32_t LastID = Header().LastRecordID;
  const std::size_t DataSize = Bytes(FileOf("Items", ".dat")).size();

  EXPECT_EQ(TTableCopy(Closed()).OptimizeTable(
                {.IndexName = "ByName", .OldFiles = TReplacedFiles::Delete}),
            4);

  EXPECT_EQ(Rows(), Before) << "IDs, hashes, values and BLOBs";
  EXPECT_EQ(Rows("Items", "*"), Rows("Items", "ByName")) << "stored in the index's order";
  EXPECT_EQ(Header().LastRecordID, LastID);
  EXPECT_EQ(Header().LastAutoIncID, 6);
  EXPECT_LT(Bytes(FileOf("Items", ".dat")).size(), DataSize) << "deleted slots gone";
  EXPECT_TRUE(Sound());
  EXPECT_TRUE(FilesWith(".dbk").empty());
  EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"}) << "no temporary table left";

  // The next record continues the table's numbering.
  TDataCursor& Writer = OpenWriter();
  Append(Writer, {70, "gus", ""});
  Writer.CloseCursor(false);
  EXPECT_EQ(Rows().back().ID, LastID + 1);
  EXPECT_EQ(Rows().back().Serial, 7);
}

TEST_F(OptimizeTest, KeepsThePreviousFilesAsBackupsUnlessTold) {
  FillWithGaps();
  const auto Old = TableFiles();
  TTableCopy(Closed()).OptimizeTable({});
  EXPECT_EQ(Bytes(FileOf("Items", ".dbk")), Old[0]);
  EXPECT_EQ(Bytes(FileOf("Items", ".ibk")), Old[1]);
  EXPECT_EQ(Bytes(FileOf("Items", ".bbk")), Old[2]);
  EXPECT_TRUE(Sound());
}

// Each optimise makes its temporary table under a name of its own: the
// database's lock file lists none of them (its list holds at most 4,096
// names and never shrinks), however often the table is optimised.
TEST_F(OptimizeTest, ListsNoTemporaryTableInTheLockFile) {
  FillWithGaps();
  OpenItems().CloseCursor(false);
  const std::vector<char> Listed = Bytes(Path() + "vorlex.lck");
  for (int Round = 0; Round < 5; ++Round) TTableCopy(Closed()).OptimizeTable({});
  OpenItems().CloseCursor(false);
  EXPECT_EQ(Bytes(Path() + "vorlex.lck"), Listed);
  EXPECT_TRUE(Sound());
}

TEST_F(OptimizeTest, RefusesWithoutTouchingTheTable) {
  Fill(SampleItems(20, 300));
  // An index that misses a record: its key taken out of ByName.
  {
    TDataCursor& Writer = OpenWriter();
    std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
    Writer.SetToBegin();
    ASSERT_EQ(Writer.GetNextRecord(Buffer.data()), 0);
    std::vector<char> Key(MaxKeyBufferSize);
    Writer.InternalSetIndexPos(2);
    Writer.GetKeyValues(Buffer.data(), Key.data());
    Writer.RemoveIndexKey(Key.data());
    Writer.FlushBuffers(
        {.Force = true, .DataChanged = true, .IndexChanged = true, .BlobChanged = true});
    Writer.CloseCursor(false);
  }
  const auto Files = TableFiles();
  struct TCase {
    const char* IndexName;
    std::uint16_t Error;
  };
  for (const TCase& Case :
       {TCase{"ByName", VORLEX_INDEXCORRUPT}, TCase{"NoSuch", VORLEX_INVALIDINDEXNAME}}) {
    SCOPED_TRACE(Case.IndexName);
    TDataCursor& Cursor = Closed();
    const auto Error =
        ErrorOf([&] { TTableCopy(Cursor).OptimizeTable({.IndexName = Case.IndexName}); });
    ASSERT_TRUE(Error.has_value());
    EXPECT_EQ(Error->ErrorCode, Case.Error);
    EXPECT_FALSE(Cursor.GetIsOpen());
    EXPECT_EQ(TableFiles(), Files);
    EXPECT_EQ(FilesWith(".dat"), std::vector<std::string>{"Items"});
  }
}

TEST_F(OptimizeTest, RewritesATableLargerThanTheNewTablesCaches) {
  // Far more records than a table's caches hold: the new table's changes
  // are written out while it fills, and the rewrite must come out whole.
  Fill(SampleItems(2500, 40));
  const std::vector<TItemRow> Before = Rows();

  EXPECT_EQ(TTableCopy(Closed()).OptimizeTable(
                {.IndexName = "ByName", .OldFiles = TReplacedFiles::Delete}),
            2500);
  EXPECT_EQ(Rows(), Before);
  EXPECT_EQ(Rows("Items", "*"), Rows("Items", "ByName"));
  EXPECT_TRUE(Sound());

  TDataCursor& Source = NewCursor();
  Source.OpenCursor();
  TTableCopy(Source).CopyTable({.DestTableName = "Copied"});
  Source.CloseCursor(false);
  EXPECT_EQ(ByID(Rows("Copied")), ByID(Before));
  EXPECT_TRUE(Sound("Copied"));
  // The copy's indexes, laid from its records' sorted keys, hold every
  // record in their own order: the unique one exactly as the source's, the
  // one of repeated names grouped by name.
  EXPECT_EQ(Rows("Copied", "ByCount"), Rows("Items", "ByCount"));
  const std::vector<TItemRow> ByNameRows = Rows("Copied", "ByName");
  EXPECT_EQ(ByID(ByNameRows), ByID(Before));
  EXPECT_TRUE(std::is_sorted(ByNameRows.begin(), ByNameRows.end(),
                             [](const TItemRow& A, const TItemRow& B) { return A.Name < B.Name; }));
}

TEST_F(OptimizeTest, NeedsAClosedExclusiveCursor) {
  Fill(SampleItems(3, 0));
  TDataCursor& Shared = NewCursor();
  EXPECT_EQ(ErrorOf([&] { TTableCopy(Shared).OptimizeTable({}); })->ErrorCode,
            VORLEX_NEEDEXCLACCESS);
  TDataCursor& Open = OpenWriter();
  EXPECT_EQ(ErrorOf([&] { TTableCopy(Open).OptimizeTable({}); })->ErrorCode, VORLEX_TABLEOPEN);
}

}  // namespace
}  // namespace vorlex::testing
