// The course of an upgrade as logged and reported, tables it leaves alone,
// a table without its index file, version-5 full-text parameter pages and
// an encrypted table.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/upgrade/upgrade_fixture.h"

namespace vorlex::testing {
namespace {

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.rfind(Prefix, 0) == 0;
}

class UpgradeCaseTest : public UpgradeTest {};

TEST_F(UpgradeCaseTest, EveryStageIsLoggedInOrderAroundTheRepair) {
  WriteOldTable(Root(), {.Version = 4, .Records = SampleOldRecords()});
  const TUpgradeReport Report = Upgrade();
  const std::string Done = " upgraded to latest table version 4.00";
  const std::vector<std::string> Upgrading = {
      "Field name 'RecordID' is a reserved field name and has been changed to '_RecordID'",
      "Field definitions of Old" + Done,
      "5 records of Old" + Done,
      "Index definitions of Old" + Done,
      "BLOB header of Old" + Done,
      // Blocks of 86 data bytes: 1 + 4 + 1.
      "6 BLOB blocks of Old" + Done,
  };
  ASSERT_GE(Report.Lines.size(), Upgrading.size() + 4);
  EXPECT_TRUE(StartsWith(Report.Lines[0], "Upgrade of table Old to version 4.00 started at "))
      << Report.Lines[0];
  EXPECT_EQ(std::vector<std::string>(Report.Lines.begin() + 1,
                                     Report.Lines.begin() + 1 + Upgrading.size()),
            Upgrading);
  const std::size_t Repair = Upgrading.size() + 1;
  EXPECT_TRUE(StartsWith(Report.Lines[Repair], "Repair of table Old started at "));
  EXPECT_TRUE(
      StartsWith(Report.Lines[Report.Lines.size() - 2], "Repair of table Old completed at "));
  EXPECT_TRUE(StartsWith(Report.Lines.back(), "Upgrade of table Old to version 4.00 completed at "))
      << Report.Lines.back();

  // Each upgrade phase runs from 0 to 100 before the repair's phases.
  std::vector<std::string> Phases;
  for (const auto& [Phase, Percent] : Report.Progress)
    if (Phases.empty() || Phases.back() != Phase) {
      EXPECT_EQ(Percent, 0) << Phase;
      Phases.push_back(Phase);
    }
  const std::vector<std::string> Expected = {
      "Upgrading field definitions for Old", "Upgrading records for Old",
      "Upgrading index definitions for Old", "Upgrading BLOB blocks for Old"};
  ASSERT_GT(Phases.size(), Expected.size());
  EXPECT_EQ(std::vector<std::string>(Phases.begin(), Phases.begin() + 4), Expected);
}

TEST_F(UpgradeCaseTest, CurrentAndNewerTablesAreOnlyLogged) {
  CreateItems("Items");
  const auto Before = AllFiles();
  EXPECT_EQ(Upgrade("Items").Lines,
            std::vector<std::string>{
                "Items is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_EQ(AllFiles(), Before);

  std::vector<char> Data = Bytes(FileOf("Items", ".dat"));
  Data[8] = 7;
  WriteBytes(FileOf("Items", ".dat"), Data);
  EXPECT_EQ(Upgrade("Items").Lines,
            std::vector<std::string>{"Items is already at a higher table version then the "
                                     "current engine version, upgrade aborted"});
  EXPECT_EQ(Bytes(FileOf("Items", ".dat")), Data);
}

TEST_F(UpgradeCaseTest, ATableWithoutItsIndexFileIsUpgradedAndGetsOneFromTheRepair) {
  WriteOldTable(Root(), {.Version = 2, .WithIndexFile = false, .Records = SampleOldRecords()});
  const TUpgradeReport Report = Upgrade();
  for (const std::string& Line : Report.Lines)
    EXPECT_EQ(Line.find("Index definitions"), std::string::npos) << Line;
  EXPECT_FALSE(Exists(FileOf("Old", ".iup")));
  EXPECT_EQ(Records(), Expected(SampleOldRecords()));
  EXPECT_TRUE(Verifies());
}

TEST_F(UpgradeCaseTest, VersionFiveFullTextPagesAreCopiedInChainOrder) {
  // Two pages of parameters whose chain runs backwards through the file.
  WriteOldTable(Root(), {.Version = 5, .StopWords = 600, .Records = SampleOldRecords()});
  Upgrade();
  TDataCursor& Cursor = OpenWriter("Old");
  const TIndexDefinition& Text = *Cursor.GetTable()->GetIndexDefinition(FullTextIndexSlot);
  EXPECT_EQ(Text.Name, FullTextIndexName);
  EXPECT_EQ(Text.FieldCount, 1);
  EXPECT_EQ(Text.FieldNumbers[0], oName);
  const TLocaleStringList& Words = Cursor.GetTextStopWords();
  EXPECT_EQ(Words.Count(), 600);
  EXPECT_GE(Words.IndexOf(OldStopWord(0)), 0);
  EXPECT_GE(Words.IndexOf(OldStopWord(599)), 0);
  Cursor.CloseCursor(false);
  EXPECT_TRUE(Verifies());
}

TEST_F(UpgradeCaseTest, BlobsKeepTheirWholeValueWhenTheBlockSizeIsRoundedUp) {
  // Old blocks of 100 bytes hold 82 data bytes; the new ones of 104 hold 86,
  // so the chains are written anew with full blocks (the 86-byte value now
  // takes one block instead of two).
  for (const std::uint8_t Version : {3, 4, 5}) {
    SCOPED_TRACE("version " + std::to_string(Version));
    for (const auto& [Name, Data] : AllFiles()) std::filesystem::remove(Name);
    WriteOldTable(Root(), {.Version = Version,
                           .BlobBlockSize = 100,
                           .Password = Version == 4 ? "secret" : "",
                           .Records = SampleOldRecords()});
    Session->AddPassword("secret");
    const TUpgradeReport Report = Upgrade();
    EXPECT_NE(std::find(Report.Lines.begin(), Report.Lines.end(),
                        "6 BLOB blocks of Old upgraded to latest table version 4.00"),
              Report.Lines.end());
    EXPECT_EQ(Records(), Expected(SampleOldRecords()));
    EXPECT_TRUE(Verifies());
  }
}

TEST_F(UpgradeCaseTest, ManyRecordsWithBlobsKeepEveryValue) {
  // Far more records with BLOBs than a cursor holds BLOBs open at once: the
  // chains go over whole, whether copied block for block (block size kept)
  // or written anew (block size rounded up).
  std::vector<TOldRecord> Many;
  for (int i = 1; i <= 300; ++i) {
    std::string Notes = "note " + std::to_string(i);
    for (int k = 0; k < (i % 5) * 60; ++k) Notes.push_back(static_cast<char>('a' + (i + k) % 26));
    Many.push_back({.ID = i,
                    .Name = "r" + std::to_string(i),
                    .Count = i * 10,
                    .Serial = i,
                    .Notes = Notes,
                    .RecordIDField = i});
  }
  for (const std::int32_t BlockSize : {104, 100}) {
    SCOPED_TRACE("block size " + std::to_string(BlockSize));
    for (const auto& [Name, Data] : AllFiles()) std::filesystem::remove(Name);
    WriteOldTable(Root(), {.Version = 5, .BlobBlockSize = BlockSize, .Records = Many});
    Upgrade();
    EXPECT_EQ(Records(), Expected(Many));
    EXPECT_TRUE(Verifies());
  }
}

TEST_F(UpgradeCaseTest, AnEncryptedTableIsUpgradedUnderTheSessionsPassword) {
  WriteOldTable(Root(), {.Version = 5, .Password = "secret", .Records = SampleOldRecords()});
  Session->AddPassword("secret");
  Upgrade();
  EXPECT_EQ(Records(), Expected(SampleOldRecords()));
  EXPECT_TRUE(Verifies());
  TDataHeader Header;
  std::string Password;
  TTableMaintenance(NewCursor("Old")).GetDataHeader(Header, Password);
  EXPECT_EQ(Password, "secret");
  EXPECT_EQ(Header.Description, "Old table");
  // Nothing of the records is left in the clear, names nor notes.
  for (const std::vector<char>& File : TableFiles("Old")) {
    for (const std::string Text : {"epsilon", "short note"})
      EXPECT_EQ(std::search(File.begin(), File.end(), Text.begin(), Text.end()), File.end())
          << Text;
  }
  // The upgraded table opens with its password and only with it.
  Session->DeleteAllPasswords();
  EXPECT_EQ(ErrorCodeOf([&] { OpenWriter("Old").CloseCursor(false); }), VORLEX_NOTSUFFTABLERIGHTS);
  Session->AddPassword("secret");
  EXPECT_EQ(Records(), Expected(SampleOldRecords()));
}

}  // namespace
}  // namespace vorlex::testing
