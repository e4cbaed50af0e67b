#include "engine/cursor/copy/record_copy.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/cursor/copy/copy_progress.h"
#include "engine/cursor/copy/target_cache.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// Room for any one field value the cursor hands out (a text value is
// written with its terminator).
std::size_t ValueRoom(TDataCursor& Cursor) {
  return std::max<std::size_t>(Cursor.GetRecordSize(), 256);
}

void CopyBlob(TDataCursor& Source, const std::uint8_t* SourceRecord, TDataCursor& Target,
              std::uint8_t* TargetBuffer, std::uint16_t Pos) {
  auto* Record = const_cast<std::uint8_t*>(SourceRecord);
  Source.OpenBlob(Pos, Record, {.Mode = TBlobOpenMode::Read, .Internal = true});
  const std::int32_t Size = Source.GetBlobSize(Pos, Record, TBlobFieldList::Logical);
  std::vector<char> Value(static_cast<std::size_t>(std::max(Size, 0)));
  if (Size > 0) Source.GetBlob(Pos, Record, 0, Value.data(), Size, TBlobFieldList::Logical);
  Target.OpenBlob(Pos, TargetBuffer, {.Mode = TBlobOpenMode::ReadWrite, .Internal = true});
  Target.PutBlob(Pos, TargetBuffer, 0, Value.data(), Size, TBlobFieldList::Logical);
}

// Fills every index of Target (the primary and the secondary ones) from its
// records, each laid in key order from the leaves up, under the table write
// lock, and flushes them.
void FillIndexesFromRecords(TDataCursor& Target) {
  TCursorLocks& Locks = Target.Locks();
  Locks.InternalWriteLockTable();
  try {
    for (std::uint8_t Slot = PrimaryIndexSlot; Slot <= Target.GetIndexCount(); ++Slot)
      Target.Indexes().FillIndexInKeyOrder(Slot);
    Locks.FlushBuffers({.IndexChanged = true});
  } catch (...) {
    Locks.InternalWriteUnlockTable();
    throw;
  }
  Locks.InternalWriteUnlockTable();
  // The cursor's range and counts were taken while the indexes were empty.
  Target.ForceRefresh();
}

void CopyRecordAs(TDataCursor& Source, const std::uint8_t* SourceRecord, TDataCursor& Target,
                  std::uint8_t* TargetBuffer, bool IndexKeys) {
  std::exception_ptr Failure;
  try {
    Target.InitRecord(TargetBuffer);
    std::vector<std::uint8_t> Value(ValueRoom(Source));
    const std::uint16_t Count = Target.GetFieldCount();
    for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
      bool IsNull = false;
      Source.GetField(Pos, SourceRecord, nullptr, IsNull);
      if (IsNull) {
        Target.PutField(Pos, TargetBuffer, nullptr, false, false);
      } else if (Source.GetFieldDefinitionByPos(Pos)->DataType == VORLEX_TYPE_BLOB) {
        CopyBlob(Source, SourceRecord, Target, TargetBuffer, Pos);
      } else {
        Source.GetField(Pos, SourceRecord, Value.data(), IsNull);
        Target.PutField(Pos, TargetBuffer, Value.data(), false, false);
      }
    }
    TCursorRecords::PutRecordID(TCursorRecords::GetRecordID(SourceRecord), TargetBuffer);
    TMD5Digest Hash{};
    TCursorRecords::GetRecordHash(SourceRecord, Hash);
    TCursorRecords::PutRecordHash(Hash, TargetBuffer);
    Target.AppendRecord(TargetBuffer, {.Reposition = false,
                                       .CalcHash = false,
                                       .NoUniqueCheck = true,
                                       .KeepAutoInc = true,
                                       .NoIndexKeys = !IndexKeys});
  } catch (...) {
    Failure = std::current_exception();
  }
  KeepFirstFailure(Failure, [&] { Target.FreeAllBlobs(TBlobsToFree::InternalOnly); });
  KeepFirstFailure(Failure, [&] { Source.FreeAllBlobs(TBlobsToFree::InternalOnly); });
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace

void CopyRecord(TDataCursor& Source, const std::uint8_t* SourceRecord, TDataCursor& Target,
                std::uint8_t* TargetBuffer) {
  CopyRecordAs(Source, SourceRecord, Target, TargetBuffer, true);
}

std::int32_t CopyRecords(TDataCursor& Source, TDataCursor& Target,
                         const TRecordCopyOptions& Options) {
  const std::int32_t Total = Source.GetRecordCount();
  TCopyProgress Progress(Source);
  TTargetCache Cache(Target);
  std::vector<std::uint8_t> Record(Source.GetRecordSize());
  std::vector<std::uint8_t> Buffer(Target.GetRecordSize());
  std::int32_t Copied = 0;
  // Into a table that starts empty the records go without keys, and each
  // index is laid from their sorted keys at the end: a key added record by
  // record costs a descent from the root and half-full page splits.
  const bool KeysAfter =
      Target.GetTable()->GetRecordCount() == 0 && Target.GetTable()->GetPhysicalRecordsUsed() == 0;
  Source.SetToBegin();
  while (Source.GetNextRecord(Record.data()) == 0) {
    if (Options.CalculateFields) Source.CalculateExpressionFields(Record.data());
    CopyRecordAs(Source, Record.data(), Target, Buffer.data(), !KeysAfter);
    Cache.RecordAdded();
    ++Copied;
    Progress.Update(Copied, Total);
  }
  if (KeysAfter) FillIndexesFromRecords(Target);
  Target.Records().SetLastAutoIncID(Source.Records().GetLastAutoIncID());
  Target.Records().SetLastRecordID(Source.Records().GetLastRecordID());
  Progress.Finish();
  return Copied;
}

}  // namespace vorlex
