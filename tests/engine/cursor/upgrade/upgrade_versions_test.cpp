// Upgrades of tables written by each older version: the values, BLOBs,
// definitions and indexes that come out, the lines logged, the old files
// kept, and the verify of the result.
#include <gtest/gtest.h>

#include "engine/storage/indexfile/index_header.h"
#include "tests/engine/cursor/upgrade/upgrade_fixture.h"

namespace vorlex::testing {
namespace {

// Runs one upgrade test over tables written in versions 0 to 5. Each case writes the sample
// records, keeps a copy of the files, upgrades, and then checks the records, the kept old files
// and the definitions seen through a reopened cursor. AutoPrimary selects which primary index is
// written and later expected.
struct TVersionCase {
  std::uint8_t Version;
  bool AutoPrimary;
};

// The version is a uint8_t, which a stream would print as a character, hence the cast.
void PrintTo(const TVersionCase& Case, std::ostream* Out) {
  *Out << "version " << int(Case.Version) << (Case.AutoPrimary ? " auto primary" : "");
}

class UpgradeVersionTest : public UpgradeTest,
                           public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(UpgradeVersionTest, ValuesBlobsAndDefinitionsComeThroughAndTheTableVerifies) {
  const TVersionCase Case = GetParam();
  const std::vector<TOldRecord> Old = SampleOldRecords();
  WriteOldTable(Root(), {.Version = Case.Version, .AutoPrimary = Case.AutoPrimary, .Records = Old});
  // Taken before the upgrade, since the comparisons with .dup, .iup and .bup need the original
  // bytes.
  const auto Before = TableFiles("Old");

  Upgrade();

  EXPECT_EQ(Records(), Expected(Old));
  EXPECT_TRUE(Verifies());
  // The old files stay under the upgrade extensions, untouched.
  EXPECT_EQ(Bytes(FileOf("Old", ".dup")), Before[0]);
  EXPECT_EQ(Bytes(FileOf("Old", ".iup")), Before[1]);
  EXPECT_EQ(Bytes(FileOf("Old", ".bup")), Before[2]);

  TDataCursor& Cursor = OpenWriter("Old");
  TDataTable& Table = *Cursor.GetTable();
  EXPECT_EQ(Cursor.GetPhysicalFieldDefinition(oRecordID)->Name, "_RecordID");
  // Versions up to 4 store this default as "date", so there the upgrade must rewrite it; version 5
  // already holds the new text.
  EXPECT_EQ(Cursor.GetPhysicalFieldDefinition(oBorn)->DefaultValue, "CURRENT_DATE");
  EXPECT_EQ(Cursor.GetPhysicalFieldDefinition(oPrice)->DefaultValue, "1.5");
  EXPECT_EQ(Cursor.GetPhysicalFieldDefinition(oAmount)->PhysicalSize, VORLEX_BCD_SIZE);
  // The deleted slot is not counted, though the table was written with five.
  EXPECT_EQ(Table.GetRecordCount(), 4);
  EXPECT_EQ(Table.GetLastAutoIncID(), 5);
  // Counts the secondary indexes; the primary one is looked up in its own slot below.
  EXPECT_EQ(Table.GetIndexCount(), 2);
  EXPECT_EQ(Table.GetIndexDefinition(1)->Name, "ByName");
  EXPECT_EQ(Table.GetIndexDefinition(2)->Name, "BySerial");
  EXPECT_EQ(IsAutoPrimaryIndex(*Table.GetIndexDefinition(PrimaryIndexSlot)), Case.AutoPrimary);
  Cursor.CloseCursor(false);
}

// The automatic primary index exists from version 3 on, so the cases below that leave it off.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeVersionTest,
                         ::testing::Values(TVersionCase{5, true}, TVersionCase{5, false},
                                           TVersionCase{4, false}, TVersionCase{3, true},
                                           TVersionCase{2, false}, TVersionCase{1, false},
                                           TVersionCase{0, false}));

}  // namespace
}  // namespace vorlex::testing
