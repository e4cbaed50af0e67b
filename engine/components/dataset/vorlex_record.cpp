/*
 * Serves a single record buffer as a dataset with one row. Initialize passes in the cursor and
 * buffers and then opens or refreshes the dataset; opening rebuilds the field definitions from the
 * cursor, reads its index and binds the field objects. Field reads and writes then pass through
 * GetActiveRecBuf, which picks the buffer, and the cursor handle, which interprets it. The handle
 * must be set before opening, since InternalOpen does nothing without one.
 */
#include "engine/components/dataset/vorlex_record.h"

#include <algorithm>

#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/index_info.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

constexpr std::uint8_t PhysicalOrder = 255;

}  // namespace

// ---- TVORLEXRecordDataSet ----

void TVORLEXRecordDataSet::SetHandle(TDataCursor* Cursor, bool PhysicalFields) {
  FHandle = TCursorAccess(Cursor);
  FPhysicalFields = PhysicalFields;
}

std::int32_t TVORLEXRecordDataSet::GetRecordID() const {
  return FRecordBuffer == nullptr ? 0 : TCursorAccess::RecordID(FRecordBuffer);
}

std::string TVORLEXRecordDataSet::GetRecordHash() const {
  return FRecordBuffer == nullptr ? std::string() : TCursorAccess::RecordHashText(FRecordBuffer);
}

int TVORLEXRecordDataSet::GetRecordSize() const {
  return FHandle ? FHandle.RecordSize() : 0;
}

// The old definitions go before the handle test, so without a cursor the list ends up empty. Field
// numbers start at 1.
void TVORLEXRecordDataSet::InternalInitFieldDefs() {
  InternalClearFieldDefs();
  if (!FHandle) return;
  const TCursorServices Services(FHandle.Cursor());
  const std::uint16_t Count =
      FPhysicalFields ? Services.PhysicalFieldCount() : FHandle.FieldCount();
  for (std::uint16_t N = 1; N <= Count; ++N) {
    const TFieldDefinition* Definition =
        FPhysicalFields ? Services.PhysicalFieldDefinition(N) : FHandle.FieldDefinition(N);
    if (Definition == nullptr || Definition->NoHash != 0) continue;
    AddFieldDefinition(DecodeFieldDefinition(*Definition));
  }
}

void TVORLEXRecordDataSet::GetIndexInfo() {
  // Reset first: without a cursor the count stays 0, and GetIndexField then rejects every index.
  FIndexFieldCount = 0;
  FIndexCaseInsensitive = false;
  FIndexKeySize = 0;
  FIndexFieldNumbers.fill(0);
  if (!FHandle) return;
  const std::uint8_t Pos = FHandle.IndexPos() == PhysicalOrder ? 0 : FHandle.IndexPos();
  const TIndexInfo Info = IndexInfoOf(FHandle.IndexDefinition(Pos));
  FIndexCaseInsensitive = Info.CaseInsensitive;
  FIndexFieldCount = Info.FieldCount;
  FIndexFieldNumbers = Info.FieldNumbers;
  FIndexKeySize = Info.KeySize;
}

void TVORLEXRecordDataSet::InternalOpen() {
  if (!FHandle) return;
  // Dropping the updated mark makes Update read the definitions again, as the cursor or the
  // physical flag may differ from the last opening. Fields are created from these definitions, so
  // this comes first.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TVORLEXRecordDataSet::InternalClose() {
  // Unbinds before the field objects are destroyed. The index field numbers may stay behind,
  // because a count of 0 hides them.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldCount = 0;
  FIndexCaseInsensitive = false;
  FIndexKeySize = 0;
  FModifiedBlobs.clear();
}

// Only the position moves; no data is copied. From 0, gmNext gives 1 and grOK, a second gmNext
// gives 2 and grEOF, gmPrior returns to 1 with grOK, and another gives 0 and grBOF.
TGetResult TVORLEXRecordDataSet::GetRecord(TRecordBuffer, TGetMode GetMode, bool) {
  if (!FHandle) return grError;
  switch (GetMode) {
    case gmCurrent:
      if (FPosition == 1) return grOK;
      return FPosition < 1 ? grBOF : grEOF;
    case gmNext:
      ++FPosition;
      return FPosition <= 1 ? grOK : grEOF;
    case gmPrior:
      --FPosition;
      return FPosition >= 1 ? grOK : grBOF;
  }
  return grError;
}

bool TVORLEXRecordDataSet::GetActiveRecBuf(TRecordBuffer& Buffer) {
  // A dataset without an old buffer reads nothing in old-value state rather
  // than a null buffer.
  Buffer = State() == dsOldValue ? FOldRecordBuffer : FRecordBuffer;
  return Buffer != nullptr;
}

bool TVORLEXRecordDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TRecordBuffer Record = nullptr;
  if (!FHandle || !GetActiveRecBuf(Record)) return false;
  // FPhysicalFields must match the flag the definitions were built with, since it decides how the
  // field number is understood.
  return FHandle.GetField(static_cast<std::uint16_t>(FieldNo), Record, Buffer, FPhysicalFields);
}

bool TVORLEXRecordDataSet::GetFieldData(TField* Field, void* Buffer) {
  return GetFieldData(Field->FieldNo(), Buffer);
}

void TVORLEXRecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState Now = State();
  // Outside these states a write is dropped silently. The test also keeps writes off the old
  // buffer, which GetActiveRecBuf picks only in dsOldValue.
  if (Now != dsEdit && Now != dsInsert && Now != dsSetKey) return;
  TRecordBuffer Record = nullptr;
  // A field numbered 0 or below has no place in the record, so nothing is stored, but the change
  // is still announced.
  if (Field->FieldNo() > 0 && FHandle && GetActiveRecBuf(Record))
    FHandle.PutField(static_cast<std::uint16_t>(Field->FieldNo()), Record, Buffer, FPhysicalFields);
  FieldChanged(Field);
}

void TVORLEXRecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field,
                                              const Variant& Value) {
  if (State == dsOldValue) return;
  TVORLEXBaseDataSet::SetStateFieldValue(State, Field, Value);
}

TField* TVORLEXRecordDataSet::GetIndexField(int Index) const {
  // Index counts from 0: with two index fields, 0 and 1 pass and 2 raises.
  if (Index < 0 || Index >= FIndexFieldCount) DatabaseError("Field index out of range", this);
  TField* Field = Fields().FieldByNumber(FIndexFieldNumbers[static_cast<std::size_t>(Index)]);
  // Happens when the index uses a field that has no field object here, such as one
  // InternalInitFieldDefs left out.
  if (Field == nullptr)
    DatabaseErrorFmt("Cannot access index field '%s'",
                     {std::to_string(FIndexFieldNumbers[static_cast<std::size_t>(Index)])}, this);
  return Field;
}

void TVORLEXRecordDataSet::SetIndexField(int Index, TField* Field) {
  GetIndexField(Index)->SetAsVariant(Field->AsVariant());
}

bool TVORLEXRecordDataSet::GetIsIndexField(const TField* Field) const {
  if (Field->FieldNo() < 1) return false;
  for (int I = 0; I < FIndexFieldCount; ++I)
    if (FIndexFieldNumbers[static_cast<std::size_t>(I)] == Field->FieldNo()) return true;
  return false;
}

// ---- TVORLEXRecord ----

TVORLEXRecord::TVORLEXRecord() : FDataSet(std::make_unique<TVORLEXRecordDataSet>(nullptr)) {}

TVORLEXRecord::~TVORLEXRecord() = default;

void TVORLEXRecord::Initialize(TDataCursor* Cursor, std::int32_t RecordNumber,
                               std::uint8_t* RecordBuffer, std::uint8_t* OldRecordBuffer,
                               bool PhysicalFields) {
  FDataSet->SetHandle(Cursor, PhysicalFields);
  FDataSet->SetRecordNumber(RecordNumber);
  FDataSet->SetRecordBuffer(RecordBuffer);
  FDataSet->SetOldRecordBuffer(OldRecordBuffer);
  if (FDataSet->Active())
    FDataSet->Refresh();
  else
    FDataSet->Open();
}

void TVORLEXRecord::ShowBuffers(std::uint8_t* RecordBuffer, std::uint8_t* OldRecordBuffer) {
  // Takes effect at once, because GetActiveRecBuf looks up these pointers on every access.
  FDataSet->SetRecordBuffer(RecordBuffer);
  FDataSet->SetOldRecordBuffer(OldRecordBuffer);
}

void TVORLEXRecord::StartUpdateableTrigger() {
  FDataSet->Edit();
}

void TVORLEXRecord::EndUpdateableTrigger() {
  // Does nothing if a handler has already left edit state.
  if (FDataSet->State() != dsEdit) return;
  // InternalPost is empty and field writes are already in the buffer, so Post only ends the
  // editing.
  if (FDataSet->Modified())
    FDataSet->Post();
  else
    FDataSet->Cancel();
}

}  // namespace vorlex
