/*
 * Holds a sliding window of record buffers over a store's cursor and drives browsing, editing and
 * events through it. Derived classes supply the store through the Internal methods and GetRecord.
 * While open, FBuffers has one slot more than FBufferCount, and slot FRecordCount is the spare
 * into which the next record is read. FActiveRecord is the user's record in the window,
 * FCurrentRecord the one the store's cursor stands on; SetCurrentRecord moves the cursor before a
 * read or a change. Changes are reported through DataEvent, which passes them to the data sources
 * unless controls are disabled.
 */
#include "platform/data/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/data_errors.h"
#include "platform/data/datasource.h"
#include "platform/data/field_classes.h"
#include "platform/data/prompts.h"
#include "platform/data/strings.h"

namespace vorlex {

// The client of a connection as a dataset (see TCustomConnection).
TDataSet* DataSetOfClient(TObject* Client) {
  return dynamic_cast<TDataSet*>(Client);
}

namespace {

// Limits the window; with the spare slot, SetBufferCount asks for at most 1025 buffers.
constexpr int MaxBufferCount = 1024;

}  // namespace

TDataSet::TDataSet(TComponent* Owner)
    : TComponent(Owner), FFields(this), FFieldDefs(std::make_unique<TFieldDefs>(this)) {
  FFieldDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
}

TDataSet::~TDataSet() {
  // Comes first because RemoveDataSource looks at this state and then leaves the window alone.
  Destroying();
  // The fields this dataset made go with it; fields of other owners stay
  // behind without a dataset.
  DestroyFields();
  while (FFields.Count() > 0) FFields.Remove(FFields[FFields.Count() - 1]);
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  DestroyComponents();
}

void TDataSet::SetActive(bool Value) {
  if (IsLoading() && ComponentState().Contains(TComponentStateFlag::csReading)) {
    // While streaming, the value is only kept; Loaded opens the dataset later.
    FStreamedActive = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // A failed open goes back to closed: the state is reset, CloseCursor frees what was
      // allocated, and AfterOpen does not fire.
      FInternalOpenComplete = false;
      SetState(dsInactive);
      CloseCursor();
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    // An empty dataset has no record to land on, so it gets no AfterScroll.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!IsDestroying()) DoBeforeClose();
    // The sources learn of the inactive state while the buffers still exist; CloseCursor frees
    // them next.
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive)
    DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) {
    InternalInitFieldDefs();
    return;
  }
  DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Must be noted before InternalOpen, which may create the default fields and so make the count
  // nonzero.
  FDefaultFields = FFields.Count() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  // With FInternalOpenComplete set, this also fills the window, although the state is still
  // dsInactive. Reading the first record clears FBOF, so it is set again below.
  UpdateBufferCount();
  FBOF = true;
}

// Buffers are given back before InternalClose, while the derived class still has its cursor.
void TDataSet::CloseCursor() {
  FInternalOpenComplete = false;
  FBlockReadSize = 0;
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  FBufferCount = 0;
  FDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // Open only for the definitions, then close again whatever happens.
  FInfoQuery = true;
  try {
    OpenCursor(true);
  } catch (...) {
    FInfoQuery = false;
    CloseCursor();
    throw;
  }
  FInfoQuery = false;
  CloseCursor();
}

// ---- buffers ----

void TDataSet::SetBufListSize(int Value) {
  if (Value < 0) Value = 0;
  const auto Wanted = static_cast<std::size_t>(Value);
  while (FBuffers.size() > Wanted) {
    TRecordBuffer B = FBuffers.back();
    // Taken off the list before it is freed, so the list never holds a freed buffer.
    FBuffers.pop_back();
    if (B != nullptr) FreeRecordBuffer(B);
  }
  while (FBuffers.size() < Wanted) FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::SetBufferCount(int Value) {
  // A request for 0 becomes 1, so there is room for an active record.
  Value = std::clamp(Value, 1, MaxBufferCount);
  if (Value == FBufferCount && FBuffers.size() == static_cast<std::size_t>(Value) + 1) return;
  if (Value < FRecordCount) {
    // Keep the active record in the smaller window.
    const int Excess = FRecordCount - Value;
    // Rows are dropped from the front only as far as the active record allows, the rest from the
    // end. With 5 records, the active one at 4 and a new size of 2, Excess is 3, three buffers
    // rotate to the back, and the active index becomes 1.
    const int FromFront = std::min(Excess, FActiveRecord);
    for (int I = 0; I < FromFront; ++I) MoveBuffer(0, FRecordCount - 1);
    FActiveRecord -= FromFront;
    if (FCurrentRecord >= 0) FCurrentRecord -= FromFront;
    // The cursor's record has left the window; -1 makes the next SetCurrentRecord position the
    // store again.
    if (FCurrentRecord >= Value || FCurrentRecord < 0) FCurrentRecord = -1;
    FRecordCount = Value;
  }
  SetBufListSize(Value + 1);
  FBufferCount = Value;
  if (FState != dsInactive || FInternalOpenComplete) GetNextRecords();
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The neediest data link decides: links that want 5 and 12 rows give a window of 12, and without
  // links one row is enough.
  int Count = 1;
  for (TDataSource* Source : FDataSources)
    for (TDataLink* Link : Source->FDataLinks)
      if (Link->BufferCount() > Count) Count = Link->BufferCount();
  SetBufferCount(Count);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  // -1 stands for an unknown cursor position, so that SetCurrentRecord cannot take its shortcut.
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  // Starts a window from the one record just read into slot 0. Callers that need FBOF or FEOF true
  // must set them afterwards.
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves only the pointer, and the slots between shift by one: A B C D with (0, 3) becomes B C D A.
// FActiveRecord and FCurrentRecord are left for the caller to adjust.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  TRecordBuffer B = FBuffers[static_cast<std::size_t>(CurIndex)];
  FBuffers.erase(FBuffers.begin() + CurIndex);
  FBuffers.insert(FBuffers.begin() + NewIndex, B);
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (FBuffers.empty()) return nullptr;
  return FBuffers[static_cast<std::size_t>(FActiveRecord)];
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Moves the store's cursor to the record in slot Index unless it already stands there. A buffer
// flagged bfBOF or bfEOF has no record of its own to return to, so the cursor goes to that end of
// the data.
void TDataSet::SetCurrentRecord(int Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer B = FBuffers[static_cast<std::size_t>(Index)];
  switch (GetBookmarkFlag(B)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(B);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = Index;
}

// Reads the record after the window's last. While there is room the window grows; when it is full,
// the first slot moves behind the others and becomes the spare, so FActiveRecord drops by one to
// stay on its record. With A B C full and C active, reading D gives B C D and index 1, still C. In
// a window of one the index is -1 until MoveBy raises it.
bool TDataSet::GetNextRecord() {
  TGetMode Mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // When the new row is the last in the window and its flag says bfCurrent, the cursor stands on
    // an existing record, which must itself be read rather than skipped.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      Mode = gmCurrent;
  }
  const bool Result =
      GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], Mode, true) == grOK;
  if (Result) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
      ++FRecordCount;
    } else {
      MoveBuffer(0, FRecordCount);
      --FActiveRecord;
    }
    FCurrentRecord = FRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return Result;
}

// The mirror of GetNextRecord at the front: the spare slot moves to index 0, the records shift up
// by one and FActiveRecord follows. In a full window the last record slides into slot FRecordCount
// and becomes the spare.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const bool Result =
      GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)], gmPrior, true) == grOK;
  if (Result) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(FRecordCount, 0);
      if (FRecordCount < FBufferCount) ++FRecordCount;
      ++FActiveRecord;
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return Result;
}

int TDataSet::GetNextRecords() {
  int Result = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++Result;
  return Result;
}

int TDataSet::GetPriorRecords() {
  int Result = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++Result;
  return Result;
}

// ---- navigation ----

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // Reading the first record cleared the flag in ActivateBuffers, so it has to be set after the
  // reads.
  FBOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Each further GetPriorRecord pushes the active index up, so the record read first, the last
    // of the data, stays active at the window's bottom.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the records really moved, negative towards the start; at either end this can be fewer
// than Distance. When the move starts at a reached end, BeforeScroll has fired but AfterScroll
// does not.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int Result = 0;
  DoBeforeScroll();
  if (!((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF))) return 0;
  FBOF = false;
  FEOF = false;
  const int OldRecordCount = FRecordCount;
  int ScrollCount = 0;
  // A changed row count is reported as a change of the whole window, otherwise as a scroll with
  // the shift of the rows. In a full window of 3 with the last row active, MoveBy(2) slides twice
  // and sends -2, provided two more records exist.
  auto Finish = [&] {
    if (FRecordCount != OldRecordCount)
      DataEvent(deDataSetChange, 0);
    else
      DataEvent(deDataSetScroll, ScrollCount);
  };
  try {
    while (Distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        const bool Full = FRecordCount == FBufferCount;
        if (!GetNextRecord()) {
          FEOF = true;
          break;
        }
        // The window slid (the active buffer moved down with it) or grew.
        if (Full) --ScrollCount;
        ++FActiveRecord;
      }
      --Distance;
      ++Result;
    }
    while (Distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        const bool Full = FRecordCount == FBufferCount;
        if (!GetPriorRecord()) {
          FBOF = true;
          break;
        }
        if (Full) ++ScrollCount;
        // GetPriorRecord raised the index to stay on the old record; this steps onto the one just
        // read.
        --FActiveRecord;
      }
      ++Distance;
      --Result;
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  DoAfterScroll();
  return Result;
}

bool TDataSet::IsEmpty() const {
  return FActiveRecord >= FRecordCount;
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // The cursor may stand on another row of the window; Resync needs it on the active one.
  UpdateCursorPos();
  InternalRefresh();
  Resync(TResyncMode{});
  DoAfterRefresh();
}

// Rebuilds the window around the store's cursor, so callers position that first. With rmExact a
// missing record raises an error; otherwise the next record is tried, then the prior one, and the
// window is cleared when none is found.
void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer Temp = FBuffers[static_cast<std::size_t>(FRecordCount)];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(Temp, gmCurrent, true) != grOK) DatabaseError("Record not found", this);
  } else if (GetRecord(Temp, gmCurrent, false) != grOK && GetRecord(Temp, gmNext, false) != grOK &&
             GetRecord(Temp, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // Worked out before ActivateBuffers resets FActiveRecord. The active row keeps its place in the
  // window if enough records precede it; rmCenter in a window of 10 asks for (10 - 1) / 2 = 4
  // records before it.
  int Count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (Count > 0 && GetPriorRecord()) --Count;
    GetNextRecords();
    // Near the end of the data the next records may not fill the window, so earlier ones take the
    // remaining slots.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

// ---- editing ----

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

void TDataSet::CheckOperation(const std::function<void()>& Operation,
                              const TDataSetErrorEvent& ErrorEvent) {
  // daRetry runs the loop again, positioning included. daFail, which also holds without a handler,
  // passes the original exception on, and daAbort replaces it with the silent one.
  for (;;) {
    try {
      UpdateCursorPos();
      Operation();
      return;
    } catch (EDatabaseError& E) {
      TDataAction Action = daFail;
      if (ErrorEvent) ErrorEvent(this, E, Action);
      if (Action == daFail) throw;
      if (Action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) {
    // Insert makes its own checks and fires its own events, so this comes before those of Edit.
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  // Set only once InternalEdit has succeeded, so a failed edit does not enter dsEdit.
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A handler that raises undoes the insert: the state returns to dsBrowse and Resync refills
    // the window from the store.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    throw;
  }
  // Values filled in by OnNewRecord do not count as a change, so CheckBrowseMode cancels an
  // untouched new row instead of posting it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before MoveBuffer puts another buffer into the active slot.
  const TBookmark OldCurrent = GetBookmark();
  // The spare slot becomes the new row, in front of the active record. A full window A B C with B
  // active turns into A, new, B, and C lands in the spare slot.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer Buffer = FBuffers[static_cast<std::size_t>(FActiveRecord)];
  InitRecord(Buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(Buffer, bfBOF);
  else if (!OldCurrent.empty())
    SetBookmarkData(Buffer, OldCurrent.data());
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer Buffer = FBuffers[0];
  InitRecord(Buffer);
  // ClearBuffers left FCurrentRecord at -1, so the first GetPriorRecord meets this flag, sends the
  // cursor to the end through InternalLast and reads the records that go above the new row. In a
  // window of 3 with two or more records, the new row ends at index 2.
  SetBookmarkFlag(Buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  // Raises outside the edit states; inside them it lets the sources write pending input to the
  // fields before the row is stored. dsSetKey passes this check but stops at the next line.
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  Resync(TResyncMode{});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Remembered now because SetState below ends dsInsert. Dropping a new row moves the user to
  // another record, which is why scroll events fire then and not after a cancelled edit.
  const bool ScrollEvents = FState == dsInsert;
  if (ScrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(TResyncMode{});
  DoAfterCancel();
  if (ScrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  // The deleted record can no longer be read, so Resync without rmExact settles on a neighbour or
  // clears the window.
  Resync(TResyncMode{});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Must come before the test: a source may write its input to a field now, and deFieldChange
      // then sets FModified.
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(FState)) DatabaseError("Dataset not in edit or insert mode", this);
  DataEvent(deUpdateRecord, 0);
}

// ---- state and events ----

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without telling the sources: the disable count goes up, and the old FModified
// goes on a stack so that calls can nest. Each call needs a RestoreState with the returned state.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState Old = FState;
  FSavedModified.push_back(FModified);
  FState = Value;
  ++FDisableCount;
  FModified = false;
  return Old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  if (FDisableCount > 0) --FDisableCount;
  if (!FSavedModified.empty()) {
    FModified = FSavedModified.back();
    FSavedModified.pop_back();
  }
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  bool NotifySources = !(ControlsDisabled() || FState == dsBlockRead);
  switch (Event) {
    case deFieldChange: {
      auto* Field = reinterpret_cast<TField*>(Info);
      if (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc) FModified = true;
      // Calculated values may depend on the changed field, so they are worked out again. Only data
      // fields trigger this, so a handler that sets a calculated field does not start another
      // round.
      if (FState != dsSetKey && FCalcFieldsSize != 0 && FAutoCalcFields &&
          Field->FieldKind() == fkData && ActiveBuffer() != nullptr)
        CalculateFields(ActiveBuffer());
      Field->Change();
      break;
    }
    case deUpdateState:
      if (ControlsDisabled()) {
        // Even with controls disabled the sources hear of a state change, with Info 1 for open and
        // 0 for closed. EnableControls later sends deLayoutChange in place of deDataSetChange.
        Event = deDisabledStateChange;
        Info = FState != dsInactive ? 1 : 0;
        NotifySources = true;
        FEnableEvent = deLayoutChange;
      }
      break;
    case deFieldListChange:
      break;
    default:
      break;
  }
  if (!NotifySources) return;
  // A source may leave while it is told.
  const std::vector<TDataSource*> Sources = FDataSources;
  for (TDataSource* Source : Sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), Source) != FDataSources.end())
      Source->DataEvent(Event, Info);
}

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    // Only the outermost call records the state; nested ones just count.
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // A state that differs from the one at DisableControls is reported first. The collected event
  // follows only if the dataset was open then and is open now.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DoBeforeOpen() {
  if (BeforeOpen) BeforeOpen(this);
}
void TDataSet::DoAfterOpen() {
  if (AfterOpen) AfterOpen(this);
}
void TDataSet::DoBeforeClose() {
  if (BeforeClose) BeforeClose(this);
}
void TDataSet::DoAfterClose() {
  if (AfterClose) AfterClose(this);
}
void TDataSet::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(this);
}
void TDataSet::DoAfterInsert() {
  if (AfterInsert) AfterInsert(this);
}
void TDataSet::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(this);
}
void TDataSet::DoAfterEdit() {
  if (AfterEdit) AfterEdit(this);
}
void TDataSet::DoBeforePost() {
  if (BeforePost) BeforePost(this);
}
void TDataSet::DoAfterPost() {
  if (AfterPost) AfterPost(this);
}
void TDataSet::DoBeforeCancel() {
  if (BeforeCancel) BeforeCancel(this);
}
void TDataSet::DoAfterCancel() {
  if (AfterCancel) AfterCancel(this);
}
void TDataSet::DoBeforeDelete() {
  if (BeforeDelete) BeforeDelete(this);
}
void TDataSet::DoAfterDelete() {
  if (AfterDelete) AfterDelete(this);
}
void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(this);
}
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(this);
}
void TDataSet::DoBeforeRefresh() {
  if (BeforeRefresh) BeforeRefresh(this);
}
void TDataSet::DoAfterRefresh() {
  if (AfterRefresh) AfterRefresh(this);
}
void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}
void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  try {
    if (FStreamedActive) SetActive(true);
  } catch (...) {
    if (!IsDesigning()) throw;
    InternalHandleException(std::current_exception());
  }
}

void TDataSet::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
}

// ---- fields ----

void TDataSet::CreateFields() {
  for (int I = 0; I < FFieldDefs->Count(); ++I) {
    TFieldDef* Def = FFieldDefs->Items(I);
    // Definitions of unknown type get no field, and hidden columns get one only when HiddenFields
    // is set.
    if (Def->DataType() == ftUnknown) continue;
    if (Def->Attributes().Contains(faHiddenCol) && !FFieldDefs->HiddenFields) continue;
    Def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  // Runs backwards so that a field leaving the list on deletion shifts no index still to come.
  for (int I = FFields.Count() - 1; I >= 0; --I) {
    TField* F = FFields[I];
    if (F->Owner() == this) delete F;
  }
}

// Ties each field to its definition, or clears the field numbers when Binding is false. Calculated
// and lookup fields need no definition: they get number -1 and a place one byte larger than their
// data, so sizes 4 and 8 give offsets 0 and 5 and an FCalcFieldsSize of 14.
void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  for (TField* F : FFields) {
    if (!Binding) {
      F->FFieldNo = 0;
      continue;
    }
    if (F->FieldKind() == fkCalculated || F->FieldKind() == fkLookup) {
      F->FFieldNo = -1;
      F->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += F->DataSize() + 1;
      continue;
    }
    auto* Def = static_cast<TFieldDef*>(FFieldDefs->Find(F->FieldName()));
    if (Def == nullptr) DatabaseErrorFmt("Field '%s' not found", {F->DisplayName()}, this);
    const TFieldType Expected = Def->DataType();
    // Looser than equality one way only: a string field accepts a fixed or wide string definition,
    // but not the reverse. BLOB types fit one another.
    const bool Compatible =
        Expected == F->DataType() ||
        (F->DataType() == ftString && (Expected == ftFixedChar || Expected == ftWideString)) ||
        (IsBlobType(F->DataType()) && IsBlobType(Expected));
    if (!Compatible)
      DatabaseErrorFmt("Type mismatch for field '%s', expecting: %s actual: %s",
                       {F->DisplayName(), FieldTypeName(F->DataType()), FieldTypeName(Expected)},
                       this);
    F->FFieldNo = Def->FieldNo();
  }
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view FieldNames) const {
  std::vector<TField*> List;
  for (const std::string& Name : SplitNameList(FieldNames)) List.push_back(FieldByName(Name));
  return List;
}

void TDataSet::GetFieldNames(TStrings& List) {
  List.BeginUpdate();
  try {
    List.Clear();
    if (FFields.Count() > 0) {
      for (TField* F : FFields) List.Add(F->FieldName());
    } else {
      FFieldDefs->Update();
      FFieldDefs->GetItemNames(List);
    }
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

Variant TDataSet::FieldValues(std::string_view FieldNames) const {
  const std::vector<TField*> List = GetFieldList(FieldNames);
  // One name gives the plain value; several, or none, give an array in the order of the names.
  if (List.size() == 1) return List[0]->AsVariant();
  std::vector<Variant> Values;
  for (TField* F : List) Values.push_back(F->AsVariant());
  return VarArrayOf(std::move(Values));
}

void TDataSet::SetFieldValues(std::string_view FieldNames, const Variant& Value) {
  const std::vector<TField*> List = GetFieldList(FieldNames);
  if (List.size() == 1 && !Value.IsArray()) {
    List[0]->SetAsVariant(Value);
    return;
  }
  for (std::size_t I = 0; I < List.size(); ++I)
    List[I]->SetAsVariant(Value.ArrayItem(static_cast<int>(I)));
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) const {
  return DefaultFieldClass(FieldType);
}

bool TDataSet::GetIsIndexField(const TField*) const {
  return false;
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0 || Buffer == nullptr) return;
  const TDataSetState Saved = FState;
  // Set directly and not by SetState, so no source is told and FModified is kept; the catch
  // restores it before the error goes on.
  FState = dsCalcFields;
  try {
    CalculateFields(Buffer);
  } catch (...) {
    FState = Saved;
    throw;
  }
  FState = Saved;
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  const TDataSetState Saved = FState;
  FState = dsCalcFields;
  try {
    // In dsInternalCalc the clearing and the lookups are skipped and only OnCalcFields runs.
    // Lookups come before the handler, so it can use their values.
    if (Saved != dsInternalCalc) {
      ClearCalcFields(Buffer);
      for (TField* F : FFields)
        if (F->FieldKind() == fkLookup) F->CalcLookupValue();
    }
    DoOnCalcFields();
  } catch (...) {
    FState = Saved;
    throw;
  }
  FState = Saved;
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

// ---- store defaults ----

void TDataSet::InternalHandleException(std::exception_ptr Error) {
  HandleException(this, Error);
}

void TDataSet::InternalInitRecord(TRecordBuffer) {}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {}

void TDataSet::InternalGotoBookmark(const void*) {}

void TDataSet::InternalSetToRecord(TRecordBuffer) {}

TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer) const {
  return bfCurrent;
}

void TDataSet::SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}

void TDataSet::GetBookmarkData(TRecordBuffer, void*) const {}

void TDataSet::SetBookmarkData(TRecordBuffer, const void*) {}

bool TDataSet::GetFieldData(TField*, void*) {
  return false;
}

bool TDataSet::GetFieldData(int, void*) {
  return false;
}

void TDataSet::SetFieldData(TField*, const void*) {}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
  return false;
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  return nullptr;
}

int TDataSet::GetBlobFieldData(int, std::vector<std::uint8_t>&) {
  return 0;
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  // Only data and internally calculated fields are read under another state; the rest give Null.
  // The state is switched without an event and restored on errors too.
  if (Field->FieldKind() != fkData && Field->FieldKind() != fkInternalCalc) return Variant::Null();
  const TDataSetState Saved = FState;
  FState = State;
  Variant Result;
  try {
    Result = Field->AsVariant();
  } catch (...) {
    FState = Saved;
    throw;
  }
  FState = Saved;
  return Result;
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  if (Field->FieldKind() != fkData) return;
  const TDataSetState Saved = FState;
  FState = State;
  try {
    Field->SetAsVariant(Value);
  } catch (...) {
    FState = Saved;
    throw;
  }
  FState = Saved;
}

// With controls enabled, entering dsBlockRead tells the sources nothing, since DataEvent is silent
// in that state; the return to dsBrowse is reported to them.
void TDataSet::SetBlockReadSize(int Value) {
  if (Value > 0) {
    CheckActive();
    FBlockReadSize = Value;
    SetState(dsBlockRead);
  } else if (FState == dsBlockRead) {
    FBlockReadSize = 0;
    SetState(dsBrowse);
  } else {
    FBlockReadSize = 0;
  }
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() const {
  TBookmark Result;
  // The bookmark stays empty when there is no stored record to mark: a closed or empty dataset, a
  // bookmark size of 0, or a row whose flag is not bfCurrent. GotoBookmark ignores an empty
  // bookmark.
  if (FBookmarkSize > 0 && FState != dsInactive && FRecordCount > 0 && ActiveBuffer() != nullptr &&
      GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
    Result.resize(static_cast<std::size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), Result.data());
  }
  return Result;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark.data());
  // rmExact raises an error if the marked record cannot be read, rather than landing on a
  // neighbour.
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
  return 0;
}

// ---- filtering and searching ----

void TDataSet::SetFiltered(bool Value) {
  // Only stored, like the other filter settings below; no record is read again here.
  FFiltered = Value;
}

void TDataSet::SetFilterText(const std::string& Value) {
  FFilterText = Value;
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  FFilterOptions = Value;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  FOnFilterRecord = std::move(Value);
}

// Finds nothing by default. Callers pass whether to start from an end, then whether to go forward:
// FindLast gives true and false, FindNext false and true.
bool TDataSet::FindRecord(bool, bool) {
  return false;
}

bool TDataSet::FindFirst() {
  FFound = FindRecord(true, true);
  return FFound;
}

bool TDataSet::FindNext() {
  FFound = FindRecord(false, true);
  return FFound;
}

bool TDataSet::FindPrior() {
  FFound = FindRecord(false, false);
  return FFound;
}

bool TDataSet::FindLast() {
  FFound = FindRecord(true, false);
  return FFound;
}

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
  return Variant::Null();
}

// ---- master and detail ----

void TDataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
}

// Climbs from detail to master until Source turns up or the chain ends. If C draws on S2 over B,
// and B on S1 over A, IsLinkedTo(S1) is true for C.
bool TDataSet::IsLinkedTo(const TDataSource* Source) const {
  const TDataSet* DataSet = this;
  while (DataSet != nullptr) {
    TDataSource* Master = DataSet->GetDataSource();
    if (Master == nullptr) return false;
    if (Master == Source) return true;
    DataSet = Master->DataSet();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* Source) {
  FDataSources.push_back(Source);
  // The new source's links may want more rows than the window holds.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), Source),
                     FDataSources.end());
  // During the destructor the derived part is already gone, so the window is not resized then.
  if (!IsDestroying()) UpdateBufferCount();
}

}  // namespace vorlex
