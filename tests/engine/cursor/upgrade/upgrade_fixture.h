// Upgrades under test: an "Old" table written in an older layout, the lines
// and progress an upgrade reports, the live records read back from the
// upgraded files (their BLOBs read whole), and the files a table leaves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"

namespace vorlex::testing {

// Gives the upgrade tests a round trip. WriteOldTable lays down the files at Root, Upgrade
// converts them while its callbacks collect a TUpgradeReport, and Records decodes the stored
// images into TUpgradedRecord values for comparison with what Expected derives from the written
// TOldRecord list. AllFiles takes snapshots that show whether a failed or refused upgrade changed,
// left or lost a file. SetUp must have made the private directory before AllFiles is called, since
// both places are listed.
struct TUpgradeReport {
  std::vector<std::string> Lines;
  std::vector<std::pair<std::string, int>> Progress;
};

// One live record of the upgraded table.
struct TUpgradedRecord {
  std::int32_t ID = 0;
  std::string Name;
  std::int32_t Count = 0;
  bool SerialSet = false;
  std::int32_t Serial = 0;
  bool AmountSet = false;
  // Has four implied decimals, so 1.5 is held as 15000; stays 0 when AmountSet is false.
  TCurrency Amount = 0;
  std::string Notes;
  std::int32_t RecordIDField = 0;
  double Price = 0;
  // Compares member by member, Price included, which must match exactly and not just closely.
  bool operator==(const TUpgradedRecord&) const = default;
};

// Found by GoogleTest when a comparison fails. Notes appear by length only, so two records whose
// notes differ but are equally long print alike.
inline void PrintTo(const TUpgradedRecord& R, std::ostream* Out) {
  *Out << "{ID " << R.ID << ", " << R.Name << ", Count " << R.Count << ", Serial " << R.Serial
       << (R.SerialSet ? "" : " (null)") << ", Amount " << R.Amount
       << (R.AmountSet ? "" : " (null)") << ", notes " << R.Notes.size() << ", RecordID "
       << R.RecordIDField << ", Price " << R.Price << "}";
}

class UpgradeTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    // A fatal failure or a skip in the base set-up does not end this function by itself; without
    // the return, the lines below would go on with a fixture that is not ready.
    if (HasFatalFailure() || IsSkipped()) return;
    Private = Path() + "private/";
    std::filesystem::create_directory(Private);
    Session->SetPrivateDirectory(Private);
  }

  std::string Root() const { return Path() + "Old"; }

  TUpgradeReport Upgrade(const std::string& Name = "Old") {
    TUpgradeReport Report;
    TDataCursor& Cursor = NewCursor(Name);
    // A cursor left shared is refused with VORLEX_NEEDEXCLACCESS, so the flag is set before the
    // upgrade starts.
    Cursor.Flags().Exclusive = true;
    // The report's address travels as the callbacks' user data; the static OnLog and OnProgress
    // cast it back and append to it in the order they are called.
    Cursor.SetLogCallback(reinterpret_cast<std::intptr_t>(&Report), &OnLog);
    Cursor.SetSteppedProgressCallback(reinterpret_cast<std::intptr_t>(&Report), &OnProgress);
    TTableUpgrade(Cursor).UpgradeTable({});
    return Report;
  }

  bool Verifies(const std::string& Name = "Old") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    return TTableRepair(Cursor).RepairTable({});
  }

  // The live records by record ID, read from the stored images.
  std::map<std::int32_t, TUpgradedRecord> Records(const std::string& Name = "Old") {
    // Keyed by record ID, so the order of the slots in the file does not matter to a comparison.
    std::map<std::int32_t, TUpgradedRecord> Result;
    TDataCursor& Cursor = OpenWriter(Name);
    TDataTable& Table = *Cursor.GetTable();
    const auto At = [&](std::uint16_t Field) {
      return Cursor.GetPhysicalFieldDefinition(Field)->Offset;
    };
    // Slots count from 1 and include deleted ones, which the status test below passes over.
    for (std::int32_t Number = 1; Number <= Cursor.GetPhysicalRecordsUsed(); ++Number) {
      TRecord* Record = nullptr;
      EXPECT_TRUE(Cursor.Records().GetRecord(Number, false, 0, Record, false));
      const std::uint8_t* Image = Record->Bytes();
      if (GetRecordStatus(Image) == RecordStatusLive) {
        TUpgradedRecord R;
        R.ID = GetRecordID(Image);
        // A field starts with a byte that is 0 for null, and its value follows. A field at offset
        // 30 has the flag at 30 and the value from 31.
        if (Image[At(oName)] != 0) R.Name = reinterpret_cast<const char*>(Image + At(oName) + 1);
        R.Count = GetImageInt32(Image, At(oCount) + 1u);
        R.SerialSet = Image[At(oSerial)] != 0;
        R.Serial = GetImageInt32(Image, At(oSerial) + 1u);
        R.AmountSet = Image[At(oAmount)] != 0;
        if (R.AmountSet) R.Amount = TBCDToCurr(BCDFromBytes(Image + At(oAmount) + 1));
        // The value here is a reference to the chain: the first block's number at 1 past the
        // field's offset and the signature at 5 past it. ReadBlobChain needs both to fetch the
        // text.
        if (Image[At(oNotes)] != 0) {
          TBlobBuffer Buffer(&Cursor);
          Buffer.FirstBlock = GetImageInt32(Image, At(oNotes) + 1u);
          Buffer.Signature = GetImageInt32(Image, At(oNotes) + 5u);
          EXPECT_TRUE(ReadBlobChain(*Table.GetBlobFile(), &Cursor, Buffer)) << "record " << R.ID;
          R.Notes.assign(Buffer.Value.begin(), Buffer.Value.end());
        }
        R.RecordIDField = GetImageInt32(Image, At(oRecordID) + 1u);
        R.Price = GetImageDouble(Image, At(oPrice) + 1u);
        Result[R.ID] = R;
      }
      // Every slot fetched is handed back, deleted ones too, which is why this stands outside the
      // status test.
      Cursor.Records().PutRecord(Record);
    }
    Cursor.CloseCursor(false);
    return Result;
  }

  // What the sample records should read as after an upgrade.
  static std::map<std::int32_t, TUpgradedRecord> Expected(const std::vector<TOldRecord>& Old) {
    std::map<std::int32_t, TUpgradedRecord> Result;
    for (const TOldRecord& R : Old) {
      // Matches Records, which returns live slots only. A null Amount becomes 0 with AmountSet
      // false, just as Records leaves it.
      if (R.Deleted) continue;
      Result[R.ID] = {.ID = R.ID,
                      .Name = R.Name,
                      .Count = R.Count,
                      .SerialSet = true,
                      .Serial = R.Serial,
                      .AmountSet = R.Amount.has_value(),
                      .Amount = R.Amount.value_or(0),
                      .Notes = R.Notes,
                      .RecordIDField = R.RecordIDField,
                      .Price = R.Price};
    }
    return Result;
  }

  // Every file of the database directory and the private directory but
  // the databases' lock files (the upgrade opens one for its temporaries).
  std::map<std::string, std::vector<char>> AllFiles() const {
    // Maps full path to contents, so comparing two snapshots reveals added, missing and altered
    // files alike.
    std::map<std::string, std::vector<char>> Files;
    for (const std::string& Place : {Path(), Private})
      for (const auto& Entry : std::filesystem::directory_iterator(Place))
        if (Entry.is_regular_file() && Entry.path().filename() != TestLockFileName)
          Files[Entry.path().string()] = Bytes(Entry.path().string());
    return Files;
  }

  // Ends in a slash and lies inside the database directory; AllFiles skips it as an entry there,
  // not being a regular file, and lists it separately.
  std::string Private;

 private:
  static bool OnLog(std::intptr_t UserData, const std::string& Message) {
    reinterpret_cast<TUpgradeReport*>(UserData)->Lines.push_back(Message);
    return true;
  }
  static bool OnProgress(std::intptr_t UserData, const std::string& Status, std::uint16_t Percent) {
    reinterpret_cast<TUpgradeReport*>(UserData)->Progress.emplace_back(Status, Percent);
    return true;
  }
};

}  // namespace vorlex::testing
