#include "engine/storage/datafile/record_lock_runs.h"

#include <algorithm>

#include "engine/storage/datafile/data_file.h"

namespace vorlex {

namespace {

// The length of the first run and the longest: short enough that a
// transaction appending a few records locks few numbers beyond them, long
// enough that a large one takes a handful of runs.
constexpr std::int64_t ShortestRun = 64;
constexpr std::int64_t LongestRun = 65536;

}  // namespace

std::vector<TRecordLockRuns::TRun>::const_iterator TRecordLockRuns::RunAfter(
    std::int32_t Number) const {
  return std::upper_bound(FRuns.begin(), FRuns.end(), Number,
                          [](std::int32_t N, const TRun& Run) { return N < Run.First; });
}

bool TRecordLockRuns::Covers(std::int32_t Number) const {
  return LastCovered(Number) != 0;
}

std::int32_t TRecordLockRuns::LastCovered(std::int32_t Number) const {
  const auto After = RunAfter(Number);
  if (After == FRuns.begin()) return 0;
  const TRun& Run = *std::prev(After);
  return Number - Run.First < Run.Count ? Run.First + (Run.Count - 1) : 0;
}

bool TRecordLockRuns::Reserve(TDataFile& File, std::int32_t Number) {
  if (Number < 1 || Covers(Number)) return false;
  std::int64_t Count = std::clamp(FCovered, ShortestRun, LongestRun);
  // Within the record numbers a lock can name, and short of a run above.
  Count = std::min<std::int64_t>(Count, std::int64_t{TDataFile::LastLockableRecord()} - Number + 1);
  const auto After = RunAfter(Number);
  if (After != FRuns.end()) Count = std::min<std::int64_t>(Count, After->First - Number);
  if (Count < 1) return false;
  const auto Length = static_cast<std::int32_t>(Count);
  if (!File.LockRecordRun(Number, Length)) return false;
  FRuns.insert(After, TRun{Number, Length});
  FCovered += Count;
  return true;
}

void TRecordLockRuns::ReleaseAll(TDataFile& File, bool Local) {
  for (const TRun& Run : FRuns) {
    if (Local) File.UnlockRecordRun(Run.First, Run.Count);
  }
  FRuns.clear();
  FCovered = 0;
}

}  // namespace vorlex
