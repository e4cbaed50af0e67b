/*
 * The constructor gives each open file of the table a block budget, and RecordAdded compares the
 * files' cached block counts with it; one file over its budget has the changes of the whole table
 * flushed and its caches trimmed together.
 */
#include "engine/cursor/copy/target_cache.h"

#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

TTargetCache::TTargetCache(TDataCursor& ATarget) : Target(ATarget) {
  TDataTable* Table = Target.GetTable();
  if (Table == nullptr) return;
  const std::array<TBufferedFile*, 3> Files = {Table->GetDataFile(), Table->GetIndexFile(),
                                               Table->GetBlobFile()};
  for (std::size_t i = 0; i < Files.size(); ++i) {
    TBufferedFile* File = Files[i];
    if (File == nullptr || !File->IsOpen) continue;
    const std::int64_t Block = std::max<std::int64_t>(1, File->GetIOBlockSize());
    // With 0 for the data file, its own capacity wins the max below. For the others, 4096-byte
    // blocks allow 1024 blocks, while 16384-byte blocks allow 256.
    const std::int64_t Blocks =
        File == Table->GetDataFile()
            ? 0
            : std::min(TargetCacheBudgetBlocks, TargetCacheBudgetBytes / Block);
    Budgets[i] = {
        File, static_cast<std::int32_t>(std::max<std::int64_t>(File->CalculateCapacity(), Blocks))};
  }
}

void TTargetCache::RecordAdded() {
  const bool Over = std::any_of(Budgets.begin(), Budgets.end(), [](const TBudget& Budget) {
    return Budget.File != nullptr && Budget.File->CacheCount() > Budget.Blocks;
  });
  if (Over)
    Target.FlushBuffers({.Force = true,
                         .Trim = true,
                         .DataChanged = true,
                         .IndexChanged = true,
                         .BlobChanged = true});
}

}  // namespace vorlex
