// TTableUpgrade: the conversion of a table written by an older file-format
// version (0 to 5) to the current one, for a closed cursor. The data file,
// the index file (when there is one) and the BLOB file (when the table has
// BLOB fields) are each converted into a temporary file while the old files
// are only read; only when all three are written do they take the old
// files' places, the old ones kept under the upgrade extensions (".dup",
// ".iup", ".bup"). A forced repair then rebuilds every index, re-signs the
// BLOB chains and sets the counters. Every stage reports stepped progress
// and log lines through the cursor. It keeps no state between calls.
#pragma once

#include <string>

namespace vorlex {

class TDataCursor;

// What a caller asks of an upgrade; each flag defaults to false.
struct TUpgradeOptions {
  // Asked of a server only: whether it reports progress and log lines back.
  bool WantsProgress = false;
  bool WantsLog = false;
};

class TTableUpgrade {
 public:
  explicit TTableUpgrade(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableUpgrade(const TTableUpgrade&) = delete;
  TTableUpgrade& operator=(const TTableUpgrade&) = delete;

  // Upgrades the cursor's table, which must be closed, exclusive and
  // writable; an open transaction is committed first. A table already at
  // the current version (or a newer one) is only logged as such and left
  // alone. 12036 for a file that is not a table, 10498 for an encrypted
  // table whose password the session neither holds nor is given. Any
  // failure before the files are swapped leaves the old table exactly as it
  // was, and it can be upgraded again; once swapped, the old files stay
  // under the upgrade extensions. The cursor's stepped-progress and log
  // callbacks are cleared when an upgrade completes.
  void UpgradeTable(const TUpgradeOptions& Options);

 private:
  TDataCursor& Cursor;
};

}  // namespace vorlex
