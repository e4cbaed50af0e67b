// Cached updates of TVORLEXDataSet: the dataset works on its cursor's cache
// cursor (a private copy of the records the cursor shows) with range and
// filters parked, until the cache's changes are written to the table or
// dropped. Failures of single changes reach OnCachedUpdateError with the
// record object kept on the source cursor, which shows the change being
// applied (and lets the handler correct it before a retry) beside the
// table's current record.
#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/dataset/vorlex_record.h"

namespace vorlex {

namespace {

TVORLEXRecord& KeptRecord(const TCursorServices& Cursor) {
  if (auto* Kept = dynamic_cast<TKeptRecord*>(Cursor.DatasetRecord())) return Kept->Record;
  auto Kept = std::make_unique<TKeptRecord>();
  TVORLEXRecord& Record = Kept->Record;
  Cursor.SetDatasetRecord(std::move(Kept));
  return Record;
}

}  // namespace

void TVORLEXDataSet::SwitchCursor(TCursorAccess Cursor) {
  const bool Relayout =
      Cursor.RecordSize() != FRecordSize || Cursor.BookmarkSize() != BookmarkSize();
  FHandle = Cursor;
  if (!Relayout) return;
  SetBufListSize(0);
  ClearBuffers();
  InitBufferPointers(true);
  AllocOldRecordBuffer();
  SetBufListSize(BufferCount() + 1);
}

void TVORLEXDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachingUpdates) return;
  CheckBrowseMode();
  FSourceHandle = FHandle;
  try {
    SwitchCursor(TCursorAccess(TCursorServices(FSourceHandle.Cursor()).GetCachedUpdatesCursor()));
  } catch (...) {
    SwitchCursor(FSourceHandle);
    FSourceHandle = TCursorAccess();
    throw;
  }
  FCachingUpdates = true;
  SaveRangeAndFilterData();
  CursorPosChanged();
  UpdateCursorPos();
  Resync(TResyncMode{});
}

void TVORLEXDataSet::ApplyCachedUpdates() {
  if (!FCachingUpdates) return;
  CheckBrowseMode();
  const TCursorAccess Cache = FHandle;
  SwitchCursor(FSourceHandle);
  const TCursorServices Source(FSourceHandle.Cursor());
  const bool Handled = static_cast<bool>(OnCachedUpdateError);
  const auto Finish = [&] {
    if (Handled) Source.SetCacheErrorCallback(0, nullptr);
    CancelCachedUpdates();
  };
  try {
    if (Handled)
      Source.SetCacheErrorCallback(reinterpret_cast<std::intptr_t>(this), &CacheErrorCallback);
    TCursorServices(Cache.Cursor()).ApplyCachedUpdatesTo(FSourceHandle.Cursor());
  } catch (...) {
    try {
      Finish();
    } catch (...) {
      // The apply's failure is the one to report.
    }
    throw;
  }
  Finish();
}

void TVORLEXDataSet::CancelCachedUpdates() {
  if (!FCachingUpdates) return;
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  ClearRangeAndFilterData();
  EndCachedUpdates();
  RestoreRangeAndFilterData();
  FHandle.Refresh();
  CursorPosChanged();
  UpdateCursorPos();
  Resync(TResyncMode{});
}

void TVORLEXDataSet::EndCachedUpdates() {
  if (!FCachingUpdates) return;
  SwitchCursor(FSourceHandle);
  FSourceHandle = TCursorAccess();
  FCachingUpdates = false;
}

bool TVORLEXDataSet::CacheErrorCallback(std::intptr_t Owner, std::int32_t RecordNumber,
                                        std::uint16_t, std::uint8_t* RecordBuffer,
                                        std::uint8_t* OldRecordBuffer, const std::exception& E,
                                        std::uint8_t UpdateType, bool Retrying,
                                        std::uint8_t& Action) {
  auto* Self = reinterpret_cast<TVORLEXDataSet*>(Owner);
  if (!Self->OnCachedUpdateError) {
    Action = UpdateActionToByte(uaFail);
    return false;
  }
  const TCursorServices Cursor(Self->FHandle.Cursor());
  TVORLEXRecord& Record = KeptRecord(Cursor);
  // Both buffers are lent for this question only: a remote session's come
  // with the server's question and go with the answer, and a retry that
  // fails again is asked about with a new image of the table's record.
  // The record object shows them while the handler runs and lets go of
  // them before the engine takes them back; a question asked again about
  // the same record shows its own buffers in the bracket still open.
  if (Cursor.HasBlobFields()) Cursor.CreateBlobCopies(OldRecordBuffer);
  if (Retrying && Record.Updating()) {
    Record.ShowBuffers(RecordBuffer, OldRecordBuffer);
  } else {
    if (Record.Updating()) Record.EndUpdateableTrigger();
    Record.Initialize(Cursor.Cursor(), RecordNumber, RecordBuffer, OldRecordBuffer, false);
    Record.StartUpdateableTrigger();
  }
  struct TLetGo {
    TVORLEXRecord& Record;
    ~TLetGo() { Record.ShowBuffers(nullptr, nullptr); }
  } LetGo{Record};
  TUpdateAction Answer = uaFail;
  const TUpdateType Type = UpdateTypeOfCause(UpdateType);
  Self->OnCachedUpdateError(Self, &Record, E, Type, Answer);
  // A retried update or delete is meant for the record the handler was
  // shown: without its hash the engine would find the record changed again
  // and ask forever.
  if (Answer == uaRetry && Type != utInsert && OldRecordBuffer != nullptr)
    TCursorServices::AdoptRecordHash(RecordBuffer, OldRecordBuffer);
  Action = UpdateActionToByte(Answer);
  return true;
}

}  // namespace vorlex
