// Tables for the maintenance, verify and repair tests: "Items" with one field
// of every stored type, made through a cursor's CreateTable with a unique
// index over Count and a plain one over Name, and filled by a test-only
// writer that stores a record, its memo BLOB chain, its hash and its keys in
// every index the way posting will.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"
#include "tests/support/engine_errors.h"
#include "tests/support/stored_record.h"

namespace vorlex::testing {

// One record as the writer stores it.
struct TItem {
  std::int32_t Count = 0;
  std::string Name;
  std::string Notes;  // empty: no BLOB
};

// The definitions CreateTable takes, owned and changeable.
struct TItemsStructure {
  TItemsStructure() {
    const TItemsDefinitions Items;
    Fields = Items.Fields;
    Indexes = Items.Indexes;
    TIndexDefinition& ByCount = Indexes[1];
    ByCount.Name = "ByCount";
    ByCount.Unique = 1;
    ByCount.FieldNumbers[0] = fCount;
    TIndexDefinition& ByName = Indexes[2];
    ByName.Name = "ByName";
    ByName.FieldNumbers[0] = fName;
  }
  std::vector<TFieldDefinition*> FieldPointers() {
    std::vector<TFieldDefinition*> Pointers;
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    return Pointers;
  }
  TIndexSlots Slots() {
    for (std::size_t i = 0; i < Indexes.size(); ++i) IndexPointers[i] = &Indexes[i];
    return IndexPointers;
  }
  std::vector<TFieldDefinition> Fields;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> IndexPointers{};
  std::uint8_t IndexCount = 2;
};

class MaintenanceTest : public CursorTest {
 protected:
  // Makes Name through a closed exclusive cursor's CreateTable.
  void CreateItems(const std::string& Name = "Items", TCreateTableRequest Request = {}) {
    TItemsStructure Structure;
    if (Request.Table.IndexPageSize == 4096) Request.Table.IndexPageSize = 1024;
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    auto Fields = Structure.FieldPointers();
    TTableMaintenance(Cursor).CreateTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                          Fields.data(), Structure.IndexCount, Structure.Slots());
  }

  // An open exclusive cursor to write through.
  TDataCursor& OpenWriter(const std::string& Name = "Items") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.Flags().Exclusive = true;
    Cursor.OpenCursor();
    return Cursor;
  }

  // Stores Item in the next free slot with its BLOB, hash and keys; the
  // autoincrement field gets the next value. Answers the slot.
  static std::int32_t Insert(TDataCursor& Writer, const TItem& Item) {
    TDataTable& Table = *Writer.GetTable();
    TRecord* Record = TakeNewRecord(Writer);
    const std::int32_t Number = Record->Number;
    std::uint8_t* Image = Record->Bytes();
    Writer.PutPhysicalField(fCount, Image, &Item.Count, false);
    if (!Item.Name.empty()) Writer.PutPhysicalField(fName, Image, Item.Name.c_str(), false);
    const std::int32_t Serial = Table.GetLastAutoIncID() + 1;
    Table.SetLastAutoIncID(Serial);
    Writer.PutPhysicalField(fSerial, Image, &Serial, false);
    if (!Item.Notes.empty()) StoreBlobValue(Writer, fNotes, Image, Item.Notes);
    StoreHashAndKeys(Writer, *Record);
    Writer.Records().PutRecord(Record);
    Table.IncRecordCount();
    return Number;
  }

  // Deletes the record in slot Number as posting will: its keys removed,
  // its BLOB chains freed (the signature stays in the record), the slot
  // put on the free chain.
  static void Remove(TDataCursor& Writer, std::int32_t Number) {
    TDataTable& Table = *Writer.GetTable();
    TRecord* Record = nullptr;
    ASSERT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, true));
    std::uint8_t* Image = Record->Bytes();
    std::vector<char> Key(MaxKeyBufferSize);
    for (std::uint8_t Slot = 0; Slot <= Table.GetIndexCount(); ++Slot) {
      Writer.InternalSetIndexPos(Slot);
      Writer.GetKeyValues(Image, Key.data());
      Writer.RemoveIndexKey(Key.data());
    }
    const std::uint16_t At = Writer.GetPhysicalFieldDefinition(fNotes)->Offset;
    TBlobBuffer Buffer(&Writer);
    Buffer.FirstBlock = GetImageInt32(Image, At + 1u);
    Buffer.Signature = GetImageInt32(Image, At + 5u);
    if (Buffer.FirstBlock != 0) RemoveBlobChain(*Table.GetBlobFile(), &Writer, Buffer);
    Image[At] = 0;
    PutImageInt32(Image, At + 1u, 0);
    Writer.Records().SetNextFreeRecord(Record);
    Record->Modified = true;
    Writer.Records().PutRecord(Record);
    Table.DecRecordCount();
  }

  // Makes Name with Items written (and then closed).
  void MakeFilled(const std::vector<TItem>& Items, const std::string& Name = "Items") {
    CreateItems(Name);
    TDataCursor& Writer = OpenWriter(Name);
    for (const TItem& Item : Items) Insert(Writer, Item);
    Writer.CloseCursor(false);
  }

  // Items 1..N with names and a memo of Size bytes each (none for Size 0).
  static std::vector<TItem> SampleItems(int N, std::size_t Size) {
    std::vector<TItem> Items;
    for (int i = 1; i <= N; ++i) {
      std::string Notes;
      for (std::size_t j = 0; j < Size; ++j) Notes.push_back(static_cast<char>('a' + (i + j) % 26));
      Items.push_back({i * 10, "N" + std::to_string(i % 7), Notes});
    }
    return Items;
  }

  std::string FileOf(const std::string& Name, const std::string& Extension) const {
    return Path() + Name + Extension;
  }
  static std::vector<char> Bytes(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  static bool Exists(const std::string& FileName) { return std::ifstream(FileName).good(); }
  static void WriteBytes(const std::string& FileName, const std::vector<char>& Data) {
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
  }
  // The three files of a table as they stand on disk.
  std::array<std::vector<char>, 3> TableFiles(const std::string& Name = "Items") const {
    return {Bytes(FileOf(Name, ".dat")), Bytes(FileOf(Name, ".idx")), Bytes(FileOf(Name, ".blb"))};
  }
};

}  // namespace vorlex::testing
