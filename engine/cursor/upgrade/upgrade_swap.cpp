/*
 * Swaps files by renaming in two passes and counts each finished rename, so that after a failure
 * the counters tell the rollback which renames to undo, last one first, before the error goes on.
 */
#include "engine/cursor/upgrade/upgrade_swap.h"

#include <atomic>

#include "engine/foundation/enginefiles/engine_file.h"

namespace vorlex {

namespace {

std::atomic<TUpgradeSwapHook> SwapHook{nullptr};

void Step(TUpgradeSwapStep Which) {
  // Loaded once, so the pointer tested is the one called even if the hook is changed in between.
  if (const TUpgradeSwapHook Hook = SwapHook.load()) Hook(Which);
}

void Rename(const std::string& From, const std::string& To, bool InMemory) {
  TEngineFile File;
  File.FileName = From;
  File.InMemory = InMemory;
  File.RenameFile(To);
}

// Rolling back never hides the failure that made it necessary.
void TryRename(const std::string& From, const std::string& To, bool InMemory) {
  try {
    Rename(From, To, InMemory);
  } catch (...) {
  }
}

}  // namespace

void SetUpgradeSwapHook(TUpgradeSwapHook Hook) {
  SwapHook.store(Hook);
}

void SwapUpgradedFiles(const std::vector<TUpgradeSwapFile>& Files, bool InMemory) {
  std::size_t MovedAside = 0;
  std::size_t MovedIn = 0;
  try {
    for (const TUpgradeSwapFile& File : Files) {
      TEngineFile Older;
      Older.FileName = File.Aside;
      Older.InMemory = InMemory;
      if (Older.Exists()) Older.DeleteFile();
    }
    for (const TUpgradeSwapFile& File : Files) {
      Step(TUpgradeSwapStep::MovingAside);
      Rename(File.Current, File.Aside, InMemory);
      // Counted only after the rename returned, so a failing one is not undone.
      ++MovedAside;
    }
    for (const TUpgradeSwapFile& File : Files) {
      Step(TUpgradeSwapStep::MovingIn);
      Rename(File.Replacement, File.Current, InMemory);
      ++MovedIn;
    }
  } catch (...) {
    // New files leave first, freeing the names the old ones need. If the second of three move-ins
    // fails, MovedIn is 1 and MovedAside 3: one file goes back out, then three return.
    while (MovedIn > 0) {
      const TUpgradeSwapFile& File = Files[--MovedIn];
      TryRename(File.Current, File.Replacement, InMemory);
    }
    while (MovedAside > 0) {
      const TUpgradeSwapFile& File = Files[--MovedAside];
      TryRename(File.Aside, File.Current, InMemory);
    }
    throw;
  }
}

}  // namespace vorlex
