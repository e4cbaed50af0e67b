#include "engine/cursor/copy/record_copy.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/cursor/copy/copy_progress.h"
#include "engine/cursor/copy/target_cache.h"
#include "engine/cursor/core/data_cursor.h"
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

}  // namespace

void CopyRecord(TDataCursor& Source, const std::uint8_t* SourceRecord, TDataCursor& Target,
                std::uint8_t* TargetBuffer) {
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
    Target.AppendRecord(
        TargetBuffer,
        {.Reposition = false, .CalcHash = false, .NoUniqueCheck = true, .KeepAutoInc = true});
  } catch (...) {
    Failure = std::current_exception();
  }
  KeepFirstFailure(Failure, [&] { Target.FreeAllBlobs(TBlobsToFree::InternalOnly); });
  KeepFirstFailure(Failure, [&] { Source.FreeAllBlobs(TBlobsToFree::InternalOnly); });
  if (Failure) std::rethrow_exception(Failure);
}

std::int32_t CopyRecords(TDataCursor& Source, TDataCursor& Target,
                         const TRecordCopyOptions& Options) {
  const std::int32_t Total = Source.GetRecordCount();
  TCopyProgress Progress(Source);
  TTargetCache Cache(Target);
  std::vector<std::uint8_t> Record(Source.GetRecordSize());
  std::vector<std::uint8_t> Buffer(Target.GetRecordSize());
  std::int32_t Copied = 0;
  Source.SetToBegin();
  while (Source.GetNextRecord(Record.data()) == 0) {
    if (Options.CalculateFields) Source.CalculateExpressionFields(Record.data());
    CopyRecord(Source, Record.data(), Target, Buffer.data());
    Cache.RecordAdded();
    ++Copied;
    Progress.Update(Copied, Total);
  }
  Target.Records().SetLastAutoIncID(Source.Records().GetLastAutoIncID());
  Target.Records().SetLastRecordID(Source.Records().GetLastRecordID());
  Progress.Finish();
  return Copied;
}

}  // namespace vorlex
