// Index information, key buffers and ranges of TVORLEXDataSet.
#include <algorithm>
#include <cstring>

#include "engine/components/dataset/index_info.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// The index position that stands for no index. GetIndexInfo then leaves the field count at zero.
constexpr std::uint8_t PhysicalOrder = 255;
// These two numbers stand for record ID and record hash, which have no entry in the field
// definitions; GetIndexField turns them into names for its error text.
constexpr std::uint16_t RecordIDField = 0xFFFF;
constexpr std::uint16_t RecordHashField = 0xFFFE;

void ZeroKeyBuffer(TKeyBuffer& Buffer) {
  std::fill(Buffer.Bytes().begin(), Buffer.Bytes().end(), 0);
}

}  // namespace

// Everything is reset before the early return, so a result set or the physical order never keeps
// the fields of an earlier index. A field count of zero is what makes SetKeyFields refuse to run.
void TVORLEXDataSet::GetIndexInfo() {
  FIndexFieldCount = 0;
  FIndexCaseInsensitive = false;
  FIndexKeySize = 0;
  FIndexFieldNumbers.fill(0);
  if (!FHandle || FHandle.IsResultSet() || FHandle.IndexPos() == PhysicalOrder) return;
  const TIndexInfo Info = IndexInfoOf(FHandle.IndexDefinition(FHandle.IndexPos()));
  FIndexCaseInsensitive = Info.CaseInsensitive;
  FIndexFieldCount = Info.FieldCount;
  FIndexFieldNumbers = Info.FieldNumbers;
  FIndexKeySize = Info.KeySize;
}

void TVORLEXDataSet::SwitchToIndex(const std::string& IndexName) {
  // The range holds key values of the old index, so it is lifted before the index changes. The
  // cursor is then placed on the active record while the old index is still in force.
  ResetCursorRange();
  UpdateCursorPos();
  FHandle.SetIndexName(IndexName);
  FIndexFieldCount = 0;
  // The bookmark size follows the index: the buffers are laid out anew, and
  // none of the old records stays in the ring.
  SetBufListSize(0);
  ClearBuffers();
  try {
    InitBufferPointers(true);
    SetBufListSize(BufferCount() + 1);
  } catch (...) {
    // Without its buffers the dataset can't go on, so it is made inactive and its cursor closed
    // before the error is passed on.
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  GetIndexInfo();
}

// Index counts from 0 within the current index. The index may use a field for which the dataset
// has no field object; that case raises an error naming the field.
TField* TVORLEXDataSet::GetIndexField(int Index) const {
  if (Index < 0 || Index >= FIndexFieldCount) DatabaseError("Field index out of range", this);
  const std::uint16_t Number = FIndexFieldNumbers[static_cast<std::size_t>(Index)];
  TField* Field = Fields().FieldByNumber(Number);
  if (Field != nullptr) return Field;
  std::string Name;
  if (Number == RecordIDField) {
    Name = "RecordID";
  } else if (Number == RecordHashField) {
    Name = "RecordHash";
  } else {
    // A number beyond the definitions is named by itself rather than read
    // past the list.
    auto& Defs = const_cast<TVORLEXDataSet*>(this)->FieldDefs();
    // Field numbers start at 1 and the list at 0: with five definitions, number 3 reads item 2,
    // while number 9 is reported as "9".
    Name = Number >= 1 && Number <= Defs.Count() ? Defs.Items(Number - 1)->Name()
                                                 : std::to_string(Number);
  }
  DatabaseErrorFmt("Cannot access index field '%s'", {Name}, this);
}

void TVORLEXDataSet::SetIndexField(int Index, TField* Field) {
  GetIndexField(Index)->SetAsVariant(Field->AsVariant());
}

// Numbers of zero or below match no index field and are turned away before the search.
bool TVORLEXDataSet::GetIsIndexField(const TField* Field) const {
  if (Field->FieldNo() <= 0) return false;
  for (int I = 0; I < FIndexFieldCount; ++I)
    if (FIndexFieldNumbers[static_cast<std::size_t>(I)] == Field->FieldNo()) return true;
  return false;
}

// Either all buffers exist afterwards or none do, since a failure partway frees those already
// made. FKeyBuffer only points into this set and owns nothing, so it is cleared whenever the set
// is replaced or freed.
void TVORLEXDataSet::AllocKeyBuffers() {
  try {
    for (int I = 0; I < KeyIndexCount; ++I) {
      FKeyBuffers[static_cast<std::size_t>(I)] = std::make_unique<TKeyBuffer>(FRecordSize);
      InitKeyBuffer(*FKeyBuffers[static_cast<std::size_t>(I)]);
      FSavedKeyBuffers[static_cast<std::size_t>(I)] = std::make_unique<TKeyBuffer>(FRecordSize);
      InitKeyBuffer(*FSavedKeyBuffers[static_cast<std::size_t>(I)]);
    }
  } catch (...) {
    FreeKeyBuffers();
    throw;
  }
  FKeyBuffer = nullptr;
}

void TVORLEXDataSet::FreeKeyBuffers() {
  for (auto& Buffer : FKeyBuffers) Buffer.reset();
  for (auto& Buffer : FSavedKeyBuffers) Buffer.reset();
  FKeyBuffer = nullptr;
}

// Zeroing covers the whole buffer, and ClearRecord then lets the cursor set up the record part as
// an empty record.
void TVORLEXDataSet::InitKeyBuffer(TKeyBuffer& Buffer) {
  ZeroKeyBuffer(Buffer);
  if (FHandle) FHandle.ClearRecord(Buffer.Record());
}

// The live buffers are zeroed after the copy, so the dataset starts without key values or range
// while it works on the other cursor.
void TVORLEXDataSet::SaveKeyBuffers() {
  for (int I = 0; I < KeyIndexCount; ++I) {
    const auto N = static_cast<std::size_t>(I);
    FSavedKeyBuffers[N]->Bytes() = FKeyBuffers[N]->Bytes();
    ZeroKeyBuffer(*FKeyBuffers[N]);
  }
}

void TVORLEXDataSet::RestoreKeyBuffers() {
  for (int I = 0; I < KeyIndexCount; ++I) {
    const auto N = static_cast<std::size_t>(I);
    FKeyBuffers[N]->Bytes() = FSavedKeyBuffers[N]->Bytes();
  }
  // The next SetCursorRange sees a change and applies the restored range.
  ZeroKeyBuffer(*FKeyBuffers[kiCurRangeStart]);
  ZeroKeyBuffer(*FKeyBuffers[kiCurRangeEnd]);
}

void TVORLEXDataSet::SetKeyBuffer(TKeyIndex KeyIndex, bool Clear) {
  CheckBrowseMode();
  FKeyBuffer = FKeyBuffers[KeyIndex].get();
  // The snapshot is taken before the optional clearing, so that PostKeyBuffer can bring back the
  // earlier key values when the edit is cancelled.
  FKeyBuffers[kiSave]->Bytes() = FKeyBuffer->Bytes();
  if (Clear) InitKeyBuffer(*FKeyBuffer);
  SetState(dsSetKey);
  SetModified(FKeyBuffer->Modified());
  DataEvent(deDataSetChange, 0);
}

void TVORLEXDataSet::PostKeyBuffer(bool Commit) {
  // The flag is raised only while the browse mode check is sent out and must be lowered even if a
  // listener throws, or the dataset would go on appearing to post a key.
  FPostingKey = true;
  try {
    DataEvent(deCheckBrowseMode, 0);
  } catch (...) {
    FPostingKey = false;
    throw;
  }
  FPostingKey = false;
  // Committing keeps the edited bytes and records whether anything was changed; cancelling copies
  // back the snapshot taken by SetKeyBuffer.
  if (Commit)
    FKeyBuffer->SetModified(Modified());
  else
    FKeyBuffer->Bytes() = FKeyBuffers[kiSave]->Bytes();
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TVORLEXDataSet::CheckSetKeyMode() const {
  if (State() != dsSetKey) DatabaseError("Table is not in edit or insert mode", this);
}

int TVORLEXDataSet::GetKeyFieldCount() const {
  CheckSetKeyMode();
  return FKeyBuffer->FieldCount();
}

void TVORLEXDataSet::SetKeyFieldCount(int Value) {
  CheckSetKeyMode();
  FKeyBuffer->SetFieldCount(Value);
}

// Values fill the index fields from the first on, and their number becomes the field count: 10 and
// "A" set the first two fields and a count of 2. More values than the index has fields raises the
// error in GetIndexField.
void TVORLEXDataSet::SetKeyFields(TKeyIndex KeyIndex, const std::vector<Variant>& Values) {
  if (FIndexFieldCount == 0) DatabaseError("No fields defined for the current index", this);
  InTempState(dsSetKey, [&] {
    TKeyBuffer& Buffer = *FKeyBuffers[KeyIndex];
    InitKeyBuffer(Buffer);
    // FKeyBuffer has to point to the target buffer before the first field is assigned in this
    // state.
    FKeyBuffer = &Buffer;
    for (std::size_t I = 0; I < Values.size(); ++I) {
      TField* Field = GetIndexField(static_cast<int>(I));
      // A 64-bit value for a large integer field takes the direct 64-bit route; all other
      // combinations go through the variant conversion.
      if (Values[I].VarType() == TVarType::varInt64 && Field->DataType() == ftLargeint)
        Field->SetAsLargeInt(Values[I].AsInt64());
      else
        Field->SetAsVariant(Values[I]);
    }
    Buffer.SetFieldCount(static_cast<std::int32_t>(Values.size()));
    Buffer.SetModified(Modified());
  });
}

// Restricts a detail dataset to the master's current values. Start and end bounds are identical,
// so a master value of 7 gives a range from 7 to 7. The buffers are only prepared here;
// SetCursorRange applies them.
void TVORLEXDataSet::SetLinkRanges(const std::vector<TField*>& MasterFields) {
  InTempState(dsSetKey, [&] {
    TKeyBuffer& Start = *FKeyBuffers[kiRangeStart];
    InitKeyBuffer(Start);
    FKeyBuffer = &Start;
    Start.SetModified(true);
    for (std::size_t I = 0; I < MasterFields.size(); ++I)
      GetIndexField(static_cast<int>(I))->SetAsVariant(MasterFields[I]->AsVariant());
    Start.SetFieldCount(static_cast<std::int32_t>(MasterFields.size()));
  });
  FKeyBuffers[kiRangeEnd]->Bytes() = FKeyBuffers[kiRangeStart]->Bytes();
}

// Compares the wanted bounds with those last applied and leaves the cursor alone when both are
// equal. The result tells the caller whether a range was set.
bool TVORLEXDataSet::SetCursorRange() {
  if (!FHandle) return false;
  TKeyBuffer& Start = *FKeyBuffers[kiRangeStart];
  TKeyBuffer& End = *FKeyBuffers[kiRangeEnd];
  if (Start.Bytes() == FKeyBuffers[kiCurRangeStart]->Bytes() &&
      End.Bytes() == FKeyBuffers[kiCurRangeEnd]->Bytes())
    return false;
  std::vector<std::uint8_t> StartKey(TCursorAccess::MaxKeyImage, 0);
  std::vector<std::uint8_t> EndKey(TCursorAccess::MaxKeyImage, 0);
  const std::uint8_t* StartBound = nullptr;
  const std::uint8_t* EndBound = nullptr;
  // A bound that was never filled in is passed as null instead of as a key made of empty values.
  if (Start.Modified()) {
    FHandle.GetKeyValues(Start.Record(), StartKey.data());
    StartBound = StartKey.data();
  }
  if (End.Modified()) {
    FHandle.GetKeyValues(End.Record(), EndKey.data());
    EndBound = EndKey.data();
  }
  FHandle.SetKeyRange(StartBound, Start.FieldCount(), EndBound, End.FieldCount());
  ++FRangeSetCount;
  // The applied bounds are recorded only after SetKeyRange has returned, so if it throws, the next
  // call still sees a difference and tries again.
  FKeyBuffers[kiCurRangeStart]->Bytes() = Start.Bytes();
  FKeyBuffers[kiCurRangeEnd]->Bytes() = End.Bytes();
  return true;
}

// Only the record of the applied bounds is cleared. The wanted bounds stay in their buffers, so a
// later SetCursorRange can apply them again.
bool TVORLEXDataSet::ResetCursorRange() {
  if (!FHandle || !FHandle.RangeActive()) return false;
  FHandle.ResetRange();
  InitKeyBuffer(*FKeyBuffers[kiCurRangeStart]);
  InitKeyBuffer(*FKeyBuffers[kiCurRangeEnd]);
  return true;
}

}  // namespace vorlex
