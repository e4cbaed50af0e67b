// What one run of a SELECT executor keeps: the query, what its preparation
// decided and its execution state (fetched once, for the run's row loop),
// its result cursor, the two record buffers of the result's record size (the current row and
// the group or scratch row), the abort flag the progress callback may set,
// the running count of stored rows and the last progress reported. Made on
// the stack for one execution; its buffers go with it on every exit.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TPreparedQuery;
class TQueryExecution;

class TSelectRun {
 public:
  // REQUIRES: the query's result cursor is open.
  explicit TSelectRun(TDataQuery& AQuery);
  TSelectRun(const TSelectRun&) = delete;
  TSelectRun& operator=(const TSelectRun&) = delete;

  TDataQuery& Query() const { return FQuery; }
  const TPreparedQuery& Prepared() const { return FPrepared; }
  TQueryExecution& Execution() const { return FExecution; }
  TDataCursor& Result() const { return FResult; }
  std::uint8_t* Row() { return FRow.data(); }
  std::uint8_t* Group() { return FGroup.data(); }

  bool GetAborted() const { return FAborted; }
  // Whether the statement has an abort-progress callback to ask.
  bool HasProgressCallback() const;
  // Asks the statement's abort-progress callback; true when it asked to stop.
  bool ReportProgress(std::uint16_t Percent);
  // Progress 100 unless it was the last value reported or the run stopped.
  void ReportDone();
  std::int32_t GetLastPercent() const { return FLastPercent; }

  std::int32_t GetRows() const { return FRows; }
  void CountRow() { ++FRows; }

 private:
  TDataQuery& FQuery;
  const TPreparedQuery& FPrepared;
  TQueryExecution& FExecution;
  TDataCursor& FResult;
  std::vector<std::uint8_t> FRow;
  std::vector<std::uint8_t> FGroup;
  bool FAborted = false;
  std::int32_t FRows = 0;
  std::int32_t FLastPercent = 0;
};

}  // namespace vorlex
