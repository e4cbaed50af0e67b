#include "engine/sql/execution/private_result_append.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/posting/post_scopes.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

bool AppendsPrivately(TDataCursor& Result) {
  const TCursorFlags& Flags = Result.Flags();
  if (!Flags.IsTemporary || !Flags.Exclusive || !Flags.NoTriggers || Flags.IsCacheTable ||
      Flags.KeepRecordIDs || Flags.ReadOnly) {
    return false;
  }
  if (Result.Identity().GetIsRemote() || Result.Identity().GetInTransaction()) return false;
  TCursorRecords& Records = Result.Records();
  const TIndexDefinition* Text = Records.GetIndexDefinition(FullTextIndexSlot);
  return Records.GetBlobFieldCount() == 0 && !Records.GetHasAutoIncFields() &&
         (Text == nullptr || Text->FieldNumbers[0] == 0);
}

void AppendPrivateResultRow(TDataCursor& Result, std::uint8_t* Row) {
  TCursorRecords& Records = Result.Records();
  TRecordEditing& Editing = Result.Editing();
  // The image is prepared aside, as a post prepares it: a failed step
  // leaves no slot taken.
  const std::int32_t Number = Records.GetNextFreeRecordNumber();
  TRecord& WorkRecord = *Records.GetWorkRecord();
  std::uint8_t* Work = WorkRecord.Bytes();
  std::memcpy(Work, Row, Records.GetRecordSize());
  WorkRecord.SetNumber(Number);
  TCursorRecords::PutRecordNo(0, Work);
  if (Records.GetNeedsValidityCheck()) Editing.CheckRecordValidity(Work);
  Editing.SetRecordID(Work, TNumberingStage::Prepared);
  TMD5Digest Digest{};
  Editing.CalcRecordHash(Work, Digest);
  TCursorRecords::PutRecordHash(Digest, Work);

  THeldRecordScope Held(Records);
  Records.GetNextFreeRecord(Held.Slot());
  TRecord& Stored = Held.Get();
  std::memcpy(Stored.Bytes(), Work, Stored.Size);
  Stored.Modified = true;
  Result.Navigation().IncTotalRecordCount();
  Editing.SetRecordID(Stored.Bytes(), TNumberingStage::Stored);

  // The cursor stands on the new record, as after an append that does not
  // reposition: its current record and physical position are the slot's.
  std::uint8_t* Current = Records.GetCurrentRecord()->Bytes();
  Records.CopyStoredRecord(Current, Stored);
  Records.CalculateExpressionFields(Current);
  TCursorRecords::PutRecordNo(Number, Current);
  Result.Tree().SetPhysicalPosition(Number);
  TCursorRecords::PutRecordNo(Number, Row);
}

}  // namespace vorlex
