// Options of a cursor's flush (TCursorLocks::FlushBuffers): which of the
// table's files changed, and how the flush treats an exclusive cursor's
// buffers and the caches after it.
#pragma once

namespace vorlex {

// Every default is false.
struct TCursorFlushOptions {
  // An exclusive cursor writes its changed buffers too; without Force it
  // only renews the named files' update stamps and keeps its buffers. A
  // shared cursor always writes.
  bool Force = false;
  // After the flush each open file's cache is shrunk back to its capacity.
  bool Trim = false;
  // The data, index or BLOB file changed: its header (and with it its update
  // stamp) is written, or its stamp renewed, even when none of its buffers
  // was.
  bool DataChanged = false;
  bool IndexChanged = false;
  bool BlobChanged = false;
};

}  // namespace vorlex
