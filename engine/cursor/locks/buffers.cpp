// Flushing and dropping the table's caches, and the sizes of its files.
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// A remote cursor's flush is one request and returns before the stamps are touched; only the local
// paths reach the Synch at the end.
void TCursorLocks::FlushBuffers(TCursorFlushOptions Options) {
  if (Identity.GetIsRemote())
    return RemoteCursorRequests(Identity).FlushBuffers(RemoteCursor(), Options);
  // Options.Trim has an effect only in this branch. For an exclusive cursor, DataChanged alone
  // without Force raises just the data stamp and writes no buffers.
  if (!Identity.Flags().Exclusive || Options.Force)
    Table()->FlushBuffers({.Adjust = Options.Trim,
                           .ForceDataHeader = Options.DataChanged,
                           .ForceIndexHeader = Options.IndexChanged,
                           .ForceBlobHeader = Options.BlobChanged});
  else
    Table()->UpdateHeaderStamps(Options.DataChanged, Options.IndexChanged, Options.BlobChanged);
  // The cursor's own write is not another session's change.
  Stamps.Synch(*Table());
}

void TCursorLocks::FlushOSBuffers() {
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Identity).FlushOSBuffers(RemoteCursor());
  Table()->FlushOSBuffers();
}

// Works on this side's table object for a remote cursor too: no request is sent, and the seen
// stamps stay as they were.
void TCursorLocks::FreeBuffers(const TFreeBuffersOptions& Options) {
  Table()->FreeBuffers(Options);
}

std::int64_t TCursorLocks::GetTableSize() const {
  // Tested before the remote branch, so a closed remote cursor answers 0 without a request.
  if (!Identity.GetIsOpen() || Table() == nullptr) return 0;
  if (Identity.GetIsRemote()) return RemoteCursorRequests(Identity).GetTableSize(RemoteCursor());
  return Table()->GetDataFileSize() + Table()->GetIndexFileSize() + Table()->GetBlobFileSize();
}

// Unlike GetTableSize, this and the two counts below test neither for a closed cursor nor for a
// remote one: the caller must have a table, and its local object answers.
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
