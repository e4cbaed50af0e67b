// The transaction a data change runs under. Outside a transaction the
// statement starts its own, restricted to the target table, and commits it
// (kept open) every commit interval rows: COMMIT INTERVAL when given, else
// the default interval. At the end it commits and ends it, unless the
// statement was aborted (then it rolls back to the last interval commit);
// on a failure it rolls back and the failure passes on. Inside the user's
// transaction nothing is started or ended; COMMIT INTERVAL then commits the
// user's transaction at each interval (kept open).
//
// Rows affected follow the commits of an own transaction (the count at the
// last commit point, the total at the end) and every row inside an outer one.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataQuery;
class TQueryExecution;
class TDataCursor;
class TDataDirectory;

// The default commit interval for a table whose records take RecordSize
// bytes: (2 × MaxTableDataBufferSize) / RecordSize, at most
// MaxTableDataBufferCount, at least 1.
std::int32_t DefaultCommitInterval(std::int32_t MaxBufferSize, std::int32_t MaxBufferCount,
                                   std::uint16_t RecordSize);

// Told of every commit a data change makes (End: the transaction ended with
// it); for tests that count commits. Process-wide, null by default.
using pDataChangeCommitObserver = void (*)(bool End);
void SetDataChangeCommitObserver(pDataChangeCommitObserver Observer);

class TChangeTransaction {
 public:
  // Starts the own transaction over Target's table when its database has
  // none. Rows affected start at 0.
  TChangeTransaction(TDataQuery& Query, TDataCursor& Target);
  // An own transaction still open (a failure passed through) is rolled
  // back; a failure of that rollback is swallowed so the first one passes.
  ~TChangeTransaction();
  TChangeTransaction(const TChangeTransaction&) = delete;
  TChangeTransaction& operator=(const TChangeTransaction&) = delete;

  // One more row changed: counts it and commits at the interval.
  void RowChanged();
  // The statement ran to its end (Aborted false) or was stopped by the
  // progress callback: commits and ends, or rolls back an own transaction.
  void Finish(bool Aborted);

 private:
  void Commit(bool End);

  TDataQuery& FQuery;
  TQueryExecution& FExecution;  // the query's, where rows affected are kept
  TDataCursor& FTarget;
  TDataDirectory& FDatabase;
  bool FOwn = false;
  bool FOpen = false;  // the own transaction is running
  bool FIntervalGiven = false;
  std::int32_t FInterval = 0;
  std::int32_t FRows = 0;
};

}  // namespace vorlex
