// The cursor's life on its database: construction and the database's cursor
// list, opening and closing its table through the database's table registry
// (each piece takes what it needs from the open table and gives it back at
// close), and the update stamps that keep it in step with other users of
// the table.
//
// A remote cursor's handle, open and close go to the server through the
// installed remote road.
#include <exception>

#include "engine/cursor/core/cursor_table_services.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

TDataCursor::TDataCursor(TDataDirectory* ADirectory, TDataTable* ATable, TPartsOnly)
    : IdentityPart(this, ADirectory, ATable),
      TreePart(IdentityPart),
      RecordsPart(IdentityPart, TreePart),
      NavigationPart(IdentityPart, UpkeepPart, TreePart, RecordsPart),
      IndexesPart(IdentityPart, TreePart, RecordsPart, NavigationPart),
      LocksPart(IdentityPart, UpkeepPart, StampsPart, RecordsPart),
      EditingPart(IdentityPart, RecordsPart),
      BlobsPart(IdentityPart, UpkeepPart, TreePart, RecordsPart, NavigationPart, LocksPart),
      TextSearchPart(IdentityPart, TreePart, RecordsPart, LocksPart, BlobsPart),
      PostingPart(IdentityPart, UpkeepPart, RecordsPart, TreePart, NavigationPart, LocksPart,
                  EditingPart, BlobsPart, TextSearchPart),
      FilterKeysPart(IdentityPart, TreePart, RecordsPart, NavigationPart),
      FiltersPart(IdentityPart, *this, UpkeepPart, TreePart, RecordsPart, NavigationPart,
                  FilterKeysPart),
      FindPart(IdentityPart, TreePart, RecordsPart, NavigationPart, FiltersPart),
      RangesPart(IdentityPart, TreePart, NavigationPart, FindPart),
      OptimizerPart(IdentityPart, TreePart, NavigationPart, FiltersPart, RangesPart,
                    TextSearchPart),
      CacheStatePart(RecordsPart, BlobsPart),
      BlocksPart(*this) {
  InstallFieldCalculator();
  InstallUpkeep();
  // The filters rate their trees and take index-served sets through the
  // optimiser, which reads index ranges through them.
  FiltersPart.SetIndexing(OptimizerPart);
}

TDataCursor::TDataCursor(TDataTable* ATable) : TDataCursor(nullptr, ATable, TPartsOnly{}) {}

TDataCursor::TDataCursor(TDataDirectory* ADirectory, bool NoRemoteOpen)
    : TDataCursor(ADirectory, nullptr, TPartsOnly{}) {
  // A remote cursor asks the server for its handle unless NoRemoteOpen
  // (the statement reply supplies it then); before joining the database's
  // list, so that a failure leaves nothing behind.
  if (!NoRemoteOpen && IdentityPart.GetIsRemote()) RemoteCursorRequests(*this).CreateCursor(*this);
  ADirectory->AddDataCursor(this);
}

TDataCursor::~TDataCursor() {
  TDataDirectory* Directory = IdentityPart.GetDirectory();
  // A bare cursor's tree gives its page copy back as it goes.
  if (Directory == nullptr) return;
  try {
    CloseCursor(true);
  } catch (...) {
    // Destruction goes on: the table gives back what it can.
  }
  if (IdentityPart.GetIsRemote() && !IdentityPart.Flags().IsResultSet &&
      IdentityPart.GetRemoteHandle() != 0) {
    try {
      RemoteCursorRequests(*this).FreeCursor(*this);
    } catch (...) {
      // The server frees a cursor whose client is gone with its session.
    }
  }
  Directory->RemoveDataCursor(this);
}

void TDataCursor::InstallFieldCalculator() {
  RecordsPart.SetFieldCalculator(
      [this](std::uint8_t* Buffer) { BlobsPart.CalculateExpressionFields(Buffer); });
}

void TDataCursor::UseTableServices() {
  UseCursorTableServices();
}

void TDataCursor::InstallUpkeep() {
  UpkeepPart.Install({
      .DetectChanges = [this] { CheckForChangeDetection(); },
      .TakeOverChanges = [this] { CheckForCursorChanges(); },
      .StampsMoved = [this] { return PerformChangeDetection(); },
      .ForceRefresh = [this] { ForceRefresh(); },
      .HasCallbackFilters = [this] { return FiltersPart.HasCallbackFilters(); },
      .UpdateRange = [this] { RangesPart.UpdateRange(); },
      .RefreshFilters = [this] { FiltersPart.RefreshFilters(); },
      .RecordChanged =
          [this](std::int32_t N, const std::uint8_t* NewRecord, const std::uint8_t* OldRecord) {
            FiltersPart.UpdateRecordInBitmap(N, NewRecord);
            FilterKeysPart.UpdateRecordFilterKey(N, NewRecord, OldRecord);
          },
      .RecordDeleted =
          [this](std::int32_t N, const std::uint8_t* Record) {
            FiltersPart.DeleteRecordInBitmap(N);
            FilterKeysPart.DeleteRecordFilterKey(Record);
          },
      .DropFilterKey =
          [this](const std::uint8_t* Record) { FilterKeysPart.DeleteRecordFilterKey(Record); },
      .ServeFilterKeys = [this] { FilterKeysPart.Serves(); },
  });
}

// --- Open and close ------------------------------------------------------------

void TDataCursor::OpenCursor(bool AlreadyReplied) {
  if (IdentityPart.GetIsOpen()) return;
  RecordsPart.FreeFieldDefinitions();
  TreePart.ClearIndexPos();
  TCursorFlags& Flag = IdentityPart.Flags();
  IdentityPart.SetTable(IdentityPart.GetDirectory()->OpenDataTable(
      IdentityPart.GetTableName(), IdentityPart.GetErrorTableName(),
      {.Exclusive = Flag.Exclusive,
       .IsTemporary = Flag.IsTemporary,
       .IsResultSet = Flag.IsResultSet,
       .IsSourceTable = Flag.IsSourceTable,
       .Uncounted = Flag.UncountedUse,
       .CheckHeaders = !Flag.RepairOpen && !Flag.FieldNumberMapping}));
  IdentityPart.SetIsOpen(true);
  try {
    TDataTable& Table = *IdentityPart.GetTable();
    if (IdentityPart.GetIsRemote()) {
      OpenRemote(AlreadyReplied);
      return;
    }
    if (Table.GetReadOnly()) Flag.ReadOnly = true;
    Flag.FilesReadOnly = Table.GetFilesReadOnly();
    if (Flag.FilesReadOnly) Flag.ReadOnly = true;

    // The page cache takes the read lock through the cursor it reads for,
    // which skips it where no lock is needed.
    if (!Table.HasCursorReadLock())
      Table.SetCursorReadLock(
          [](TDataCursor* Cursor) { return Cursor != nullptr && Cursor->InternalReadLockTable(); });
    // The data file's cache asks the cursor it reads for how many of the
    // following records belong to its set, and reads those in one go.
    Table.GetDataFile()->SetReadAheadCounter(
        [](TDataCursor* Cursor, int Limit, int Span, std::uint8_t Direction) {
          return static_cast<int>(Cursor->GetNumReadAheadRecords(
              Limit, Direction == ReadForward ? TReadDirection::Forward : TReadDirection::Backward,
              Span));
        });
    // Of those, it keeps only the records the cursor will visit.
    Table.GetDataFile()->SetReadAheadChooser([](TDataCursor* Cursor, int Number,
                                                std::uint8_t Direction) {
      return Cursor->KeepsReadAheadRecord(
          Number, Direction == ReadForward ? TReadDirection::Forward : TReadDirection::Backward);
    });
    TreePart.SetLocaleID(Table.GetLocaleID());
    SynchLastUpdateStamps();
    RecordsPart.BeginOpen();
    TreePart.BeginOpen(Table.GetRecordCount());
    if (Table.GetIndexMissing()) {
      // The table made its lost index file anew, empty: the primary index
      // comes back from the records.
      IndexesPart.RebuildMissingIndex();
      TreePart.Range().Start = 1;
      TreePart.Range().End = Table.GetRecordCount();
    }
    if (Flag.RepairOpen) return;
    TreePart.InternalSetIndexPos(Flag.IsSourceTable ? PhysicalOrderPosition : PrimaryIndexSlot);
    NavigationPart.RefreshRangeAndFilters();
    NavigationPart.SetToBegin();
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
}

void TDataCursor::OpenRemote(bool AlreadyReplied) {
  // The server opens its cursor; its reply describes the table (at this
  // session's first use of it) and where the server cursor stands. The
  // table object then serves the field, index and record-size questions
  // as a local table's would.
  TRemoteCursorState& Remote = IdentityPart.RemoteState();
  Remote.Reset();
  Remote.AlreadyReplied = AlreadyReplied;
  RemoteCursorRequests(*this).OpenCursor(*this);
  TDataTable& Table = *IdentityPart.GetTable();
  TCursorFlags& Flag = IdentityPart.Flags();
  if (Table.GetReadOnly()) Flag.ReadOnly = true;
  Flag.FilesReadOnly = Table.GetFilesReadOnly();
  if (Flag.FilesReadOnly) Flag.ReadOnly = true;
  TreePart.SetLocaleID(Table.GetLocaleID());
  RecordsPart.BeginOpen();
  TreePart.BeginOpen(Table.GetRecordCount());
  TreePart.InternalSetIndexPos(Remote.OpenIndexPosition);
  TreePart.SetCracks(Remote.OpenBOF, Remote.OpenEOF);
}

void TDataCursor::CloseCursor(bool Discard) {
  if (!IdentityPart.GetIsOpen()) return;
  // The cursor closes whatever the server answers; what the server refused
  // (its table's files took no write) is raised once the cursor is closed.
  std::exception_ptr Failure;
  if (IdentityPart.GetIsRemote() && !IdentityPart.Flags().IsResultSet) {
    try {
      RemoteCursorRequests(*this).CloseCursor(*this);
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  try {
    CacheStatePart.FreeCachedUpdates();
  } catch (...) {
    // The cursor closes whatever the cache answers.
  }
  BlobsPart.FreeAllBlobs(TBlobsToFree::All, true);
  FiltersPart.FreeFilters();
  FilterKeysPart.FreeFilterKeys();
  // Changed full-text parameters are written before anything is given back;
  // a failure to write them is raised once the cursor is closed.
  try {
    TextSearchPart.EndOpen();
  } catch (...) {
    if (!Failure) Failure = std::current_exception();
  }
  TriggerRecord.reset();
  DatasetRecord.reset();
  RecordsPart.FreeRecordBuffers();
  TreePart.EndOpen();
  IdentityPart.RemoteState().Reset();
  TDataTable* Held = IdentityPart.GetTable();
  IdentityPart.SetTable(nullptr);
  // Whatever the database answers, the cursor ends closed.
  IdentityPart.SetIsOpen(false);
  RecordsPart.EndOpen();
  CallbacksPart.Clear();
  const TCursorFlags& Flag = IdentityPart.Flags();
  if (Held != nullptr) {
    try {
      IdentityPart.GetDirectory()->CloseDataTable(Held, {.Discard = Discard,
                                                         .IsResultSet = Flag.IsResultSet,
                                                         .IsSourceTable = Flag.IsSourceTable,
                                                         .Uncounted = Flag.UncountedUse});
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  if (Failure) std::rethrow_exception(Failure);
}

// --- Change detection ------------------------------------------------------------

void TDataCursor::CheckForChangeDetection() {
  const TCursorFlags& Flag = IdentityPart.Flags();
  // An exclusive table has no other writer, and a cursor on read-only files
  // does not follow other writers (PerformChangeDetection answers false for
  // both): no step below applies. A canned result read back row by row asks
  // here on every row.
  if (Flag.Exclusive || Flag.FilesReadOnly) return;
  // The table's read lock rereads changed headers and the cursor takes over
  // what changed (callback filters may answer differently at any time).
  // The read ends with the table's ReadUnlockTable, which leaves a lock
  // that a user of the cursor holds in place.
  const auto LockForRead = [&] {
    if (LocksPart.InternalReadLockTable() || PerformChangeDetection() || HasCallbackFilters())
      ForceRefresh();
  };
  // A bare cursor has no database, so no session settings: it detects
  // changes by its stamps alone.
  const TDataDirectory* Directory = IdentityPart.GetDirectory();
  if (Directory != nullptr && Directory->GetStrictChangeDetection()) {
    LockForRead();
    return;
  }
  // The stamps the table holds move only when it reads its headers again,
  // which it does under the read lock it takes for a disk read. A table
  // whose every page this read finds cached would never take it: when
  // another process committed since, the read lock is taken now, its
  // change detection drops the stale caches, and the cursor takes over.
  if (!Flag.ChangeDetectionOff && IdentityPart.GetTable()->StoredStampMoved()) {
    LockForRead();
    return;
  }
  CheckForCursorChanges();
}

void TDataCursor::ForceRefresh() {
  SynchLastUpdateStamps();
  NavigationPart.RefreshRangeAndFilters();
  NavigationPart.RepositionCurrentRecord();
}

void TDataCursor::Refresh() {
  if (IdentityPart.GetIsRemote()) return RemoteCursorRequests(*this).Refresh(*this);
  TDataTable* Table = IdentityPart.GetTable();
  Table->ReadLockTable();
  try {
    CheckForCursorChanges();
  } catch (...) {
    Table->ReadUnlockTable();
    throw;
  }
  Table->ReadUnlockTable();
}

}  // namespace vorlex
