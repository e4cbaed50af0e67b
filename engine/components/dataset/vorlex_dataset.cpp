/*
 * Presents an engine cursor as a dataset: opening obtains the cursor handle, binds the fields and
 * lays out the record buffers, and reading, editing and bookmarks then work through that handle. A
 * record buffer holds the engine's record image, the calculated fields, the record information and
 * the bookmark, in that order, found by offsets worked out at opening. GetActiveRecBuf picks the
 * buffer that field access uses in the present state. FModifiedBlobs remembers which BLOB values a
 * running edit has changed, until a post or cancel lets them go.
 */
#include "engine/components/dataset/vorlex_dataset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_blob_stream.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// Without an engine component the setting counts as on. GetRecordCount and IsSequenced both ask
// here, so that their answers fit together.
bool FilterRecordCountsOn() {
  TVORLEXEngine* Component = Engine();
  return Component == nullptr || Component->GetFilterRecordCounts();
}

// A cursor's remote read-ahead raised to at least a count for one fill of
// the buffer ring, and put back when the fill ends (also by an exception).
class TRaisedReadAhead {
 public:
  // The read-ahead is only raised, not lowered: with 20 asked for, a setting of 1 becomes 20 until
  // the destructor restores 1, while a setting of 50 stays 50.
  TRaisedReadAhead(TCursorAccess Cursor, int AtLeast) : FCursor(Cursor) {
    if (!FCursor) return;
    FSaved = FCursor.RemoteReadAhead();
    if (AtLeast > FSaved) FCursor.SetRemoteReadAhead(AtLeast);
  }
  ~TRaisedReadAhead() {
    if (FCursor) FCursor.SetRemoteReadAhead(FSaved);
  }
  TRaisedReadAhead(const TRaisedReadAhead&) = delete;
  TRaisedReadAhead& operator=(const TRaisedReadAhead&) = delete;

 private:
  TCursorAccess FCursor;
  std::int32_t FSaved = 1;
};

}  // namespace

// The count lies in bytes 4 to 7 of the raw key buffer; memcpy reads it there without asking for
// any alignment.
std::int32_t TKeyBuffer::FieldCount() const {
  std::int32_t Value = 0;
  std::memcpy(&Value, FBytes.data() + 4, sizeof Value);
  return Value;
}

void TKeyBuffer::SetFieldCount(std::int32_t Value) {
  std::memcpy(FBytes.data() + 4, &Value, sizeof Value);
}

void TVORLEXBaseDataSet::AddFieldDefinition(const TDecodedFieldDef& Definition) {
  // A column of unknown type gets no definition, so no default field is made for it.
  if (Definition.DataType == ftUnknown) return;
  FieldDefs().BeginUpdate();
  try {
    // The new definition belongs to the FieldDefs collection it is created in, so nothing here
    // deletes it. An autoincrement field is not marked required even when the engine's definition
    // says so.
    new TFieldDef(&FieldDefs(), Definition.Name, Definition.DataType, Definition.Size,
                  Definition.Required && Definition.DataType != ftAutoInc, Definition.FieldNo);
  } catch (...) {
    FieldDefs().EndUpdate();
    throw;
  }
  FieldDefs().EndUpdate();
}

TVORLEXDataSet::TVORLEXDataSet(TComponent* Owner) : TVORLEXBaseDataSet(Owner) {}

TVORLEXDataSet::~TVORLEXDataSet() {
  // Lets go of the update object, which would otherwise keep pointing at a destroyed dataset.
  SetUpdateObject(nullptr);
}

// ---- opening and closing ----

void TVORLEXDataSet::OpenCursor(bool InfoQuery) {
  // InternalOpen and InternalInitFieldDefs use FHandle without testing it, so it must be set
  // before the framework's OpenCursor runs.
  FHandle = TCursorAccess(CreateHandle());
  if (!FHandle) DatabaseError("Error creating table handle", this);
  // A read size set while the dataset was closed meets its cursor here;
  // the framework closes the cursor again when the check refuses it.
  if (!InfoQuery) CheckRemoteReadSize(FRemoteReadSize);
  TDataSet::OpenCursor(InfoQuery);
}

void TVORLEXDataSet::CloseCursor() {
  // Caching ends while the cursors still exist, and the handle is destroyed only after the
  // framework's close, because that still works with an open cursor.
  EndCachedUpdates();
  TDataSet::CloseCursor();
  DestroyHandle();
  FHandle = TCursorAccess();
}

void TVORLEXDataSet::DestroyHandle() {
  if (!FHandle) return;
  // A refused close frees the cursor all the same: the handle lets go of it
  // first, so that nothing reaches the freed cursor through it.
  const TCursorAccess Closing = FHandle;
  FHandle = TCursorAccess();
  Closing.CloseAndFree();
}

void TVORLEXDataSet::DoBeforeClose() {
  // A running edit or insert is dropped, not posted, when the dataset closes.
  if (IsEditState(State())) Cancel();
  TDataSet::DoBeforeClose();
}

void TVORLEXDataSet::InternalOpen() {
  // The sizes come first: the buffer layout below is worked out from them, which is why
  // InitBufferPointers is told not to read them again.
  FRecordSize = FHandle.RecordSize();
  SetBookmarkSize(FHandle.BookmarkSize());
  FCanModify = !FHandle.ReadOnly();
  // Clearing the flag makes Update read the definitions from this cursor instead of keeping those
  // of an earlier opening.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  // Binding must come before InitBufferPointers, which reserves room for the calculated fields,
  // and the buffer allocations in turn need the buffer size it works out.
  BindFields(true);
  SetFieldDisplayLabels();
  SetFieldOrigins();
  InitBufferPointers(false);
  AllocOldRecordBuffer();
  AllocKeyBuffers();
  FHandle.SetRemoteReadAhead(FRemoteReadSize);
  PrepareCursor();
  if (Filtered()) ActivateFilters();
  // Positioning comes last, so that reading starts from the beginning with the filters already in
  // force.
  FHandle.SetToBegin();
}

void TVORLEXDataSet::InternalClose() {
  // The cursor drops its filters when it closes.
  FExpressionFilter = nullptr;
  FCallbackFilter = nullptr;
  FInternalFiltered = false;
  FreeKeyBuffers();
  FreeOldRecordBuffer();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldCount = 0;
  FIndexCaseInsensitive = false;
  FIndexKeySize = 0;
  FCanModify = false;
  FModifiedBlobs.clear();
}

void TVORLEXDataSet::InternalInitFieldDefs() {
  InternalClearFieldDefs();
  // Field numbers run from 1 to Count inclusive, so 0 is not a column; the other methods rely on
  // this when they test for numbers below 1.
  const std::uint16_t Count = FHandle.FieldCount();
  for (std::uint16_t N = 1; N <= Count; ++N) {
    const TFieldDefinition* Definition = FHandle.FieldDefinition(N);
    // Internal result columns (helper columns of SQL results) stay hidden.
    if (Definition == nullptr || Definition->NoHash != 0) continue;
    AddFieldDefinition(DecodeFieldDefinition(*Definition));
  }
}

void TVORLEXDataSet::SetFieldDisplayLabels() {
  if (!FHandle || !FAutoDisplayLabels) return;
  for (TField* F : Fields()) {
    // Calculated and lookup fields, and fields without a positive number, have no engine column to
    // take a description from.
    if (F->FieldKind() == fkCalculated || F->FieldKind() == fkLookup || F->FieldNo() < 1) continue;
    const TFieldDefinition* Definition = FHandle.FieldDefinition(F->FieldNo());
    if (Definition != nullptr && !Definition->Description.empty())
      F->SetDisplayLabel(Definition->Description);
  }
}

void TVORLEXDataSet::SetFieldOrigins() {
  if (!FHandle) return;
  for (TField* F : Fields()) {
    if (F->FieldKind() == fkCalculated || F->FieldKind() == fkLookup || F->FieldNo() < 1) continue;
    const TFieldDefinition* Definition = FHandle.FieldDefinition(F->FieldNo());
    if (Definition != nullptr) F->SetOrigin(Definition->OriginName);
  }
}

// Switching on labels the fields of an open dataset at once. Switching off leaves labels already
// set, since SetFieldDisplayLabels then returns early.
void TVORLEXDataSet::SetAutoDisplayLabels(bool Value) {
  if (Value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = Value;
  SetFieldDisplayLabels();
}

void TVORLEXDataSet::CheckRemoteReadSize(int Size) const {
  // Under cached updates the dataset reads its local cache; the size is for
  // the table cursor behind it, which reads on with it when caching ends.
  const TCursorAccess& Remote = FSourceHandle ? FSourceHandle : FHandle;
  // While closed there is no limit to check against; the size is accepted for now and OpenCursor
  // checks it again.
  if (!Remote) return;
  // A reply frame must be able to carry the records asked for.
  const std::int32_t Most = Remote.MaxRemoteReadAhead();
  // A limit of 0 or less means no limit. With a limit of 200, a size of 200 passes and 201 is
  // refused.
  if (Most > 0 && Size > Most)
    DatabaseErrorFmt("Remote read size %s is more than one reply can carry (at most %s records)",
                     {std::to_string(Size), std::to_string(Most)}, this);
}

void TVORLEXDataSet::SetRemoteReadSize(int Value) {
  // Zero and negative sizes are ignored without an error.
  if (Value == FRemoteReadSize || Value <= 0) return;
  // The check comes before the assignment, so a refused size leaves the former one in force.
  CheckRemoteReadSize(Value);
  FRemoteReadSize = Value;
  if (Active() && FHandle) {
    FHandle.SetRemoteReadAhead(Value);
    // The table cursor behind a cache keeps the size for when caching ends.
    if (FSourceHandle) FSourceHandle.SetRemoteReadAhead(Value);
  }
}

void TVORLEXDataSet::SetBlockReadSize(int Value) {
  // Checked before the framework takes the size, so that a refused size
  // leaves the block read size, the read size and the state as they were.
  if (Value > 0) CheckRemoteReadSize(Value);
  TDataSet::SetBlockReadSize(Value);
  // Ending block reads with 0 does not reset the read size, because SetRemoteReadSize ignores 0:
  // after 50 and then 0, the read size is still 50.
  SetRemoteReadSize(Value);
}

// ---- buffers ----

void TVORLEXDataSet::InitBufferPointers(bool Reread) {
  if (Reread) {
    FRecordSize = FHandle.RecordSize();
    SetBookmarkSize(FHandle.BookmarkSize());
  }
  // The record information is read in place: it starts on its alignment
  // whatever the size of the record image before it.
  constexpr std::size_t Align = alignof(TRecInfo);
  // Rounds up to the next multiple of the alignment. For an alignment of 4, a 101-byte record and
  // 10 bytes of calculated fields give (111 + 3) / 4 * 4 = 112.
  FRecInfoOffset =
      static_cast<std::uint16_t>((FRecordSize + CalcFieldsSize() + Align - 1) / Align * Align);
  FBookmarkOffset = static_cast<std::uint16_t>(FRecInfoOffset + sizeof(TRecInfo));
  FRecBufSize = static_cast<std::uint16_t>(FBookmarkOffset + BookmarkSize());
}

void TVORLEXDataSet::AllocOldRecordBuffer() {
  // Sized like a full record buffer although InternalEdit copies just the record image into it;
  // the remainder stays zero.
  FOldRecordBuffer.assign(FRecBufSize, 0);
}

void TVORLEXDataSet::FreeOldRecordBuffer() {
  FOldRecordBuffer.clear();
  // Clearing alone would keep the memory. The empty vector also tells GetActiveRecBuf that there
  // are no old values.
  FOldRecordBuffer.shrink_to_fit();
}

TRecordBuffer TVORLEXDataSet::AllocRecordBuffer() {
  // The parentheses zero the buffer. It must be released with delete[], as FreeRecordBuffer does.
  return new std::uint8_t[FRecBufSize]();
}

void TVORLEXDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TVORLEXDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  if (FHandle) FHandle.InitRecord(Buffer);
}

void TVORLEXDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  // The inserted flag marks a record without a place in the table yet; GetCurrentRecord refuses
  // such a buffer.
  RecInfo(Buffer).BookmarkFlag = bfInserted;
  RecInfo(Buffer).RecordNumber = 0;
  FModifiedBlobs.clear();
}

void TVORLEXDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // Zeroing the area makes each calculated field null, because a slot's first byte says whether it
  // holds a value.
  std::memset(Buffer + FRecordSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

TBookmarkFlag TVORLEXDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const {
  return static_cast<TBookmarkFlag>(RecInfo(Buffer).BookmarkFlag);
}

void TVORLEXDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  RecInfo(Buffer).BookmarkFlag = Value;
}

void TVORLEXDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) const {
  std::memcpy(Data, Buffer + FBookmarkOffset, static_cast<std::size_t>(BookmarkSize()));
}

void TVORLEXDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(Buffer + FBookmarkOffset, Data, static_cast<std::size_t>(BookmarkSize()));
}

TRecordBuffer TVORLEXDataSet::MakeTempBuffer() {
  // The caller owns the buffer, and FreeRecordBuffer can release it.
  auto* Buffer = new std::uint8_t[FRecBufSize]();
  if (FHandle) FHandle.ClearRecord(Buffer);
  return Buffer;
}

// ---- reading ----

TGetResult TVORLEXDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  if (!FHandle) return grError;
  // The cursor may answer with a code or with an exception. Both end up as a code for the switch
  // below, and the exception's message is kept so that CheckError can report it.
  std::uint16_t Code = 0;
  std::string Message;
  try {
    switch (GetMode) {
      case gmCurrent:
        Code = FHandle.GetCurrentRecord(Buffer, false);
        break;
      case gmNext:
        Code = FHandle.GetNextRecord(Buffer);
        break;
      case gmPrior:
        Code = FHandle.GetPriorRecord(Buffer);
        break;
    }
  } catch (const std::exception& E) {
    Code = TDataEngine::ConvertExceptionToCode(E);
    const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E);
    Message = Engine != nullptr ? Engine->ErrorMessage : E.what();
  }
  switch (Code) {
    case 0:
      // A fetched buffer is complete once its flag, number, calculated fields and bookmark are
      // filled in; InternalSetToRecord later uses that bookmark to bring the cursor back to the
      // record.
      RecInfo(Buffer).BookmarkFlag = bfCurrent;
      RecInfo(Buffer).RecordNumber = FHandle.RecordNumber();
      GetCalcFields(Buffer);
      FHandle.GetBookmark(Buffer + FBookmarkOffset);
      return grOK;
    // Running off either end is a normal result, not an error, so DoCheck plays no part in it.
    case VORLEX_BOF:
      RecInfo(Buffer).RecordNumber = FHandle.RecordNumber();
      return grBOF;
    case VORLEX_EOF:
      RecInfo(Buffer).RecordNumber = FHandle.RecordNumber();
      return grEOF;
    default:
      if (Code == VORLEX_NOCURRREC) RecInfo(Buffer).RecordNumber = FHandle.RecordNumber();
      // Without DoCheck the caller learns just grError, and the code and message are dropped.
      if (DoCheck) FHandle.CheckError(Code, Message);
      return grError;
  }
}

bool TVORLEXDataSet::GetNextRecord() {
  // While the buffer ring is still filling, the read-ahead covers the whole ring: with 20 buffers
  // and 5 records read it is raised to at least 20. Once the ring is full, scrolling uses the
  // configured size.
  if (BufferRecordCount() >= BufferCount()) return TVORLEXBaseDataSet::GetNextRecord();
  const TRaisedReadAhead Raised(FHandle, BufferCount());
  return TVORLEXBaseDataSet::GetNextRecord();
}

bool TVORLEXDataSet::GetPriorRecord() {
  if (BufferRecordCount() >= BufferCount()) return TVORLEXBaseDataSet::GetPriorRecord();
  const TRaisedReadAhead Raised(FHandle, BufferCount());
  return TVORLEXBaseDataSet::GetPriorRecord();
}

int TVORLEXDataSet::GetNextRecords() {
  // Raised lives until the result has been worked out, so the whole fill runs with the larger
  // read-ahead.
  const TRaisedReadAhead Raised(FHandle, BufferCount());
  return TVORLEXBaseDataSet::GetNextRecords();
}

int TVORLEXDataSet::GetPriorRecords() {
  const TRaisedReadAhead Raised(FHandle, BufferCount());
  return TVORLEXBaseDataSet::GetPriorRecords();
}

bool TVORLEXDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  // An empty dataset, or an active record that was not fetched from the cursor, has no stored
  // record to read again.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // The cursor may stand on another record of the buffer ring, so it is moved to the active one
  // before the read.
  UpdateCursorPos();
  return FHandle.GetCurrentRecord(Buffer, false) == 0;
}

void TVORLEXDataSet::InternalFirst() {
  FHandle.SetToBegin();
}

void TVORLEXDataSet::InternalLast() {
  FHandle.SetToEnd();
}

int TVORLEXDataSet::GetRecNo() const {
  CheckActive();
  // While fields are being calculated, the record in question is the one in the calculation
  // buffer, which need not be the active one.
  TRecordBuffer Buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return Buffer == nullptr ? 0 : RecInfo(Buffer).RecordNumber;
}

void TVORLEXDataSet::SetRecNoValue(int Value) {
  CheckBrowseMode();
  // Asking for the present number returns here, without scroll events or a resync.
  if (Value == RecNo()) return;
  DoBeforeScroll();
  FHandle.SetToRecordNumber(Value);
  Resync(TResyncMode{rmCenter});
  DoAfterScroll();
}

int TVORLEXDataSet::GetRecordCount() const {
  CheckActive();
  if (!FHandle) return 0;
  // With filter record counts on, the cursor's own count is used as it stands. With them off,
  // active filters or a result set that is a source table give the total count instead.
  if (FilterRecordCountsOn()) return FHandle.RecordCount();
  if (FHandle.FiltersActive() || (FHandle.IsResultSet() && FHandle.IsSourceTable()))
    return FHandle.TotalRecordCount();
  return FHandle.RecordCount();
}

bool TVORLEXDataSet::IsSequenced() const {
  // With filter record counts off, an open cursor is enough. With them on, the same conditions
  // that GetRecordCount tests make record numbers unfit as positions, so the answer is false.
  if (!FilterRecordCountsOn()) return static_cast<bool>(FHandle);
  if (!FHandle) return false;
  return !FHandle.FiltersActive() && !(FHandle.IsResultSet() && FHandle.IsSourceTable());
}

// ---- fields ----

bool TVORLEXDataSet::GetActiveRecBuf(TRecordBuffer& Buffer) {
  // The result and Buffer agree: false comes with a null Buffer, for example in set-key state
  // without a key buffer.
  Buffer = nullptr;
  switch (State()) {
    case dsSetKey:
      if (FKeyBuffer != nullptr) Buffer = FKeyBuffer->Record();
      break;
    case dsCalcFields:
      Buffer = CalcBuffer();
      break;
    case dsFilter:
      Buffer = FFilterBuffer;
      break;
    case dsOldValue:
      if (!FOldRecordBuffer.empty()) Buffer = FOldRecordBuffer.data();
      break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      // No test for emptiness here: the first record inserted into an empty table is already in
      // the active buffer.
      Buffer = ActiveBuffer();
      break;
    case dsInactive:
    case dsBrowse:
    case dsBlockRead:
      // An empty dataset still has an active buffer but no record in it, so callers are told there
      // is none.
      if (!IsEmpty()) Buffer = ActiveBuffer();
      break;
    default:
      break;
  }
  return Buffer != nullptr;
}

TRecordBuffer TVORLEXDataSet::CalcAreaBuffer() {
  // States such as set-key, filter and old-value have no calculated area here; GetFieldData then
  // reports null and SetFieldData stores nothing.
  switch (State()) {
    case dsCalcFields:
      return CalcBuffer();
    case dsBrowse:
    case dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsInternalCalc:
      return ActiveBuffer();
    default:
      return nullptr;
  }
}

bool TVORLEXDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TRecordBuffer Record = nullptr;
  if (!FHandle || !GetActiveRecBuf(Record)) return false;
  return FHandle.GetField(static_cast<std::uint16_t>(FieldNo), Record, Buffer, FPhysicalFields);
}

bool TVORLEXDataSet::GetFieldData(TField* Field, void* Buffer) {
  // Positive field numbers are engine columns; the others live in the calculated area behind the
  // record image.
  if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
  if (State() == dsInternalCalc) return false;
  TRecordBuffer Record = CalcAreaBuffer();
  if (Record == nullptr) return false;
  // A slot is one flag byte followed by the value. With a 100-byte record and an offset of 9, byte
  // 109 is the flag and the value starts at byte 110.
  const std::uint8_t* Slot = Record + FRecordSize + Field->Offset();
  if (Slot[0] == 0) return false;
  // A null Buffer just asks whether the field has a value.
  if (Buffer != nullptr) std::memcpy(Buffer, Slot + 1, static_cast<std::size_t>(Field->DataSize()));
  return true;
}

void TVORLEXDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState Now = State();
  switch (Now) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      DatabaseError("Table is not in edit or insert mode", this);
  }
  // A key may be built only from fields of the current index. When no index fields are known, any
  // field whose number is not negative passes this test.
  if (Now == dsSetKey &&
      (Field->FieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
    DatabaseErrorFmt("Field '%s' is not in the current index", {Field->DisplayName()}, this);
  if (Field->FieldNo() < 1) {
    TRecordBuffer Record = CalcAreaBuffer();
    if (Record != nullptr) {
      std::uint8_t* Slot = Record + FRecordSize + Field->Offset();
      // A null Buffer clears the flag; the old value bytes stay behind it but are no longer read.
      Slot[0] = Buffer != nullptr ? 1 : 0;
      if (Buffer != nullptr)
        std::memcpy(Slot + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
    }
  } else {
    // While fields are being calculated, only the calculated area may be written, not the engine's
    // columns.
    if (Now == dsCalcFields) DatabaseError("Table is not in edit or insert mode", this);
    // Read-only fields still take values in set-key and filter states, where the write goes to the
    // key or filter buffer instead of the active record.
    if (Field->ReadOnly() && Now != dsSetKey && Now != dsFilter)
      DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()}, this);
    // Validation runs before the value is stored, so an exception from it leaves the record as it
    // was.
    Field->Validate(Buffer);
    if (Field->FieldKind() != fkInternalCalc) {
      TRecordBuffer Record = nullptr;
      if (FHandle && GetActiveRecBuf(Record))
        FHandle.PutField(static_cast<std::uint16_t>(Field->FieldNo()), Record, Buffer,
                         FPhysicalFields);
    }
  }
  // Values set in these states raise no change events.
  if (Now == dsCalcFields || Now == dsFilter || Now == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
  // Only a change to a stored field goes on to refresh the engine's calculated columns, and only
  // if the cursor has any.
  if (Field->FieldKind() != fkData || !FHandle || !FHandle.HasCalculatedFields()) return;
  // The engine's own calculated columns show their new values.
  for (TField* Other : Fields()) {
    if (Other == Field || Other->FieldNo() < 1) continue;
    const TFieldDefinition* Definition =
        FHandle.FieldDefinition(static_cast<std::uint16_t>(Other->FieldNo()));
    if (Definition != nullptr && Definition->Calculated != 0)
      DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Other));
  }
}

void TVORLEXDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // Old values are a snapshot taken by InternalEdit, so they cannot be assigned.
  if (State == dsOldValue)
    DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()}, this);
  TDataSet::SetStateFieldValue(State, Field, Value);
}

std::unique_ptr<TStream> TVORLEXBaseDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* Blob = dynamic_cast<TBlobField*>(Field);
  // A field of any other kind is refused here, because the stream works on a TBlobField.
  if (Blob == nullptr) throw EInvalidCast();
  return std::make_unique<TVORLEXBlobStream>(Blob, Mode);
}

int TVORLEXBaseDataSet::GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Bytes) {
  TRecordBuffer Record = nullptr;
  if (!FHandle || !GetActiveRecBuf(Record)) return 0;
  const auto No = static_cast<std::uint16_t>(FieldNo);
  FHandle.OpenBlob(No, Record, {.Physical = FPhysicalFields});
  std::int32_t Size = 0;
  try {
    Size = FHandle.GetBlobSize(No, Record);
    // The vector grows but does not shrink, so callers must go by the returned size: a 500-byte
    // vector given a 120-byte value stays at 500, and 120 is returned.
    if (Bytes.size() < static_cast<std::size_t>(Size)) Bytes.resize(static_cast<std::size_t>(Size));
    if (Size > 0) FHandle.GetBlob(No, Record, 0, Bytes.data(), Size, FPhysicalFields);
  } catch (...) {
    FHandle.FreeBlob(No, Record, FPhysicalFields);
    throw;
  }
  FHandle.FreeBlob(No, Record, FPhysicalFields);
  return Size;
}

void TVORLEXBaseDataSet::CloseBlob(TField* Field) {
  TRecordBuffer Record = nullptr;
  if (FHandle && GetActiveRecBuf(Record))
    FHandle.FreeBlob(static_cast<std::uint16_t>(Field->FieldNo()), Record, FPhysicalFields);
}

// ---- editing ----

void TVORLEXDataSet::InternalEdit() {
  TRecordBuffer Record = ActiveBuffer();
  FModifiedBlobs.clear();
  std::uint16_t Code = 0;
  try {
    // The record is read again at the start of the edit, so that the edit and its old values begin
    // from what the cursor holds now.
    Code = FHandle.GetCurrentRecord(Record, true);
  } catch (...) {
    // A failed read still takes the snapshot, so the old values match whatever the active buffer
    // now holds.
    std::memcpy(FOldRecordBuffer.data(), Record, FRecordSize);
    throw;
  }
  std::memcpy(FOldRecordBuffer.data(), Record, FRecordSize);
  // An error code is reported only after the snapshot, in the same order as for an exception.
  if (Code != 0) FHandle.CheckError(Code, std::string());
}

void TVORLEXDataSet::InternalPost() {
  TRecordBuffer Record = ActiveBuffer();
  // If the write throws, the code below is not reached: the BLOB marks and open values survive,
  // and the post can be tried again.
  if (State() == dsEdit)
    FHandle.ModifyRecord(Record);
  else if (State() == dsInsert)
    FHandle.AppendRecord(Record);
  // The values the BLOB streams opened are written with the record; the
  // engine keeps its callers' BLOB buffers until they are let go.
  if (!FModifiedBlobs.empty()) FHandle.FreeAllBlobs();
  FModifiedBlobs.clear();
}

void TVORLEXDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
  FHandle.AppendRecord(Buffer);
}

void TVORLEXDataSet::InternalCancel() {
  // Only InternalEdit took a record from the cursor for editing, so an insert has none to cancel
  // there.
  if (State() == dsEdit) FHandle.CancelRecord();
  if (ActiveBuffer() != nullptr) FHandle.CancelAllBlobs(ActiveBuffer());
  // A changed value stays open in the engine after the cancel; nothing
  // will post it, so it is let go rather than left holding a BLOB slot.
  if (!FModifiedBlobs.empty()) FHandle.FreeAllBlobs();
  FModifiedBlobs.clear();
}

void TVORLEXDataSet::InternalDelete() {
  // Open BLOB values and marks are let go before the record they belong to disappears.
  InternalCancel();
  TRecordBuffer Record = ActiveBuffer();
  // The bookmark is copied out first, because DeleteRecord is handed the very buffer that contains
  // it.
  const std::vector<std::uint8_t> Place(Record + FBookmarkOffset,
                                        Record + FBookmarkOffset + BookmarkSize());
  FHandle.DeleteRecord(Record);
  // The cursor stands where the record was, so that the record after it
  // becomes the current one.
  FHandle.SetToBookmark(Place.data());
}

void TVORLEXDataSet::InternalRefresh() {
  if (!FCachingUpdates) {
    FHandle.Refresh();
    return;
  }
  // The table's cursor takes in other sessions' changes and the cache is
  // refilled from it, keeping the changes not applied yet.
  FSourceHandle.Refresh();
  TCursorServices(FSourceHandle.Cursor()).RefreshCachedUpdates();
  // Refilling the cache moves its cursor, so the dataset's position has to be set up again from
  // the active record.
  CursorPosChanged();
  UpdateCursorPos();
}

void TVORLEXDataSet::Post() {
  TDataSet::Post();
  // The framework's Post comes first; a key being entered is then committed rather than written as
  // a record. Cancel takes the same path but passes false.
  if (State() == dsSetKey) PostKeyBuffer(true);
}

void TVORLEXDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) PostKeyBuffer(false);
}

void TVORLEXDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // The framework handles the event first; FPostingKey then keeps a commit already under way from
  // starting another.
  TDataSet::DataEvent(Event, Info);
  // Leaving set-key state for browsing commits the key buffer.
  if (Event == deCheckBrowseMode && State() == dsSetKey && !FPostingKey) PostKeyBuffer(true);
}

// ---- bookmarks ----

void TVORLEXDataSet::InternalGotoBookmark(const void* Bookmark) {
  FHandle.SetToBookmark(static_cast<const std::uint8_t*>(Bookmark));
}

void TVORLEXDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  InternalGotoBookmark(Buffer + FBookmarkOffset);
}

int TVORLEXDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  if (!Bookmark1.empty() && !Bookmark2.empty())
    return FHandle ? FHandle.CompareBookmarks(Bookmark1.data(), Bookmark2.data()) : 0;
  // A missing bookmark sorts last: filled against empty gives -1, empty against filled gives 1,
  // and two empty ones are equal.
  if (!Bookmark1.empty()) return -1;
  if (!Bookmark2.empty()) return 1;
  return 0;
}

bool TVORLEXDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (!FHandle || Bookmark.empty()) return false;
  // The test really moves the cursor, so the dataset is told beforehand that its known position no
  // longer holds.
  CursorPosChanged();
  return FHandle.SetToBookmark(Bookmark.data());
}

// ---- public services ----

void TVORLEXDataSet::FlushBuffers() {
  CheckActive();
  // The engine's own buffers are flushed only for an exclusively opened table outside a
  // transaction; the operating system's are flushed in either case.
  if (FHandle.Exclusive() && !FHandle.InTransaction()) FHandle.FlushBuffers();
  FHandle.FlushOSBuffers();
}

std::int32_t TVORLEXDataSet::RecordID() {
  CheckActive();
  TRecordBuffer Record = nullptr;
  if (State() == dsCalcFields)
    Record = CalcBuffer();
  else
    GetActiveRecBuf(Record);
  // The ID is read from the buffer, not from the cursor, so it follows the state: in old-value
  // state it is that of the snapshot. Without a record it is 0.
  return Record == nullptr ? 0 : TCursorAccess::RecordID(Record);
}

std::string TVORLEXDataSet::RecordHash() {
  CheckActive();
  TRecordBuffer Record = nullptr;
  if (State() == dsCalcFields)
    Record = CalcBuffer();
  else
    GetActiveRecBuf(Record);
  // As with RecordID, the buffer of the present state decides; without a record the text is empty.
  return Record == nullptr ? std::string() : TCursorAccess::RecordHashText(Record);
}

}  // namespace vorlex
