// Tables for the optimise, copy and alter tests: "Items" (see
// maintenance_fixture.h: a unique index ByCount, a plain one ByName, a memo
// and an autoincrement field) filled through the cursor's own posts, read
// back as users see it, and checked by a verify run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace vorlex::testing {

// One record as a cursor shows it.
struct TItemRow {
  std::int32_t ID = 0;
  std::string Hash;  // the stored record hash, 16 bytes
  std::int32_t Count = 0;
  std::string Name;
  std::int32_t Serial = 0;
  std::string Notes;
  bool operator==(const TItemRow&) const = default;
};

inline void PrintTo(const TItemRow& R, std::ostream* Out) {
  *Out << "{ID " << R.ID << ", Count " << R.Count << ", '" << R.Name << "', serial " << R.Serial
       << ", notes " << R.Notes.size() << "}";
}

class CopyTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    // Temporary tables of an alter go into the test's directory.
    Session->SetPrivateDirectory(Path());
  }

  // Makes Name and posts Items into it through an exclusive cursor.
  void Fill(const std::vector<TItem>& Items, const std::string& Name = "Items") {
    CreateItems(Name);
    TDataCursor& Writer = OpenWriter(Name);
    for (const TItem& Item : Items) Append(Writer, Item);
    Writer.CloseCursor(false);
  }

  static void Append(TDataCursor& Cursor, const TItem& Item) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.InitRecord(Buffer.data());
    Cursor.PutField(fCount, Buffer.data(), &Item.Count, false, false);
    if (!Item.Name.empty()) Cursor.PutField(fName, Buffer.data(), Item.Name.c_str(), false, false);
    if (!Item.Notes.empty()) {
      Cursor.OpenBlob(fNotes, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
      Cursor.PutBlob(fNotes, Buffer.data(), 0, Item.Notes.data(),
                     static_cast<std::int32_t>(Item.Notes.size()), TBlobFieldList::Logical);
    }
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }

  // Every record of Name in the order of IndexName ("" the primary index,
  // "*" physical order).
  std::vector<TItemRow> Rows(const std::string& Name = "Items", const std::string& IndexName = "") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.OpenCursor();
    if (IndexName == "*")
      Cursor.SetIndexPos(PhysicalOrderPosition);
    else
      Cursor.SetIndexName(IndexName);
    std::vector<TItemRow> Result = Read(Cursor);
    Cursor.CloseCursor(false);
    return Result;
  }

  // The records an open cursor shows from its beginning, fields by the
  // names of "Items".
  static std::vector<TItemRow> Read(TDataCursor& Cursor) {
    std::vector<TItemRow> Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    const auto Field = [&](const char* FieldName) {
      if (!Cursor.FieldExists(FieldName)) return std::uint16_t{0};
      return Cursor.GetFieldDefinitionByName(FieldName)->FieldNo;
    };
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      TItemRow Row;
      Row.ID = TCursorRecords::GetRecordID(Buffer.data());
      TMD5Digest Hash{};
      TCursorRecords::GetRecordHash(Buffer.data(), Hash);
      Row.Hash.assign(reinterpret_cast<const char*>(Hash.data()), Hash.size());
      bool IsNull = false;
      if (const std::uint16_t At = Field("Count"))
        Cursor.GetField(At, Buffer.data(), &Row.Count, IsNull);
      if (const std::uint16_t At = Field("Serial"))
        Cursor.GetField(At, Buffer.data(), &Row.Serial, IsNull);
      char Text[64] = {};
      if (const std::uint16_t At = Field("Name")) {
        Cursor.GetField(At, Buffer.data(), Text, IsNull);
        Row.Name = Text;
      }
      if (const std::uint16_t At = Field("Notes")) {
        Cursor.GetField(At, Buffer.data(), nullptr, IsNull);
        if (!IsNull) {
          Cursor.OpenBlob(At, Buffer.data(), {});
          const std::int32_t Size = Cursor.GetBlobSize(At, Buffer.data(), TBlobFieldList::Logical);
          Row.Notes.resize(static_cast<std::size_t>(Size));
          Cursor.GetBlob(At, Buffer.data(), 0, Row.Notes.data(), Size, TBlobFieldList::Logical);
          Cursor.FreeAllBlobs(TBlobsToFree::All);
        }
      }
      Result.push_back(Row);
    }
    return Result;
  }

  static std::vector<TItemRow> ByID(std::vector<TItemRow> Rows) {
    std::sort(Rows.begin(), Rows.end(),
              [](const TItemRow& A, const TItemRow& B) { return A.ID < B.ID; });
    return Rows;
  }

  // A verify run over Name found nothing wrong; its findings go to the
  // test's output otherwise.
  bool Sound(const std::string& Name = "Items") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    std::vector<std::string> Lines;
    Cursor.SetLogCallback(reinterpret_cast<std::intptr_t>(&Lines),
                          [](std::intptr_t Owner, const std::string& Line) {
                            reinterpret_cast<std::vector<std::string>*>(Owner)->push_back(Line);
                            return true;
                          });
    const bool Result = TTableRepair(Cursor).RepairTable({});
    if (!Result)
      for (const std::string& Line : Lines) ADD_FAILURE() << Line;
    return Result;
  }

  // A closed exclusive cursor on Name, for the operations that need one.
  TDataCursor& Closed(const std::string& Name = "Items") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    return Cursor;
  }

  // The table's header settings as the data file holds them.
  TDataHeader Header(const std::string& Name = "Items") {
    TDataHeader Result;
    std::string Password;
    TTableMaintenance(NewCursor(Name)).GetDataHeader(Result, Password);
    return Result;
  }

  // The names of the files in the test directory with Extension.
  std::vector<std::string> FilesWith(const std::string& Extension) const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Path()))
      if (Entry.path().extension() == Extension) Names.push_back(Entry.path().stem().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
};

}  // namespace vorlex::testing
