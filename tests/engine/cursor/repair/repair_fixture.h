// Verify and repair under test: a filled "Items" table, corrupters that each
// damage its files in one known way (by writing the file bytes directly, or
// through the table's own caches where an index page must stay readable),
// the log and progress a run reports, and a snapshot of the live records to
// show what a repair kept.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/indexfile/page_format.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace vorlex::testing {

// What a run reported.
struct TRunReport {
  std::vector<std::string> Lines;
  std::vector<std::pair<std::string, int>> Progress;
  bool Sound = false;

  // The lines between the start and completion lines.
  std::vector<std::string> Findings() const {
    if (Lines.size() < 2) return Lines;
    return {Lines.begin() + 1, Lines.end() - 1};
  }
};

// One live record as a user sees it.
struct TRecordView {
  std::int32_t ID = 0;
  std::int32_t Count = 0;
  std::string Name;
  std::string Notes;
  bool operator==(const TRecordView&) const = default;
};

inline void PrintTo(const TRecordView& V, std::ostream* Out) {
  *Out << "{ID " << V.ID << ", Count " << V.Count << ", " << V.Name << ", notes " << V.Notes.size()
       << "}";
}

class RepairTest : public MaintenanceTest {
 protected:
  static constexpr std::int32_t PageSize = 1024;
  static constexpr std::int32_t BlockSize = 512;

  TRunReport Run(TRepairOptions Options, const std::string& Name = "Items") {
    TRunReport Report;
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    Cursor.SetLogCallback(reinterpret_cast<std::intptr_t>(&Report), &OnLog);
    Cursor.SetSteppedProgressCallback(reinterpret_cast<std::intptr_t>(&Report), &OnProgress);
    Report.Sound = TTableRepair(Cursor).RepairTable(Options);
    return Report;
  }
  TRunReport Verify(const std::string& Name = "Items") { return Run({}, Name); }
  TRunReport Repair(TRepairOptions Options = {}) {
    Options.Mode = TRepairMode::Repair;
    return Run(Options);
  }

  // Every live record by slot, its memo read whole.
  std::map<std::int32_t, TRecordView> Snapshot(const std::string& Name = "Items") {
    std::map<std::int32_t, TRecordView> Views;
    TDataCursor& Cursor = OpenWriter(Name);
    TDataTable& Table = *Cursor.GetTable();
    const std::uint16_t NotesAt = Cursor.GetPhysicalFieldDefinition(fNotes)->Offset;
    for (std::int32_t Number = 1; Number <= Cursor.GetPhysicalRecordsUsed(); ++Number) {
      TRecord* Record = nullptr;
      EXPECT_TRUE(Cursor.Records().GetRecord(Number, false, 0, Record, false));
      const std::uint8_t* Image = Record->Bytes();
      if (GetRecordStatus(Image) == RecordStatusLive) {
        TRecordView View;
        View.ID = GetRecordID(Image);
        bool IsNull = false;
        Cursor.GetPhysicalField(fCount, Image, &View.Count, IsNull);
        char Text[16] = {};
        Cursor.GetPhysicalField(fName, Image, Text, IsNull);
        View.Name = Text;
        TBlobBuffer Buffer(&Cursor);
        Buffer.FirstBlock = Image[NotesAt] != 0 ? GetImageInt32(Image, NotesAt + 1u) : 0;
        Buffer.Signature = GetImageInt32(Image, NotesAt + 5u);
        if (Buffer.FirstBlock != 0 && ReadBlobChain(*Table.GetBlobFile(), &Cursor, Buffer))
          View.Notes.assign(Buffer.Value.begin(), Buffer.Value.end());
        Views[Number] = View;
      }
      Cursor.Records().PutRecord(Record);
    }
    Cursor.CloseCursor(false);
    return Views;
  }

  // --- File offsets ------------------------------------------------------------------
  std::int64_t PageOffset(std::int32_t Number) const {
    return IndexFileHeaderSize + static_cast<std::int64_t>(Number - 1) * PageSize;
  }
  std::int64_t BlockOffset(std::int32_t Number) const {
    return TableFileHeaderSize + static_cast<std::int64_t>(Number - 1) * BlockSize;
  }
  std::int64_t RecordOffset(std::int32_t Number) {
    TItemsStructure Structure;
    return RecordSlotOffset(static_cast<int>(Structure.Fields.size()), RecordSize(), Number);
  }
  int RecordSize() {
    TDataHeader Header;
    std::string Password;
    TTableMaintenance(NewCursor()).GetDataHeader(Header, Password);
    return Header.RecordSize;
  }

  // Changes the bytes at Offset of a file through Change.
  template <class TChange>
  static void Patch(const std::string& FileName, std::int64_t Offset, std::size_t Count,
                    TChange&& Change) {
    std::vector<char> Data = Bytes(FileName);
    ASSERT_LE(static_cast<std::size_t>(Offset) + Count, Data.size()) << FileName;
    Change(&Data[static_cast<std::size_t>(Offset)]);
    WriteBytes(FileName, Data);
  }
  void PatchInt32(const std::string& Extension, std::int64_t Offset, std::int32_t Value) {
    Patch(FileOf("Items", Extension), Offset, 4,
          [&](char* At) { PutImageInt32(reinterpret_cast<std::uint8_t*>(At), 0, Value); });
  }
  std::int32_t ReadInt32(const std::string& Extension, std::int64_t Offset) const {
    const std::vector<char> Data = Bytes(FileOf("Items", Extension));
    return GetImageInt32(reinterpret_cast<const std::uint8_t*>(Data.data()),
                         static_cast<std::size_t>(Offset));
  }

  // --- The index as it stands --------------------------------------------------------
  struct TPageInfo {
    std::int32_t Number = 0;
    std::uint8_t Type = 0;
    std::int32_t Keys = 0;
  };
  // The pages of Slot's index level by level from the root.
  std::vector<std::vector<TPageInfo>> Levels(std::uint8_t Slot) {
    std::vector<std::vector<TPageInfo>> Result;
    TDataCursor& Cursor = OpenWriter();
    Cursor.InternalSetIndexPos(Slot);
    std::vector<std::int32_t> Level{Cursor.GetRootPageNumber()};
    while (!Level.empty() && Level.front() != 0) {
      std::vector<TPageInfo> Infos;
      std::vector<std::int32_t> Below;
      for (const std::int32_t Number : Level) {
        TPage* Page = Cursor.Tree().GetPage(Number);
        EXPECT_NE(Page, nullptr);
        Infos.push_back({Number, Page->GetPageType(), Page->GetNumberOfKeys()});
        if (!IsLeafPage(Page->GetPageType()))
          for (std::int32_t i = 1; i <= Page->GetNumberOfKeys(); ++i)
            Below.push_back(Page->GetRecordNumber(i));
        Cursor.Tree().PutPage(Page);
      }
      Result.push_back(Infos);
      Level = Below;
    }
    Cursor.CloseCursor(false);
    return Result;
  }

  // Changes page Number of Slot's index through the table's cache and
  // writes it out.
  template <class TChange>
  void ChangePage(std::uint8_t Slot, std::int32_t Number, TChange&& Change) {
    TDataCursor& Cursor = OpenWriter();
    Cursor.InternalSetIndexPos(Slot);
    TPage* Page = Cursor.Tree().GetPage(Number);
    ASSERT_NE(Page, nullptr);
    Change(*Page);
    Page->Modified = true;
    Cursor.Tree().PutPage(Page);
    Cursor.CloseCursor(false);
  }

  // The BLOB blocks of the memo of the record in slot Number, in chain order.
  std::vector<std::int32_t> Chain(std::int32_t Number) {
    TDataCursor& Cursor = OpenWriter();
    const std::uint16_t At = Cursor.GetPhysicalFieldDefinition(fNotes)->Offset;
    Cursor.CloseCursor(false);
    const std::vector<char> Data = Bytes(FileOf("Items", ".dat"));
    std::int32_t Block = GetImageInt32(reinterpret_cast<const std::uint8_t*>(Data.data()),
                                       static_cast<std::size_t>(RecordOffset(Number)) + At + 1);
    std::vector<std::int32_t> Blocks;
    while (Block != 0 && Blocks.size() < 100) {
      Blocks.push_back(Block);
      Block = ReadInt32(".blb", BlockOffset(Block) + BlockHeaderOffset::NextNumber);
    }
    return Blocks;
  }

 private:
  static bool OnLog(std::intptr_t UserData, const std::string& Message) {
    reinterpret_cast<TRunReport*>(UserData)->Lines.push_back(Message);
    return true;
  }
  static bool OnProgress(std::intptr_t UserData, const std::string& Status, std::uint16_t Percent) {
    reinterpret_cast<TRunReport*>(UserData)->Progress.emplace_back(Status, Percent);
    return true;
  }
};

}  // namespace vorlex::testing
