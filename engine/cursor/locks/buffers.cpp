// Flushing and dropping the table's caches, and the sizes of its files.
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TCursorLocks::FlushBuffers(bool Force, bool Trim, bool DataChanged, bool IndexChanged,
                                bool BlobChanged) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Cursor()).FlushBuffers(Cursor(), Force, Trim, DataChanged,
                                                       IndexChanged, BlobChanged);
  if (!Identity.Flags().Exclusive || Force)
    Table()->FlushBuffers({.Adjust = Trim,
                           .ForceDataHeader = DataChanged,
                           .ForceIndexHeader = IndexChanged,
                           .ForceBlobHeader = BlobChanged});
  else
    Table()->UpdateHeaderStamps(DataChanged, IndexChanged, BlobChanged);
  // The cursor's own write is not another session's change.
  Cursor().SynchLastUpdateStamps();
}

void TCursorLocks::FlushOSBuffers() {
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Cursor()).FlushOSBuffers(Cursor());
  Table()->FlushOSBuffers();
}

void TCursorLocks::FreeBuffers(bool Adjust, bool RereadHeaders, bool RereadIndexDefinitions) {
  Table()->FreeBuffers({.Adjust = Adjust,
                        .RereadHeaders = RereadHeaders,
                        .RereadIndexDefinitions = RereadIndexDefinitions});
}

std::int64_t TCursorLocks::GetTableSize() const {
  if (!Identity.GetIsOpen() || Table() == nullptr) return 0;
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Cursor()).GetTableSize(Cursor());
  return Table()->GetDataFileSize() + Table()->GetIndexFileSize() + Table()->GetBlobFileSize();
}

std::int32_t TCursorLocks::GetPhysicalRecordsUsed() const {
  return Table()->GetPhysicalRecordsUsed();
}

std::int32_t TCursorLocks::GetPhysicalPagesUsed() const {
  return Table()->GetPhysicalPagesUsed();
}

std::int32_t TCursorLocks::GetPhysicalBlocksUsed() const {
  return Table()->GetPhysicalBlocksUsed();
}

}  // namespace vorlex
