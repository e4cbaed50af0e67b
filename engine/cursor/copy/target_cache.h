// The caches of a table being filled by a rewrite (optimise, copy, the table
// rebuild of an alter). The new table is open exclusively, and an exclusive
// table's caches grow rather than write while records are added: left alone,
// a rewrite would hold the whole new table in memory, and every block it
// adds would search an ever longer list for a clean buffer to reuse, so the
// cost of each record would grow with the table. The new table is no one's
// table yet (it is swapped in only once complete, and deleted when the
// rewrite stops), so its changes may be written whenever that suits: once a
// file of it caches more blocks than its budget allows, every change it
// holds is written out and the cache is cut back to its capacity.
#pragma once

#include <array>
#include <cstdint>

namespace vorlex {

class TBufferedFile;
class TDataCursor;

// What the index and BLOB files of the new table may cache before its
// changes are written: at most TargetCacheBudgetBytes of blocks and
// TargetCacheBudgetBlocks blocks (a buffer that finds no clean one to reuse
// searches them all), never less than the file's own cache capacity. Keys
// arriving out of order then find most of their pages cached. The data file
// is filled in block order and keeps its own capacity.
inline constexpr std::int64_t TargetCacheBudgetBytes = 4 * 1024 * 1024;
inline constexpr std::int64_t TargetCacheBudgetBlocks = 1024;

class TTargetCache {
 public:
  // Target: the open cursor on the new table; its files' block sizes stay
  // as they are while this lives.
  explicit TTargetCache(TDataCursor& ATarget);
  TTargetCache(const TTargetCache&) = delete;
  TTargetCache& operator=(const TTargetCache&) = delete;

  // Called after each record added: writes the table's changes out when a
  // file caches more than its budget.
  void RecordAdded();

 private:
  // A file of the new table and the blocks it may cache.
  struct TBudget {
    TBufferedFile* File = nullptr;
    std::int32_t Blocks = 0;
  };

  TDataCursor& Target;
  std::array<TBudget, 3> Budgets{};
};

}  // namespace vorlex
