// Table "Docs" for the BLOB tests: an ID, an autoincrement serial, a memo, a
// photo compressed at level 6 and a count, with small BLOB blocks so that a
// few hundred bytes already make a chain. A test-only writer stores records
// the way a post does (BLOBs signed, written and put back into the record,
// under the table write lock, announced through the header stamps), and the
// readers look at values and chains from outside the cursor's own state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

enum DocField : std::uint16_t { dID = 1, dSerial, dMemo, dPhoto, dCount };

using TBytes = std::vector<char>;

inline constexpr std::int32_t DocsBlockSize = 128;
inline constexpr std::int32_t DocsBlockData = DocsBlockSize - 18;  // data bytes of a block
inline constexpr std::uint8_t DocsPhotoLevel = 6;

// N bytes that do not compress (a simple generator's stream).
inline TBytes Noise(std::size_t N, std::uint32_t Seed) {
  TBytes Bytes(N);
  std::uint32_t State = Seed * 2654435761u + 1;
  for (char& Byte : Bytes) {
    State = State * 1103515245u + 12345u;
    Byte = static_cast<char>(State >> 16);
  }
  return Bytes;
}

// N bytes of repeated text (compress well).
inline TBytes Text(std::size_t N, const std::string& Word = "time sheet ") {
  TBytes Bytes(N);
  for (std::size_t i = 0; i < N; ++i) Bytes[i] = Word[i % Word.size()];
  return Bytes;
}

class BlobTest : public CursorTest {
 protected:
  // TextIndexed: the full-text index covers the memo.
  void MakeDocs(bool TextIndexed = false) {
    const std::vector<TFieldDefinition> Fields = {
        MakeField(dID, "ID", VORLEX_TYPE_INT32, 0, 0, 4, 25),
        MakeField(dSerial, "Serial", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0, 4, 30),
        MakeField(dMemo, "Memo", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0, 8, 35),
        MakeField(dPhoto, "Photo", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_GRAPHIC, 0, 8, 44,
                  DocsPhotoLevel),
        MakeField(dCount, "Count", VORLEX_TYPE_INT32, 0, 0, 4, 53),
    };
    const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    if (TextIndexed) {
      Indexes[FullTextIndexSlot].FieldCount = 1;
      Indexes[FullTextIndexSlot].FieldNumbers[0] = dMemo;
    }
    Database->CloseDataTable(Database->CreateDataTable(
        "Docs", {.IndexPageSize = 1024, .BlobBlockSize = DocsBlockSize},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data()));
  }

  TDataCursor& OpenDocs() {
    TDataCursor& Cursor = NewCursor("Docs");
    Cursor.OpenCursor();
    return Cursor;
  }

  // Replaces the field's whole value in Image (opened for writing first).
  static void SetBlob(TDataCursor& Cursor, std::uint8_t* Image, std::uint16_t Field,
                      const TBytes& Value) {
    Cursor.OpenBlob(Field, Image, {.Mode = TBlobOpenMode::ReadWrite});
    Cursor.TruncateBlob(Field, Image, 0, TBlobFieldList::Logical);
    if (!Value.empty())
      Cursor.PutBlob(Field, Image, 0, Value.data(), static_cast<std::int32_t>(Value.size()),
                     TBlobFieldList::Logical);
  }

  // The BLOB part of a post: new signatures, the chains, the block numbers.
  static void WriteBlobs(TDataCursor& Cursor, std::uint8_t* Image) {
    Cursor.UpdateBlobSignatures(Image, TBlobFieldList::Physical);
    Cursor.FlushBlobBuffers();
    Cursor.UpdateBlobBlocks(Image, TBlobFieldList::Physical);
  }

  static void Publish(TDataTable& Table) {
    Table.UpdateHeaderStamps(true, true, true);
    Table.FlushBuffers(
        {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
    Table.WriteUnlockTable();
  }

  // Stores a new record with these values (the serial as an insert would
  // number it: 1000 + ID); answers its slot.
  static std::int32_t Insert(TDataCursor& Cursor, std::int32_t ID, const TBytes& Memo,
                             const TBytes& Photo = {}, std::int32_t Count = 0) {
    std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
    const std::int32_t Serial = 1000 + ID;
    Cursor.PutField(dID, Image.data(), &ID, false, false);
    Cursor.PutField(dSerial, Image.data(), &Serial, false, false);
    Cursor.PutField(dCount, Image.data(), &Count, false, false);
    if (!Memo.empty()) SetBlob(Cursor, Image.data(), dMemo, Memo);
    if (!Photo.empty()) SetBlob(Cursor, Image.data(), dPhoto, Photo);
    return InsertImage(Cursor, Image.data());
  }

  // Stores Image (its BLOBs open in it) as a new record; answers its slot.
  static std::int32_t InsertImage(TDataCursor& Cursor, std::uint8_t* Image) {
    TDataTable& Table = *Cursor.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    Cursor.Records().GetNextFreeRecord(Record);
    const std::int32_t Number = Record->Number;
    WriteBlobs(Cursor, Image);
    TCursorRecords::PutRecordStatus(RecordStatusLive, Image);
    TCursorRecords::PutRecordID(Cursor.Records().GetNextRecordID(), Image);
    std::memcpy(Record->Bytes(), Image, Table.GetRecordSize());
    Record->SetOriginalNumber(Number);
    Record->Modified = true;
    std::vector<char> Key(MaxKeyBufferSize);
    Cursor.InternalSetIndexPos(PrimaryIndexSlot);
    Cursor.GetKeyValues(Record->Bytes(), Key.data());
    Cursor.Records().PutRecord(Record);
    Cursor.AddIndexKey(Key.data(), Number);
    Table.IncRecordCount();
    Cursor.FreeAllBlobs(TBlobsToFree::All);
    Publish(Table);
    return Number;
  }

  // The stored image of slot Number.
  static std::vector<std::uint8_t> StoredImage(TDataCursor& Cursor, std::int32_t Number) {
    std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
    TRecord* Record = nullptr;
    while (!Cursor.Records().GetRecord(Number, false, 0, Record, true)) {
    }
    std::memcpy(Image.data(), Record->Bytes(), Cursor.GetTable()->GetRecordSize());
    Cursor.Records().PutRecord(Record);
    // A read from the file took the read lock, as in any cursor read.
    Cursor.ReadUnlockTable();
    return Image;
  }

  static void WriteBack(TDataCursor& Cursor, std::int32_t Number, const std::uint8_t* Image) {
    TRecord* Record = nullptr;
    ASSERT_TRUE(Cursor.Records().GetRecord(Number, false, 0, Record, false));
    std::memcpy(Record->Bytes(), Image, Cursor.GetTable()->GetRecordSize());
    Record->Modified = true;
    Cursor.Records().PutRecord(Record);
  }

  // Replaces one BLOB of slot Number.
  static void Update(TDataCursor& Cursor, std::int32_t Number, std::uint16_t Field,
                     const TBytes& Value) {
    TDataTable& Table = *Cursor.GetTable();
    Table.WriteLockTable();
    std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
    SetBlob(Cursor, Image.data(), Field, Value);
    WriteBlobs(Cursor, Image.data());
    WriteBack(Cursor, Number, Image.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
    Publish(Table);
  }

  // Deletes slot Number and its BLOBs.
  static void Remove(TDataCursor& Cursor, std::int32_t Number) {
    TDataTable& Table = *Cursor.GetTable();
    Table.WriteLockTable();
    std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
    std::vector<char> Key(MaxKeyBufferSize);
    Cursor.InternalSetIndexPos(PrimaryIndexSlot);
    Cursor.GetKeyValues(Image.data(), Key.data());
    Cursor.DeleteAllBlobs(Image.data());
    Cursor.FlushBlobBuffers();
    Cursor.FreeAllBlobs(TBlobsToFree::All);
    TRecord* Record = nullptr;
    ASSERT_TRUE(Cursor.Records().GetRecord(Number, false, 0, Record, false));
    Cursor.Records().SetNextFreeRecord(Record);
    Cursor.Records().PutRecord(Record);
    Cursor.RemoveIndexKey(Key.data());
    Table.DecRecordCount();
    Publish(Table);
  }

  // A BLOB's value as an open of Image reads it (opened and freed again).
  static TBytes ReadBlob(TDataCursor& Cursor, std::uint8_t* Image, std::uint16_t Field) {
    const std::int32_t Size = Cursor.OpenBlob(Field, Image, {});
    TBytes Value(static_cast<std::size_t>(Size));
    EXPECT_EQ(Cursor.GetBlob(Field, Image, 0, Value.data(), Size, TBlobFieldList::Logical), Size);
    Cursor.FreeBlob(Field, Image, TBlobFieldList::Logical);
    return Value;
  }

  static TBytes Read(TDataCursor& Cursor, std::int32_t Number, std::uint16_t Field) {
    std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
    return ReadBlob(Cursor, Image.data(), Field);
  }

  static std::int32_t FirstBlock(const std::vector<std::uint8_t>& Image, std::uint16_t Field) {
    return GetImageInt32(Image.data(), FieldOffset(Field) + 1u);
  }
  static std::int32_t Signature(const std::vector<std::uint8_t>& Image, std::uint16_t Field) {
    return GetImageInt32(Image.data(), FieldOffset(Field) + 5u);
  }
  static std::uint16_t FieldOffset(std::uint16_t Field) {
    static const std::uint16_t Offsets[] = {0, 25, 30, 35, 44, 53};
    return Offsets[Field];
  }

  // The blocks of a chain from First, and the stored bytes they carry.
  static std::vector<std::int32_t> Chain(TDataCursor& Cursor, std::int32_t First,
                                         TBytes* Stored = nullptr) {
    std::vector<std::int32_t> Blocks;
    std::int32_t Total = -1;
    for (std::int32_t Number = First; Number != 0 && Blocks.size() < 100000;) {
      Blocks.push_back(Number);
      TBlock* Block = nullptr;
      while (!Cursor.Records().GetBlock(Number, false, 1, Block)) {
      }
      if (Total < 0) Total = Block->GetTotalLength();
      if (Stored != nullptr) {
        TBytes Data(Block->GetLength());
        Block->GetBlockData(0, Block->GetLength(), Data.data());
        Stored->insert(Stored->end(), Data.begin(), Data.end());
      }
      Number = Block->GetNextNumber();
      Cursor.Records().PutBlock(Block);
    }
    Cursor.ReadUnlockTable();
    if (Stored != nullptr && Total >= 0 && static_cast<std::int32_t>(Stored->size()) > Total)
      Stored->resize(static_cast<std::size_t>(Total));
    return Blocks;
  }

  // The blocks on the free chain.
  static std::set<std::int32_t> FreeBlocks(TDataCursor& Cursor) {
    TBlobHeader Header;
    Cursor.GetTable()->GetBlobHeader(Header);
    std::set<std::int32_t> Free;
    for (std::int32_t Number = Header.FreeChainHead; Number != 0;) {
      if (!Free.insert(Number).second) break;
      TBlock* Block = nullptr;
      while (!Cursor.Records().GetBlock(Number, false, 1, Block)) {
      }
      Number = Block->GetNextNumber();
      Cursor.Records().PutBlock(Block);
    }
    Cursor.ReadUnlockTable();
    return Free;
  }
};

}  // namespace vorlex::testing
