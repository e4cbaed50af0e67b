// TRecordLockRuns: the record locks a transaction takes ahead for the
// records it appends. Every record appended in a transaction stays locked
// in the data file until the transaction ends, and one byte lock per record
// costs a system call to take and another to release. A run is one lock
// over the bytes of a block of fresh record numbers (the next slot to be
// appended and those after it, which name no record of the file yet), so
// the appends that follow find their locks taken already. Runs grow with
// the records appended, and all of them are released together when the
// transaction ends. No other holder can lock a record of a run meanwhile,
// which is what the record's own lock would have ensured.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TDataFile;

class TRecordLockRuns {
 public:
  // Whether a run held covers record Number.
  bool Covers(std::int32_t Number) const;
  // The last record of the run that covers record Number; 0 when none does.
  std::int32_t LastCovered(std::int32_t Number) const;
  // Locks a new run from the fresh record Number on (the caller knows it is
  // the next slot to be appended and not covered yet): false when the data
  // file refuses it, and the caller then locks the one record as usual.
  bool Reserve(TDataFile& File, std::int32_t Number);
  // Unlocks every run when Local (a closed or remote file holds none any
  // more) and forgets them. A refusal means the bytes are not held any
  // more: nothing to release.
  void ReleaseAll(TDataFile& File, bool Local);
  bool Empty() const { return FRuns.empty(); }

 private:
  struct TRun {
    std::int32_t First = 0;
    std::int32_t Count = 0;
  };
  // The first run starting after Number, in FRuns sorted by First.
  std::vector<TRun>::const_iterator RunAfter(std::int32_t Number) const;

  std::vector<TRun> FRuns;
  // Records covered by the runs together; a new run is as long, within
  // the bounds below.
  std::int64_t FCovered = 0;
};

}  // namespace vorlex
