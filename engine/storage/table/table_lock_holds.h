// Holds of a table's read and write locks. A user of a cursor who keeps a
// table lock across several operations holds it: the read lock to read two
// tables as of one moment or to copy a table no writer changes meanwhile,
// the write lock to make several changes no other writer comes between.
// Every read ends with the table's ReadUnlockTable and every change with its
// WriteUnlockTable, whether or not the operation took the lock itself; while
// the lock is held those unlocks leave it taken, and only the release of the
// last hold lets it go. Holds nest, are counted apart for the two locks, and
// belong to the table object, so to every cursor of its database. Kept
// beside the table objects of the process; shutting a table drops its holds.
#pragma once

namespace vorlex {

class TDataTable;

// Takes the table read lock (TDataTable::ReadLockTable, whose answer it
// passes on) and counts one hold.
bool HoldReadLock(TDataTable& Table);
// Drops one hold (none held: nothing to drop) and, when none is left,
// releases the lock as TDataTable::ReadUnlockTable does.
void ReleaseReadLock(TDataTable& Table);
// Whether any hold of the table's read lock is counted.
bool ReadLockIsHeld(const TDataTable& Table);

// The same for the write lock (TDataTable::WriteLockTable and
// TDataTable::WriteUnlockTable).
bool HoldWriteLock(TDataTable& Table);
void ReleaseWriteLock(TDataTable& Table);
bool WriteLockIsHeld(const TDataTable& Table);

// Forgets every hold of the table, read and write (it is shut, its locks
// released).
void DropLockHolds(const TDataTable& Table);

// Ends a read when it leaves scope, also on failure: the table's
// ReadUnlockTable, which leaves a held lock taken.
class TReadEnd {
 public:
  explicit TReadEnd(TDataTable& ATable) : Table(ATable) {}
  ~TReadEnd();
  TReadEnd(const TReadEnd&) = delete;
  TReadEnd& operator=(const TReadEnd&) = delete;

 private:
  TDataTable& Table;
};

}  // namespace vorlex
