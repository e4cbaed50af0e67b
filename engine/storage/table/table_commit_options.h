// Options of a table's part in a commit (TDataTable::CommitTransaction).
#pragma once

namespace vorlex {

struct TTableCommitOptions {
  // Every file the commit writes is flushed to disk by the operating system
  // too, even when the session does not force that for every flush.
  bool ForceFlush = false;
  // The transaction ends with the commit; false keeps the table in it. The
  // table's own part is the same either way: its caches are written.
  bool End = true;
};

}  // namespace vorlex
