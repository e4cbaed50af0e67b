// Putting the converted files of an upgraded table in place of the old
// ones, so that at every moment either the whole old table or the whole
// new one stands under the table's name: every old file is first renamed
// to its upgrade extension (an older file there is deleted first), then
// every new file is renamed in. A failing rename puts back what was moved,
// new files back to their temporary names and old files back to theirs,
// and raises its error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

// One table file: its name, the name it is kept under, and the converted
// file that takes its place.
struct TUpgradeSwapFile {
  std::string Current;
  std::string Aside;
  std::string Replacement;
};

// The steps of the swap a test hook may fail at.
enum class TUpgradeSwapStep : std::uint8_t {
  MovingAside,  // before an old file is renamed to its upgrade extension
  MovingIn,     // before a converted file is renamed into place
};
// Called before each rename of a swap (nullptr: none); it may raise to
// stand for a failing rename. For tests only.
using TUpgradeSwapHook = void (*)(TUpgradeSwapStep Step);
void SetUpgradeSwapHook(TUpgradeSwapHook Hook);

void SwapUpgradedFiles(const std::vector<TUpgradeSwapFile>& Files, bool InMemory);

}  // namespace vorlex
