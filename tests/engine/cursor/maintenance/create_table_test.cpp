// Creating, emptying, deleting and renaming tables through a cursor, and
// the file moves of the maintenance work.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace vorlex::testing {
namespace {

// Drives TTableMaintenance through cursors to create, empty, rename, delete, back up and restore
// tables, and judges the outcome by error codes, the files on disk and the stored headers. Tables
// come from CreateItems, or from MakeFilled when they need records. HeaderOf asks through a new
// cursor that is never opened, so tests that changed a table close their own cursor before they
// call it. Creating and emptying need an exclusive cursor, renaming and deleting a closed one, and
// the refusal tests also check that the files were left as they were.
class CreateTableTest : public MaintenanceTest {
 protected:
  TDataHeader HeaderOf(const std::string& Name) {
    TDataCursor& Cursor = NewCursor(Name);
    TDataHeader Header;
    std::string Password;
    TTableMaintenance(Cursor).GetDataHeader(Header, Password);
    return Header;
  }
};

TEST_F(CreateTableTest, SizesAreRoundedUpToMultiplesOfEight) {
  struct TCase {
    std::int32_t PageSize, BlockSize, StoredPage, StoredBlock;
  };
  // Values that are already multiples of 8 stay, as 2048 and 512 do. The others go up to the next
  // one: 4100 to 4104, 100 to 104, 1025 to 1032 and 250 to 256.
  const TCase Cases[] = {{4100, 100, 4104, 104}, {2048, 512, 2048, 512}, {1025, 250, 1032, 256}};
  int i = 0;
  for (const TCase& Case : Cases) {
    // Each case gets its own table, Sized0 to Sized2, because creating over an existing one is
    // refused.
    const std::string Name = "Sized" + std::to_string(i++);
    CreateItems(Name, {.Table = {.IndexPageSize = Case.PageSize, .BlobBlockSize = Case.BlockSize}});
    const TDataHeader Header = HeaderOf(Name);
    EXPECT_EQ(Header.IndexPageSize, Case.StoredPage) << Case.PageSize;
    EXPECT_EQ(Header.BlobBlockSize, Case.StoredBlock) << Case.BlockSize;
  }
}

TEST_F(CreateTableTest, TheCursorIsClosedAfterwardsAndTheTableOpensWithItsIndexes) {
  CreateItems();
  // The cursor CreateItems worked with is the last in the list, so it is fetched right after the
  // call.
  TDataCursor& Creator = *Cursors.back();
  EXPECT_FALSE(Creator.GetIsOpen());
  TDataCursor& Reader = OpenWriter();
  EXPECT_EQ(Reader.GetIndexCount(), 2);
  EXPECT_EQ(Reader.GetTotalRecordCount(), 0);
}

TEST_F(CreateTableTest, AnExistingTableIsRefusedAndKeptUnlessReplaced) {
  MakeFilled(SampleItems(3, 40));
  // Comparing the files before and after catches a refusal that had already touched one of them,
  // which the error code alone would not show.
  const auto Before = TableFiles();
  const int Code = ErrorCodeOf([&] { CreateItems("Items", {.Table = {.Description = "new"}}); });
  EXPECT_EQ(Code, VORLEX_TABLEEXISTS);
  EXPECT_FALSE(Cursors.back()->GetIsOpen());
  EXPECT_EQ(TableFiles(), Before);

  // The same call goes through once Replace is given; the new description and the count of 0 show
  // that nothing of the three old records is left.
  CreateItems("Items", {.Table = {.Description = "new"}, .Existing = TExistingTable::Replace});
  EXPECT_EQ(HeaderOf("Items").Description, "new");
  EXPECT_EQ(HeaderOf("Items").RecordCount, 0);
}

TEST_F(CreateTableTest, GuardsRefuseSharedAndReadOnlyCursorsAndFailedChecksCloseTheCursor) {
  // One structure serves all three attempts. Its index is spoiled only before the last, so the
  // first two can fail only because of their cursors' flags.
  TItemsStructure Structure;
  auto Fields = Structure.FieldPointers();
  TDataCursor& Shared = NewCursor("Shared");
  EXPECT_EQ(ErrorCodeOf([&] {
              TTableMaintenance(Shared).CreateTable({}, static_cast<std::uint16_t>(Fields.size()),
                                                    Fields.data(), Structure.IndexCount,
                                                    Structure.Slots());
            }),
            VORLEX_NEEDEXCLACCESS);
  TDataCursor& ReadOnly = NewCursor("ReadOnly");
  // Exclusive is set too, so that the refusal comes from ReadOnly and not from the check the
  // shared cursor failed.
  ReadOnly.Flags().Exclusive = true;
  ReadOnly.Flags().ReadOnly = true;
  EXPECT_EQ(ErrorCodeOf([&] {
              TTableMaintenance(ReadOnly).CreateTable({}, static_cast<std::uint16_t>(Fields.size()),
                                                      Fields.data(), Structure.IndexCount,
                                                      Structure.Slots());
            }),
            VORLEX_OSEACCES);
  // A unique index over a field that does not exist fails the checks.
  TDataCursor& Bad = NewCursor("Bad");
  Bad.Flags().Exclusive = true;
  Structure.Indexes[1].FieldNumbers[0] = 99;
  // The exact code does not matter here, only that the failed check leaves the cursor closed and
  // no data file behind.
  EXPECT_NE(ErrorCodeOf([&] {
              TTableMaintenance(Bad).CreateTable({}, static_cast<std::uint16_t>(Fields.size()),
                                                 Fields.data(), Structure.IndexCount,
                                                 Structure.Slots());
            }),
            0);
  EXPECT_FALSE(Bad.GetIsOpen());
  EXPECT_FALSE(Exists(FileOf("Bad", ".dat")));
  EXPECT_FALSE(Exists(FileOf("Shared", ".dat")));
}

TEST_F(CreateTableTest, EmptyTableDropsEveryRecordAndStandsBeforeTheFirst) {
  MakeFilled(SampleItems(20, 700));
  TDataCursor& Cursor = OpenWriter();
  TTableMaintenance(Cursor).EmptyTable();
  EXPECT_TRUE(Cursor.GetIsOpen());
  EXPECT_EQ(Cursor.GetTotalRecordCount(), 0);
  // The physical counts drop to 0 as well: the space is given back, not just marked as free.
  EXPECT_EQ(Cursor.GetPhysicalRecordsUsed(), 0);
  EXPECT_EQ(Cursor.GetPhysicalBlocksUsed(), 0);
  EXPECT_TRUE(Cursor.GetAtBOF());
  EXPECT_TRUE(Cursor.GetAtEOF());
  // The table takes new records after emptying.
  Insert(Cursor, {5, "x", "memo"});
  // Closed first, so that HeaderOf reads the stored header. Its count of 1 shows that none of the
  // 20 old records came back.
  Cursor.CloseCursor(false);
  EXPECT_EQ(HeaderOf("Items").RecordCount, 1);
  TDataCursor& Shared = NewCursor();
  Shared.OpenCursor();
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(Shared).EmptyTable(); }), VORLEX_NEEDEXCLACCESS);
}

// Emptying cuts the files back to their headers: once after records reached
// the disk, never below that while new records stay in the cache, and again
// once they were flushed.
TEST_F(CreateTableTest, EmptyTableCutsTheFilesToTheirHeaders) {
  MakeFilled(SampleItems(20, 700));
  // Asks the file system and not the cursor, so only what has reached the disk counts.
  const auto SizeOf = [&](const std::string& Extension) {
    return std::filesystem::file_size(FileOf("Items", Extension));
  };
  const auto Full = SizeOf(".dat");
  TDataCursor& Cursor = OpenWriter();
  TTableMaintenance(Cursor).EmptyTable();
  // The sizes after the first emptying are the measure for the later ones, which must return to
  // exactly these values.
  const auto Cut = SizeOf(".dat");
  const auto IndexCut = SizeOf(".idx");
  EXPECT_LT(Cut, Full);
  Insert(Cursor, {5, "x", "memo"});
  TTableMaintenance(Cursor).EmptyTable();
  EXPECT_EQ(Cursor.GetTotalRecordCount(), 0);
  EXPECT_EQ(SizeOf(".dat"), Cut);
  Insert(Cursor, {6, "y", "memo"});
  // Without this flush the record could still be in the cache, and the last emptying would have
  // nothing to cut from the file.
  Cursor.GetTable()->FlushBuffers();
  EXPECT_GT(SizeOf(".dat"), Cut);
  TTableMaintenance(Cursor).EmptyTable();
  EXPECT_EQ(SizeOf(".dat"), Cut);
  EXPECT_EQ(SizeOf(".idx"), IndexCut);
  Cursor.CloseCursor(false);
  EXPECT_EQ(HeaderOf("Items").RecordCount, 0);
  // An ordinary shared open shows that files cut back to their headers still make a complete,
  // empty table.
  TDataCursor& Reader = NewCursor();
  Reader.OpenCursor();
  EXPECT_EQ(Reader.GetTotalRecordCount(), 0);
}

TEST_F(CreateTableTest, DeleteAndRenameNeedAClosedCursorAndMoveAllThreeFiles) {
  MakeFilled(SampleItems(2, 10));
  // Even the cursor that holds the table open itself is refused; it has to close first.
  TDataCursor& Open = OpenWriter();
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(Open).DeleteTable(); }), VORLEX_TABLEOPEN);
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(Open).RenameTable("Other"); }), VORLEX_TABLEOPEN);
  Open.CloseCursor(false);

  TDataCursor& Cursor = NewCursor();
  TTableMaintenance(Cursor).RenameTable("Other");
  // Data, index and blob file belong together, so a rename that left one behind would break the
  // table under both names.
  for (const char* Extension : {".dat", ".idx", ".blb"}) {
    EXPECT_FALSE(Exists(FileOf("Items", Extension))) << Extension;
    EXPECT_TRUE(Exists(FileOf("Other", Extension))) << Extension;
  }
  EXPECT_EQ(HeaderOf("Other").RecordCount, 2);
  TDataCursor& Other = NewCursor("Other");
  TTableMaintenance(Other).DeleteTable();
  for (const char* Extension : {".dat", ".idx", ".blb"})
    EXPECT_FALSE(Exists(FileOf("Other", Extension))) << Extension;
}

TEST_F(CreateTableTest, DeleteRefusesForeignFilesAndEncryptedTablesWithoutPassword) {
  // Not a table of this engine: a text file under the data extension.
  WriteBytes(FileOf("foreign", ".dat"), std::vector<char>(600, 'x'));
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(NewCursor("Foreign")).DeleteTable(); }),
            VORLEX_BADSIGNATURE);
  // The signature is checked before anything is removed, so a file that is no table survives the
  // attempt.
  EXPECT_TRUE(Exists(FileOf("foreign", ".dat")));
  // Too short for a header.
  WriteBytes(FileOf("short", ".dat"), std::vector<char>(10, 0));
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(NewCursor("Short")).RenameTable("Long"); }),
            VORLEX_BADSIGNATURE);

  CreateItems("Secret", {.Table = {.Encrypted = true, .Password = "opensesame"}});
  // The session still knows the password from creating the table, and with it the delete would go
  // through.
  Session->DeleteAllPasswords();
  EXPECT_EQ(ErrorCodeOf([&] { TTableMaintenance(NewCursor("Secret")).DeleteTable(); }),
            VORLEX_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(Exists(FileOf("Secret", ".dat")));
  Session->AddPassword("opensesame");
  TDataHeader Header;
  std::string Password;
  TTableMaintenance(NewCursor("Secret")).GetDataHeader(Header, Password);
  EXPECT_EQ(Password, "opensesame");
  TTableMaintenance(NewCursor("Secret")).DeleteTable();
  EXPECT_FALSE(Exists(FileOf("Secret", ".dat")));
}

TEST_F(CreateTableTest, BackupAndRestoreMoveTheFilesUnderTheRightExtensions) {
  // Different record counts tell the tables apart: after the restore Items must hold the 2 records
  // of Fresh and not its former 3.
  MakeFilled(SampleItems(2, 10), "Fresh");
  MakeFilled(SampleItems(3, 10));
  const auto Fresh = TableFiles("Fresh");
  // The backup moves the files to other extensions, which frees the name Items for the restore.
  TTableMaintenance(NewCursor("Items")).InternalBackupTable();
  for (const char* Extension : {".dbk", ".ibk", ".bbk"})
    EXPECT_TRUE(Exists(FileOf("Items", Extension))) << Extension;
  EXPECT_FALSE(Exists(FileOf("Items", ".dat")));
  // What is restored is Fresh and not the backup: its files move to the name Items, so nothing
  // stays under Fresh.
  TTableMaintenance(NewCursor("Fresh")).InternalRestoreTable(Database.get(), "Items");
  EXPECT_EQ(TableFiles("Items"), Fresh);
  EXPECT_FALSE(Exists(FileOf("Fresh", ".dat")));
  EXPECT_EQ(HeaderOf("Items").RecordCount, 2);
}

}  // namespace
}  // namespace vorlex::testing
