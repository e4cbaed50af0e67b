// Progress of a data change through the statement's abort-progress
// callback: the running number i of the records read against their total
// gives percent = trunc(i / total × 100), reported whenever it reaches the
// last reported value plus the session's progress step. The callback may
// ask the statement to stop; it then stops before the next record.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataQuery;

class TChangeProgress {
 public:
  TChangeProgress(TDataQuery& Query, std::int32_t Total);
  // One more record read.
  void Step();
  bool Aborted() const { return FAborted; }
  // Unless aborted, reports 100 when that was not the last value reported.
  void Finish();

 private:
  void Report(std::uint16_t Percent);

  TDataQuery& FQuery;
  std::int32_t FTotal;
  std::int32_t FStep;
  std::int32_t FNumber = 0;
  std::int32_t FLastPercent = 0;
  bool FAborted = false;
};

}  // namespace vorlex
