// TSourceReadLocks: the read locks of a query's source tables, held while
// the reading loop reads the joined rows. With the lock held, a record read
// neither takes the table's lock nor reads the table's stamp from its file
// to look for another process's changes, which it otherwise does for every
// row; and the tables are read as of one moment between two releases. The
// locks are given back every max(1, n / TableMaxReadLockCount) driver rows
// (n the driver table's record count, whatever its filters let through) so
// that other processes can write meanwhile,
// and once the loop has run for a while a release also waits one writer
// retry, so that a long read cannot starve writers. Tables this session
// writes while reading (the result table) are not held.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TDataCursor;
class TDataQuery;

class TSourceReadLocks {
 public:
  // Takes the locks; a failure to take one gives back those taken.
  explicit TSourceReadLocks(TDataQuery& Query);
  // Gives the locks back (a failure is left to the next read to report).
  ~TSourceReadLocks();
  TSourceReadLocks(const TSourceReadLocks&) = delete;
  TSourceReadLocks& operator=(const TSourceReadLocks&) = delete;

  // One driver row read: every interval the locks are given back and taken
  // again.
  void Step();

  // Gives the locks back for a while (a caller's callback must run with no
  // source table locked) and takes them again; each does nothing when the
  // locks already are as asked.
  void Give() noexcept;
  void Take();

 private:
  std::vector<TDataCursor*> FCursors;
  std::int32_t FInterval = 1;
  std::int32_t FSinceTaken = 0;
  std::uint32_t FLastTurn = 0;
  bool FHeld = false;
};

}  // namespace vorlex
