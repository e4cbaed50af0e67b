// The flag bytes callers set on a closed cursor before it opens (and the two
// an open copies from its table): they choose how the table is opened and
// how writes, locks and change detection behave for this cursor.
#pragma once

namespace vorlex {

// A plain record of the cursor's options; false by default.
struct TCursorFlags {
  bool Exclusive = false;           // exclusive use: no locks, no change detection
  bool ReadOnly = false;            // every write is refused; forced on by a read-only table
  bool FilesReadOnly = false;       // copied from the table at open; implies ReadOnly
  bool IsResultSet = false;         // a result cursor: not counted as a client use
  bool IsSourceTable = false;       // opens in physical record order
  bool IsTemporary = false;         // temporary extensions; changes may be discarded at close
  bool UncountedUse = false;        // the table is opened without counting a use
  bool IsCacheTable = false;        // cached updates: deleted records are only marked
  bool RepairOpen = false;          // headers unchecked, left unpositioned after open
  bool FieldNumberMapping = false;  // field lookups by number instead of position
  bool KeepRecordIDs = false;       // written records keep the buffer's record ID
  bool NoTriggers = false;          // writes fire no trigger and no error event
  bool ChangeDetectionOff = false;  // CheckForCursorChanges does nothing while set
};

}  // namespace vorlex
