// Holds of a table's read lock: a user of a cursor who keeps the table read
// lock across several operations (to read two tables as of one moment, or
// to copy a table no writer changes meanwhile) holds it. Every read ends
// with the table's ReadUnlockTable whether or not it took the lock itself;
// while the lock is held that unlock leaves it taken, and only the release
// of the last hold lets it go. Holds nest and belong to the table object,
// so to every cursor of its database. Kept beside the table objects of the
// process; shutting a table drops its holds.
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
// Forgets every hold of the table (it is shut, its locks released).
void DropReadLockHolds(const TDataTable& Table);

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
