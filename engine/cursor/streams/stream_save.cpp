// Saving a cursor's records as a table stream.
#include <cstring>
#include <optional>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/streams/physical_order_scope.h"
#include "engine/cursor/streams/step_progress.h"
#include "engine/cursor/streams/stream_fields.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

namespace {

// Serialises a cursor's records into one memory image: a header with the file signature, the
// stream version and each field's description, then the records, with no record count written.
// SaveToStream chooses the records, copies each into a local buffer and passes it to WriteRecord,
// which appends the values to the same writer. Header and values both follow field positions from
// 1 to GetFieldCount, so the two loops must stay in step. A remote cursor is handed over before
// anything is written here.
void WriteHeader(TStreamWriter& Writer, TDataCursor& Cursor) {
  const TMD5Digest& Signature = DataEngine().FileSettings().SignatureDigest;
  Writer.PutBytes(Signature.data(), Signature.size());
  Writer.PutInt64(StreamVersionCurrent);
  const std::uint16_t Count = Cursor.GetFieldCount();
  Writer.PutInt16(static_cast<std::int16_t>(Count));
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Cursor.GetFieldDefinitionByPos(Pos);
    Writer.PutUInt8(Field.DataType);
    Writer.PutUInt16(Field.PhysicalSize);
    Writer.PutUInt8(Field.PhysicalDecimals);
    Writer.PutShortString(Field.Name);
  }
}

// One record's header (modes 1 and 2) and values. A deleted record's BLOBs
// are written as NULL: its chains are gone, and loading reads no value of
// a deleted record.
void WriteRecord(TStreamWriter& Writer, TDataCursor& Cursor, TStreamMode Mode, std::uint8_t* Record,
                 std::int32_t Number) {
  // Read in every mode, because the BLOB branch below needs the status even when it is not
  // written.
  const std::uint8_t Status = TCursorRecords::GetRecordStatus(Record);
  if (Mode != TStreamMode::Plain) {
    Writer.PutInt32(Number);
    Writer.PutInt32(TCursorRecords::GetRecordID(Record));
    TMD5Digest Hash{};
    TCursorRecords::GetRecordHash(Record, Hash);
    Writer.PutBytes(Hash.data(), Hash.size());
    Writer.PutUInt8(Status);
  }
  const std::uint16_t Count = Cursor.GetFieldCount();
  std::vector<std::uint8_t> Value;
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition* Field = Cursor.GetFieldDefinitionByPos(Pos);
    bool IsNull = true;
    // With a null destination this call only answers whether the field is NULL; the value itself
    // is fetched further down, once a buffer of the right size exists.
    Cursor.Records().InternalGetField(Field, Record, nullptr, IsNull);
    if (Field->DataType == VORLEX_TYPE_BLOB) {
      if (IsNull || Status == RecordStatusDeleted) {
        Writer.PutUInt8(0);
        continue;
      }
      const std::uint16_t Key = StreamFieldKey(Cursor, Pos);
      // The length answered here sizes the buffer. From this call on, each path has to reach
      // FreeBlob with the same key, record and field list, hence the catch block that frees and
      // rethrows.
      const std::int32_t Length = Cursor.OpenBlob(
          Key, Record,
          {.Mode = TBlobOpenMode::Read, .Fields = TBlobFieldList::Logical, .Internal = true});
      try {
        Value.assign(static_cast<std::size_t>(Length), 0);
        // An empty BLOB skips the read and is written as flag 1 with length 0, which keeps it
        // distinct from NULL, written as flag 0 alone.
        const std::int32_t Read = Length > 0 ? Cursor.GetBlob(Key, Record, 0, Value.data(), Length,
                                                              TBlobFieldList::Logical)
                                             : 0;
        // Shrinks the buffer to the bytes actually read, so the length written below matches the
        // data that follows it.
        Value.resize(static_cast<std::size_t>(Read));
      } catch (...) {
        Cursor.FreeBlob(Key, Record, TBlobFieldList::Logical);
        throw;
      }
      // Freed before the writer is used, so a failure while writing leaves no BLOB open.
      Cursor.FreeBlob(Key, Record, TBlobFieldList::Logical);
      Writer.PutUInt8(1);
      Writer.PutInt32(static_cast<std::int32_t>(Value.size()));
      Writer.PutLarge(Value.data(), Value.size());
      continue;
    }
    if (IsNull) {
      Writer.PutUInt8(0);
      continue;
    }
    Writer.PutUInt8(1);
    // No length goes before such a value: its width is the PhysicalSize given in the header. A
    // field of stored size 4 takes 5 bytes with its flag, or 1 byte when NULL.
    Value.assign(Field->PhysicalSize, 0);
    Cursor.Records().InternalGetField(Field, Record, Value.data(), IsNull);
    Writer.PutBytes(Value.data(), Value.size());
  }
}

}  // namespace

std::vector<std::uint8_t> TTableStreams::SaveToStream(TStreamMode Mode, bool WantsProgress) {
  if (Cursor.GetIsRemote())
    return RemoteStreamRequests(Cursor).SaveToStream(Cursor, Mode, WantsProgress);
  TStreamWriter Writer;
  TStepProgress Progress(Cursor, WantsProgress);
  std::vector<std::uint8_t> Record(Cursor.GetRecordSize(), 0);
  if (Mode == TStreamMode::CachedChanges) {
    // Lasts until the end of this block, so that N below is a physical slot number rather than a
    // place in the active index.
    const TPhysicalOrderScope Physical(Cursor);
    WriteHeader(Writer, Cursor);
    const std::int32_t Used = Cursor.GetPhysicalRecordsUsed();
    for (std::int32_t N = 1; N <= Used; ++N) {
      Cursor.SetCurrentRecord(N);
      const std::uint8_t* Current = Cursor.GetCurrentRecordBuffer();
      if (Current == nullptr) break;
      std::memcpy(Record.data(), Current, Record.size());
      if (TCursorRecords::GetRecordStatus(Record.data()) != RecordStatusLive) {
        // A cache numbers its own slots, so the number in the source table is looked up by slot;
        // another table's record carries its own number.
        const std::int32_t Number = Cursor.Flags().IsCacheTable
                                        ? Cursor.CacheState().SourceNumberOf(N)
                                        : TCursorRecords::GetRecordNo(Record.data());
        WriteRecord(Writer, Cursor, Mode, Record.data(), Number);
      }
      // Counts slots visited, not records written, so progress also moves through stretches of
      // unchanged records.
      Progress.Report(N, Used);
    }
  } else {
    WriteHeader(Writer, Cursor);
    const std::int32_t Total = Cursor.GetRecordCount();
    std::int32_t Done = 0;
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Record.data()) == 0) {
      WriteRecord(Writer, Cursor, Mode, Record.data(), Cursor.GetPhysicalRecordNumber());
      Progress.Report(++Done, Total);
    }
  }
  Progress.Finish();
  return Writer.Finish();
}

}  // namespace vorlex
