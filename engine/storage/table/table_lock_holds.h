// The end of a read that respects the table's lock holds: a read ends with
// the table's ReadUnlockTable whether or not it took the lock itself, and a
// lock its caller holds (TDataTable::HoldReadLock) stays taken.
#pragma once

namespace vorlex {

class TDataTable;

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
