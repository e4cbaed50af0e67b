// The cursor's life on its database: construction and the database's cursor
// list, opening and closing its table through the database's table registry
// (each piece takes what it needs from the open table and gives it back at
// close), and the update stamps that keep it in step with other users of
// the table.
//
// Remote cursors (requests 140 to 170 and the cursor info of replies) join
// with the remote road; until then every cursor takes the local road.
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

TDataCursor::TDataCursor(TDataTable* ATable)
    : IdentityPart(this, nullptr, ATable),
      TreePart(IdentityPart),
      RecordsPart(IdentityPart, TreePart) {}

TDataCursor::TDataCursor(TDataDirectory* ADirectory, bool NoRemoteOpen)
    : IdentityPart(this, ADirectory, nullptr),
      TreePart(IdentityPart),
      RecordsPart(IdentityPart, TreePart) {
  // A remote cursor asks the server for its handle here unless NoRemoteOpen;
  // the remote road is not built yet, so the remote handle stays 0.
  static_cast<void>(NoRemoteOpen);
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
  Directory->RemoveDataCursor(this);
}

// --- Open and close ------------------------------------------------------------

void TDataCursor::OpenCursor(bool AlreadyReplied) {
  static_cast<void>(AlreadyReplied);  // only a remote result cursor reads a reply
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
    if (Table.ReadOnly) Flag.ReadOnly = true;
    Flag.FilesReadOnly = Table.FilesReadOnly;
    if (Flag.FilesReadOnly) Flag.ReadOnly = true;

    TreePart.SetLocaleID(Table.GetLocaleID());
    SynchLastUpdateStamps();
    RecordsPart.BeginOpen();
    TreePart.BeginOpen(Table.GetRecordCount());
    // A recreated (empty) index file is rebuilt by the index maintenance
    // before the first positioning; that piece is not built yet.
    if (Flag.RepairOpen) return;
    TreePart.SetIndexPos(Flag.IsSourceTable ? PhysicalOrderPosition : 0);
    TreePart.RefreshRangeAndFilters();
    TreePart.PositionBeforeFirst();
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
}

void TDataCursor::CloseCursor(bool Discard) {
  if (!IdentityPart.GetIsOpen()) return;
  // Open BLOBs, filters, filter keys, the cached-updates state, the
  // full-text parameters and the component records are given back here as
  // those pieces join the cursor.
  RecordsPart.FreeRecordBuffers();
  TreePart.EndOpen();
  TDataTable* Held = IdentityPart.GetTable();
  IdentityPart.SetTable(nullptr);
  // Whatever the database answers, the cursor ends closed.
  IdentityPart.SetIsOpen(false);
  RecordsPart.EndOpen();
  CallbacksPart.Clear();
  const TCursorFlags& Flag = IdentityPart.Flags();
  if (Held != nullptr)
    IdentityPart.GetDirectory()->CloseDataTable(Held, {.Discard = Discard,
                                                       .IsResultSet = Flag.IsResultSet,
                                                       .IsSourceTable = Flag.IsSourceTable,
                                                       .Uncounted = Flag.UncountedUse});
}

// --- Change detection ------------------------------------------------------------

void TDataCursor::SynchLastUpdateStamps() {
  StampsPart.Synch(*IdentityPart.GetTable());
}

bool TDataCursor::PerformChangeDetection() {
  const TCursorFlags& Flag = IdentityPart.Flags();
  if (Flag.Exclusive || Flag.FilesReadOnly) return false;
  return StampsPart.Differ(*IdentityPart.GetTable());
}

void TDataCursor::CheckForCursorChanges() {
  if (IdentityPart.Flags().ChangeDetectionOff || !PerformChangeDetection()) return;
  SynchLastUpdateStamps();
  TreePart.RefreshRangeAndFilters();
  TreePart.RepositionCurrentRecord();
}

void TDataCursor::CheckForChangeDetection() {
  if (IdentityPart.GetDirectory()->GetStrictChangeDetection()) {
    // The table's read lock rereads changed headers; the cursor then takes
    // over what changed. The caller ends its read with ReadUnlockTable.
    IdentityPart.GetTable()->ReadLockTable();
  }
  CheckForCursorChanges();
}

void TDataCursor::ForceRefresh() {
  SynchLastUpdateStamps();
  TreePart.RefreshRangeAndFilters();
  TreePart.RepositionCurrentRecord();
}

void TDataCursor::Refresh() {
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
