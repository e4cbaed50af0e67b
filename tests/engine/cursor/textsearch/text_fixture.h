// Table "Docs" for the full-text tests: Title (string of 120), Body (memo)
// and Count (integer), with the full-text index over Title and Body, under
// US English (case-insensitive words). A test-only writer stores, changes
// and deletes records the way posting does: record, memo chain, primary key
// and full-text keys under the table write lock, announced through the
// header stamps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/core/cursor_fixture.h"

namespace vorlex::testing {

// Makes and edits a table with a full-text index by direct calls on the table and cursor, then
// reads the stored keys back for comparison. Insert, Update and Remove share one course: take the
// write lock, change record, memo and keys together, and end in Publish, which flushes and
// unlocks. The record image ties the steps together, because keys are derived from it and it holds
// the reference to the memo chain. TextKeys and LiveRecords walk the index and the record slots
// and release the read lock when done.
inline constexpr std::int32_t kEnglishUS = 0x0409;

// The values serve directly as field numbers, which start at 1, so their order must stay that of
// the columns in MakeDocs. fDocCount is the column Count, number 3, not a number of documents.
enum DocsField : std::uint16_t { fTitle = 1, fBody, fDocCount };

// One full-text key as the index holds it, with its record number.
struct TTextEntry {
  std::string Key;
  std::int32_t Record = 0;
  bool operator==(const TTextEntry&) const = default;
  // Orders by key and then by record, so equal words from several records have a fixed place when
  // entries are sorted.
  bool operator<(const TTextEntry& Other) const {
    return std::tie(Key, Record) < std::tie(Other.Key, Other.Record);
  }
};

// Found by GoogleTest when a comparison fails. Byte 2 of a key is the field number; it goes
// through an unsigned type so that it prints as a number from 0 to 255. The word starts at byte 3
// and ends at a NUL or after 61 bytes.
inline void PrintTo(const TTextEntry& Entry, std::ostream* Out) {
  *Out << "field " << static_cast<int>(static_cast<std::uint8_t>(Entry.Key[2])) << " word '"
       << Entry.Key.substr(3, ::strnlen(Entry.Key.data() + 3, 61)) << "' record " << Entry.Record;
}

class TextTest : public CursorTest {
 protected:
  void MakeDocs(const std::string& Name = "Docs", std::int32_t IndexPageSize = 1024) {
    const TTestColumn Columns[] = {{"Title", VORLEX_TYPE_ZSTRING, 0, 120},
                                   {"Body", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0},
                                   {"Count", VORLEX_TYPE_INT32, 0, 0}};
    const std::vector<TFieldDefinition> Fields = MakeColumnFields(Columns);
    const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
    // Just the primary and full-text slots are filled in; the count of secondary indexes passed
    // below is 0.
    std::array<TIndexDefinition, 32> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    Indexes[FullTextIndexSlot].FieldCount = 2;
    Indexes[FullTextIndexSlot].FieldNumbers[0] = fTitle;
    Indexes[FullTextIndexSlot].FieldNumbers[1] = fBody;
    TDataTable* Table = Database->CreateDataTable(
        Name, {.LocaleID = kEnglishUS, .IndexPageSize = IndexPageSize},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data());
    Database->CloseDataTable(Table);
  }

  TDataCursor& OpenDocs(const std::string& Name = "Docs") {
    TDataCursor& Cursor = NewCursor(Name);
    Cursor.OpenCursor();
    return Cursor;
  }

  // --- The writer ---------------------------------------------------------------

  // Stores a record; answers its slot.
  static std::int32_t Insert(TDataCursor& Writer, const std::string& Title,
                             const std::string& Body) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    Writer.Records().GetNextFreeRecord(Record);
    // Kept apart because the record goes back to the buffers before the number is returned.
    const std::int32_t Number = Record->Number;
    std::vector<std::uint8_t> Image(Writer.GetRecordSize(), 0);
    Writer.ClearRecord(Image.data());
    SetRecordStatus(Image.data(), RecordStatusLive);
    SetRecordOriginalNumber(Image.data(), Number);
    SetRecordID(Image.data(), Writer.Records().GetNextRecordID());
    Writer.PutPhysicalField(fTitle, Image.data(), Title.c_str(), false);
    // The memo has to be written before AddTextIndexes runs, because the index covers Body and the
    // image only refers to the text by its chain.
    WriteMemo(Writer, Body, Image.data());
    std::vector<char> Key(MaxKeyBufferSize);
    // Selects the index that the following key calls work on; GetKeyValues then builds the key
    // from the image, so the image must have its ID by now.
    Writer.InternalSetIndexPos(PrimaryIndexSlot);
    Writer.GetKeyValues(Image.data(), Key.data());
    Writer.AddIndexKey(Key.data(), Number);
    Writer.AddTextIndexes(Image.data());
    Store(Record, Image);
    Writer.Records().PutRecord(Record);
    // Counted before Publish, so that the headers flushed there include the new record.
    Table.IncRecordCount();
    Publish(Writer);
    return Number;
  }

  // Gives the record new values (a new memo chain); answers what
  // ModifyTextIndexes answered.
  static bool Update(TDataCursor& Writer, std::int32_t Number, const std::string& Title,
                     const std::string& Body) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    EXPECT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, true));
    // A copy, because Store overwrites the record's bytes while the old values are still needed to
    // compare keys and to free the old memo.
    const std::vector<std::uint8_t> Old(Record->Bytes(), Record->Bytes() + Writer.GetRecordSize());
    std::vector<std::uint8_t> Image = Old;
    Writer.PutPhysicalField(fTitle, Image.data(), Title.c_str(), false);
    // Clears the 9 bytes of the memo field: 1 for the flag and 4 each for first block and
    // signature. WriteMemo leaves the image alone for an empty Body, so without this the record
    // would go on pointing to the old chain.
    std::memset(Image.data() + MemoOffset(Writer), 0, 9);
    WriteMemo(Writer, Body, Image.data());
    // Both chains exist at this point. The old one is freed afterwards, as Old still refers to it.
    const bool Changed = Writer.ModifyTextIndexes(Image.data(), Old.data());
    FreeMemo(Writer, Old.data());
    Store(Record, Image);
    Writer.Records().PutRecord(Record);
    Publish(Writer);
    return Changed;
  }

  // Text keys go first, while the memo they were built from is still there, then the memo and the
  // primary key. Last, the slot is handed to the free records, and the count is lowered before the
  // headers are flushed.
  static void Remove(TDataCursor& Writer, std::int32_t Number) {
    TDataTable& Table = *Writer.GetTable();
    Table.WriteLockTable();
    TRecord* Record = nullptr;
    ASSERT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, true));
    const std::vector<std::uint8_t> Old(Record->Bytes(), Record->Bytes() + Writer.GetRecordSize());
    Writer.RemoveTextIndexes(Old.data());
    FreeMemo(Writer, Old.data());
    std::vector<char> Key(MaxKeyBufferSize);
    Writer.InternalSetIndexPos(PrimaryIndexSlot);
    Writer.GetKeyValues(Old.data(), Key.data());
    Writer.RemoveIndexKey(Key.data());
    Writer.Records().SetNextFreeRecord(Record);
    Writer.Records().PutRecord(Record);
    Table.DecRecordCount();
    Publish(Writer);
  }

  static int MemoOffset(TDataCursor& Cursor) { return Cursor.GetFieldDefinition(fBody)->Offset; }

  static void WriteMemo(TDataCursor& Writer, const std::string& Body, std::uint8_t* Image) {
    // An empty text gets no chain; the caller must have cleared the field so that its flag reads
    // 0.
    if (Body.empty()) return;
    TDataTable& Table = *Writer.GetTable();
    TBlobBuffer Buffer(&Writer);
    Buffer.FieldDefinition = *Writer.GetFieldDefinition(fBody);
    Buffer.Value.assign(Body.begin(), Body.end());
    Buffer.Signature = Table.GetNextBlobSignature();
    WriteBlobChain(*Table.GetBlobFile(), &Writer, Buffer);
    std::uint8_t* Field = Image + MemoOffset(Writer);
    Field[0] = 1;
    // The first block is known only after the chain has been written. It goes to bytes 1 to 4 and
    // the signature to bytes 5 to 8, behind the flag in byte 0; FreeMemo reads the same layout.
    PutImageInt32(Field, 1, Buffer.FirstBlock);
    PutImageInt32(Field, 5, Buffer.Signature);
  }

  static void FreeMemo(TDataCursor& Writer, const std::uint8_t* Image) {
    const std::uint8_t* Field = Image + MemoOffset(Writer);
    // Flag 0 means no memo, so there is no chain to remove.
    if (Field[0] == 0) return;
    TBlobBuffer Buffer(&Writer);
    Buffer.FieldDefinition = *Writer.GetFieldDefinition(fBody);
    Buffer.FirstBlock = GetImageInt32(Field, 1);
    RemoveBlobChain(*Writer.GetTable()->GetBlobFile(), &Writer, Buffer);
  }

  static void Store(TRecord* Record, const std::vector<std::uint8_t>& Image) {
    std::memcpy(Record->Bytes(), Image.data(), Image.size());
    // The bytes were copied in directly, so the buffer has to be marked as changed by hand.
    Record->Modified = true;
  }

  // Expects the write lock to be held. Stamps and buffers go out before the lock is released, so
  // the next holder finds the finished change. The writer then adopts the new stamps as its own
  // last known state.
  static void Publish(TDataCursor& Writer) {
    TDataTable& Table = *Writer.GetTable();
    Table.UpdateHeaderStamps(true, true, true);
    Table.FlushBuffers(
        {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
    Table.WriteUnlockTable();
    Writer.SynchLastUpdateStamps();
  }

  // --- Reading the index back ----------------------------------------------------

  // Every key of the full-text index in index order.
  static std::vector<TTextEntry> TextKeys(TDataCursor& Cursor) {
    std::vector<TTextEntry> Entries;
    Cursor.InternalSetIndexPos(FullTextIndexSlot);
    Cursor.ResetIndexPosition();
    Cursor.GotoFirstIndexPosition();
    while (!Cursor.GetAtEOF() && Cursor.GetKey() != nullptr) {
      // Copies 68 bytes by length, because a key can hold NULs; a copy that stopped at the first
      // one would lose the rest.
      Entries.push_back({std::string(Cursor.GetKey(), 68), Cursor.GetCurrentRecordNumber()});
      Cursor.SkipIndexKeys(1);
    }
    // Gives up the read lock once the walk is over, so that a later writer is not held up.
    Cursor.ReadUnlockTable();
    return Entries;
  }

  // The words of the keys of one record, in index order.
  static std::vector<std::string> KeyWords(const std::vector<TTextEntry>& Entries,
                                           std::int32_t Record) {
    std::vector<std::string> Words;
    for (const TTextEntry& Entry : Entries)
      if (Entry.Record == Record)
        Words.push_back(Entry.Key.substr(3, ::strnlen(Entry.Key.data() + 3, 61)));
    return Words;
  }

  // The live records' slots and images.
  static std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> LiveRecords(
      TDataCursor& Cursor) {
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> Live;
    const std::int32_t Used = Cursor.GetTable()->GetPhysicalRecordsUsed();
    // Slots count from 1 and include deleted ones, hence the status check below.
    for (std::int32_t Number = 1; Number <= Used; ++Number) {
      TRecord* Record = nullptr;
      EXPECT_TRUE(Cursor.Records().GetRecord(Number, false, 0, Record, true));
      if (GetRecordStatus(Record->Bytes()) == RecordStatusLive)
        Live.emplace_back(Number, std::vector<std::uint8_t>(
                                      Record->Bytes(), Record->Bytes() + Cursor.GetRecordSize()));
      // Given back whether live or not, to match each GetRecord. The image was copied before, so
      // it stays valid.
      Cursor.Records().PutRecord(Record);
    }
    Cursor.ReadUnlockTable();
    return Live;
  }
};

}  // namespace vorlex::testing
