// Storing a record the way posting will, for tests and benchmarks that fill
// tables through a cursor: a new record slot, a BLOB value written as its
// chain into the record image, and the record's hash and its key in every
// index of the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex::testing {

// The next free record slot held, cleared to a live record with a new
// record ID; give it back with Records().PutRecord.
inline TRecord* TakeNewRecord(TDataCursor& Writer) {
  TRecord* Record = nullptr;
  Writer.Records().GetNextFreeRecord(Record);
  Writer.Records().ClearRecord(Record->Bytes());
  Record->SetStatus(RecordStatusLive);
  Record->SetID(Writer.Records().GetNextRecordID());
  Record->SetOriginalNumber(Record->Number);
  return Record;
}

// Writes Value (not empty) as a new chain of the table's BLOB file and
// stores its first block and new signature in BLOB field FieldNo of Image.
inline void StoreBlobValue(TDataCursor& Writer, std::uint16_t FieldNo, std::uint8_t* Image,
                           const std::string& Value) {
  TDataTable& Table = *Writer.GetTable();
  TBlobBuffer Buffer(&Writer);
  Buffer.Value.assign(Value.begin(), Value.end());
  Buffer.Signature = Table.GetNextBlobSignature();
  WriteBlobChain(*Table.GetBlobFile(), &Writer, Buffer);
  const std::uint16_t At = Writer.GetPhysicalFieldDefinition(FieldNo)->Offset;
  Image[At] = 1;
  PutImageInt32(Image, At + 1u, Buffer.FirstBlock);
  PutImageInt32(Image, At + 5u, Buffer.Signature);
}

// Sets Record's hash and adds its key to the primary and every secondary
// index. The cursor is left on the last secondary index.
inline void StoreHashAndKeys(TDataCursor& Writer, TRecord& Record) {
  TMD5Digest Hash{};
  Writer.CalcRecordHash(Record.Bytes(), Hash);
  Record.SetHash(Hash);
  std::vector<char> Key(MaxKeyBufferSize);
  for (std::uint8_t Slot = 0; Slot <= Writer.GetTable()->GetIndexCount(); ++Slot) {
    Writer.InternalSetIndexPos(Slot);
    Writer.GetKeyValues(Record.Bytes(), Key.data());
    Writer.AddIndexKey(Key.data(), Record.Number);
  }
}

}  // namespace vorlex::testing
