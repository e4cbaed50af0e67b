// Verify and repair runs on sound tables, forced rebuilds, the recovery of
// deleted records with their BLOBs, and the BLOB space a table uses.
#include <gtest/gtest.h>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/repair/repair_fixture.h"

namespace vorlex::testing {
namespace {

// The tests reach their states through ordinary cursor work, not by patching file bytes, and then
// compare what a run logs, what it does to the files and which records are live afterwards.
// RecoverDeletedTest keeps Original before it deletes records, so a repair that undeletes them can
// be measured against it. Writers are closed before a run, because RepairTable refuses an open
// cursor and wants exclusive access.
class RepairRunTest : public RepairTest {};

TEST_F(RepairRunTest, ASoundTableLogsOnlyStartAndCompletionAndReportsEachPhase) {
  MakeFilled(SampleItems(60, 300));
  const auto Before = TableFiles();
  const TRunReport Report = Verify();
  EXPECT_TRUE(Report.Sound);
  ASSERT_EQ(Report.Lines.size(), 2u);
  // The rest of the line changes from run to run, so only its start is compared; rfind with
  // position 0 matches nowhere else.
  EXPECT_EQ(Report.Lines[0].rfind("Verification of table Items started at ", 0), 0u)
      << Report.Lines[0];
  EXPECT_EQ(Report.Lines[1].rfind("Verification of table Items completed at ", 0), 0u)
      << Report.Lines[1];
  EXPECT_EQ(TableFiles(), Before);
  // Each phase from 0 to 100, rising.
  const std::vector<std::string> Phases = {
      "Verifying headers", "Verifying record, index, and BLOB data", "Verifying index data"};
  std::vector<std::string> Seen;
  int Last = -1;
  for (const auto& [Phase, Percent] : Report.Progress) {
    // A new phase must open at 0 and the one before it must have ended at 100. Within a phase each
    // report must be higher than the last, so a repeated percentage fails.
    if (Seen.empty() || Seen.back() != Phase) {
      EXPECT_EQ(Percent, 0) << Phase;
      if (!Seen.empty()) {
        EXPECT_EQ(Last, 100) << Seen.back();
      }
      Seen.push_back(Phase);
    } else {
      EXPECT_GT(Percent, Last) << Phase;
    }
    Last = Percent;
  }
  EXPECT_EQ(Last, 100);
  EXPECT_EQ(Seen, Phases);
}

TEST_F(RepairRunTest, AForcedRebuildOfASoundTableLogsNoIndexLinesAndStaysSound) {
  MakeFilled(SampleItems(90, 100));
  const auto Records = Snapshot();
  const TRunReport Report = Repair({.ForceIndexRebuild = true});
  EXPECT_TRUE(Report.Sound);
  EXPECT_EQ(Report.Findings(), std::vector<std::string>{});
  EXPECT_EQ(Report.Lines[0].rfind("Repair of table Items started at ", 0), 0u);
  bool Rebuilt = false;
  // The log is silent about a forced rebuild of a sound table, so the progress steps are the
  // evidence that it ran.
  for (const auto& Step : Report.Progress) Rebuilt |= Step.first == "Rebuilding indexes";
  EXPECT_TRUE(Rebuilt);
  EXPECT_TRUE(Verify().Sound);
  EXPECT_EQ(Snapshot(), Records);
}

TEST_F(RepairRunTest, GuardsRefuseOpenSharedAndReadOnlyCursors) {
  MakeFilled(SampleItems(3, 0));
  TDataCursor& Open = OpenWriter();
  EXPECT_EQ(ErrorCodeOf([&] { TTableRepair(Open).RepairTable({}); }), VORLEX_TABLEOPEN);
  Open.CloseCursor(false);
  // Default options mean verify, so even a run that writes nothing needs exclusive access.
  EXPECT_EQ(ErrorCodeOf([&] { TTableRepair(NewCursor()).RepairTable({}); }), VORLEX_NEEDEXCLACCESS);
  TDataCursor& ReadOnly = NewCursor();
  ReadOnly.Flags().Exclusive = true;
  ReadOnly.Flags().ReadOnly = true;
  // Read-only access is enough for verify, which leaves the cursor closed; the same cursor is
  // refused once the mode is repair.
  EXPECT_TRUE(TTableRepair(ReadOnly).RepairTable({}));
  EXPECT_FALSE(ReadOnly.GetIsOpen());
  EXPECT_EQ(ErrorCodeOf([&] { TTableRepair(ReadOnly).RepairTable({.Mode = TRepairMode::Repair}); }),
            VORLEX_OSEACCES);
}

class RecoverDeletedTest : public RepairTest {
 protected:
  // Sixteen records with three-block memos; the slots given are deleted.
  void Fill(std::initializer_list<std::int32_t> Deleted) {
    MakeFilled(SampleItems(16, 1200));
    // Taken before the deletions, so it still holds the records that a recovery should bring back.
    Original = Snapshot();
    TDataCursor& Writer = OpenWriter();
    for (const std::int32_t Number : Deleted) Remove(Writer, Number);
    Writer.CloseCursor(false);
  }
  std::map<std::int32_t, TRecordView> Original;
};

TEST_F(RecoverDeletedTest, ARecordDeletedJustBeforeComesBackWithItsBlob) {
  Fill({3});
  const std::int64_t Space = [&] {
    TDataCursor& Cursor = OpenWriter();
    const std::int64_t Bytes = TTableRepair(Cursor).GetBlobSpaceUsed();
    Cursor.CloseCursor(false);
    return Bytes;
  }();
  // Sixteen three-block chains, one of them freed: the same space.
  EXPECT_EQ(Space, 16 * 3 * BlockSize);
  const TRunReport Report = Repair({.RecoverDeleted = true});
  // Nothing was damaged, yet the answer is false: bringing a record back counts as a finding.
  EXPECT_FALSE(Report.Sound);
  EXPECT_EQ(Report.Findings(),
            std::vector<std::string>{"Record count adjusted to reflect undeleted records"});
  EXPECT_TRUE(Verify().Sound);
  EXPECT_EQ(Snapshot(), Original);
}

TEST_F(RecoverDeletedTest, ABlobWhoseBlocksWereReusedIsReportedAndTheRecordStillComesBack) {
  Fill({3, 4});
  // Slot 4 is taken again, and the new memo uses the blocks of both.
  TDataCursor& Writer = OpenWriter();
  // The slot freed last is taken first. 2900 bytes need six blocks, five of 494 and one of 430,
  // which is both freed chains of three, so nothing of record 3's memo is left.
  EXPECT_EQ(Insert(Writer, {999, "new", std::string(2900, 'z')}), 4);
  Writer.CloseCursor(false);
  const TRunReport Report = Repair({.RecoverDeleted = true});
  EXPECT_EQ(Report.Findings(),
            (std::vector<std::string>{
                "Could not recover BLOB data for field Notes in physical record # 3 (logical "
                "record ID of 3)",
                "Record count adjusted to reflect undeleted records"}));
  EXPECT_TRUE(Verify().Sound);
  const auto After = Snapshot();
  ASSERT_EQ(After.count(3), 1u);
  TRecordView Three = Original.at(3);
  Three.Notes.clear();
  EXPECT_EQ(After.at(3), Three);
  EXPECT_EQ(After.at(4).Notes, std::string(2900, 'z'));
}

TEST_F(RecoverDeletedTest, AnUndeletedRecordNeverCostsALiveOneItsUniqueKey) {
  Fill({3, 4});
  // The live record in slot 4 takes the unique Count of the deleted one in
  // slot 3, which lies before it in physical order.
  TDataCursor& Writer = OpenWriter();
  EXPECT_EQ(Insert(Writer, {Original.at(3).Count, "live", std::string(1200, 'q')}), 4);
  Writer.CloseCursor(false);
  const auto Live = Snapshot();
  const TRunReport Report = Repair({.RecoverDeleted = true});
  EXPECT_FALSE(Report.Sound);
  // There is no record count line, since the undeleted record is deleted again and the live count
  // ends where it was. Being live outweighs coming first in physical order.
  EXPECT_EQ(Report.Findings(),
            std::vector<std::string>{"Undeleted physical record # 3 (logical record ID of 3) "
                                     "duplicates a unique key of a live record, error fixed but "
                                     "record deleted again"});
  EXPECT_TRUE(Verify().Sound);
  EXPECT_EQ(Snapshot(), Live);
}

TEST_F(RecoverDeletedTest, VerifyNeverUndeletes) {
  Fill({5});
  const auto Before = TableFiles();
  // Run without a mode is a verify, so the option has no effect, and a deleted slot is not a
  // finding.
  const TRunReport Report = Run({.RecoverDeleted = true});
  EXPECT_TRUE(Report.Sound);
  EXPECT_EQ(TableFiles(), Before);
}

TEST_F(RepairRunTest, TwoLiveRecordsWithOneUniqueKeyLoseTheLaterToTheRebuild) {
  MakeFilled(SampleItems(10, 600));
  auto Expected = Snapshot();
  // Record 6 takes record 2's Count: its hash is made right again, so only
  // the indexes show it.
  TDataCursor& Writer = OpenWriter();
  TRecord* Record = nullptr;
  ASSERT_TRUE(Writer.Records().GetRecord(6, false, 0, Record, false));
  const std::int32_t Count = Expected.at(2).Count;
  // The field is written before the hash is computed, or a checksum line would join the findings.
  // The indexes are not updated, so slots 2 and 6 now share a unique value.
  Writer.PutPhysicalField(fCount, Record->Bytes(), &Count, false);
  TMD5Digest Hash{};
  Writer.CalcRecordHash(Record->Bytes(), Hash);
  Record->SetHash(Hash);
  Writer.Records().PutRecord(Record);
  Writer.CloseCursor(false);
  const TRunReport Report = Repair();
  // Record 2 comes first and keeps the key. The count line comes last because the rebuild itself
  // makes the header's 10 wrong by dropping record 6, which leaves nine.
  EXPECT_EQ(Report.Findings(),
            (std::vector<std::string>{
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Error rebuilding index keys for physical record # 6 (logical record ID of 6), "
                "error fixed but physical record deleted",
                "Invalid indexes fixed", "Invalid total record count of 10, error fixed"}));
  EXPECT_TRUE(Verify().Sound);
  Expected.erase(6);
  EXPECT_EQ(Snapshot(), Expected);
  // Its BLOB went back to the free chain: the space stays what it was.
  TDataCursor& Cursor = OpenWriter();
  // 600 bytes take two blocks, 494 + 106, so ten chains make 10240 bytes, freed blocks included.
  EXPECT_EQ(TTableRepair(Cursor).GetBlobSpaceUsed(), 10 * 2 * BlockSize);
}

}  // namespace
}  // namespace vorlex::testing
