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
//
// One execution of a SELECT holds them from its set-up on (the refresh, the
// WHERE filters, the joins) through its reading loop: every step of the
// set-up would otherwise take and give back the locks itself, and read the
// table's stamp from its file, several times per execution. The execution's
// hold is announced (TExecutionReadHold) so that the reading loop steps it
// rather than nesting a hold of its own that could not let the tables go,
// and so that a filter whose set needs a record scan is computed without it
// (the scan gives the lock back now and then for writers; a hold would keep
// it through the whole table).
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
  bool GetHeld() const { return FHeld; }

  // The hold announced for Query's execution on this thread, or null.
  static TSourceReadLocks* ExecutionHold(const TDataQuery& Query);

 private:
  friend class TExecutionReadHold;

  const TDataQuery* FQuery;
  TSourceReadLocks* FOuter = nullptr;  // the hold announced before this one
  std::vector<TDataCursor*> FCursors;
  std::int32_t FInterval = 1;
  std::int32_t FSinceTaken = 0;
  std::uint32_t FLastTurn = 0;
  bool FHeld = false;
};

// The read locks of one execution of Query, announced as its hold for as
// long as the object lives (executions nest: a sub-query runs inside its
// outer query's reading).
class TExecutionReadHold {
 public:
  explicit TExecutionReadHold(TDataQuery& Query);
  ~TExecutionReadHold();
  TExecutionReadHold(const TExecutionReadHold&) = delete;
  TExecutionReadHold& operator=(const TExecutionReadHold&) = delete;

  TSourceReadLocks& Locks() { return FLocks; }

 private:
  TSourceReadLocks FLocks;
};

// Runs Body with the execution's hold of Query given back, and takes it
// again afterwards (plain Body when none is announced or it is not held):
// for work that must leave the tables free, such as a record scan that lets
// writers in between. When Body fails the hold stays given back.
template <typename TBody>
void RunWithoutExecutionHold(const TDataQuery& Query, TBody&& Body) {
  TSourceReadLocks* Locks = TSourceReadLocks::ExecutionHold(Query);
  const bool Held = Locks != nullptr && Locks->GetHeld();
  if (Held) Locks->Give();
  Body();
  if (Held) Locks->Take();
}

}  // namespace vorlex
