// TTreeWalk: where a walk along an index's leaf level stands (the leaf held
// in the cache, the slot on it and the logical position of that slot), and
// TStepResult: what one step of the walk came to (TSlotFind: what the
// search of one page came to). The steps of TIndexTree
// advance a walk in place and name their outcome, so that a caller reads
// one value instead of a page, a slot, a position and two flags.
#pragma once

#include <cstdint>

#include "engine/foundation/os/invariant.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

// What the search of one page came to: the slot reached, whether the key
// there is the one sought (each search says when it counts a key as found)
// and the keys left of that slot, by which a logical position grows (0 from
// the searches that keep no position).
struct TSlotFind {
  std::int32_t Slot = 0;
  std::int32_t KeysBefore = 0;
  bool Found = false;
};

struct TTreeWalk {
  TPage* Page = nullptr;  // held in the cache while the walk owns it
  std::int32_t Slot = 0;
  std::int32_t Position = 0;

  // Stands on the slot a search of the walk's page reached.
  void Take(const TSlotFind& Find) {
    Slot = Find.Slot;
    Position += Find.KeysBefore;
  }
};

enum class TStepResult : std::uint8_t {
  Stayed,   // one key on, on the same page
  Moved,    // one key on, on another page (the old one given back)
  End,      // no key there: the walk is as it was
  Restart,  // another process changed the tree: the page is gone, start over
};

// Whether the step reached a key.
inline constexpr bool Stepped(TStepResult Result) {
  return Result == TStepResult::Stayed || Result == TStepResult::Moved;
}

// What every step stands on: a leaf of the index held in the cache, and a
// slot on it or just before its first or after its last key. Pages reach a
// step only through the checks of a descent or of a link, so a page that
// breaks this is the engine's fault, not the file's. Taken by reference:
// where the checks are compiled out, nothing is read for them.
inline void CheckWalkState([[maybe_unused]] const TTreeWalk& Walk) {
  VORLEX_ASSERT(Walk.Page != nullptr, "a B-tree step starts from a held page");
  VORLEX_ASSERT(Walk.Page->UseCount > 0, "a B-tree step's page is held in the cache");
  VORLEX_ASSERT(IsLeafPage(Walk.Page->GetPageType()), "a B-tree step moves along the leaf level");
  VORLEX_ASSERT(Walk.Slot >= 0 && Walk.Slot <= Walk.Page->GetNumberOfKeys() + 1,
                "a B-tree step's slot lies on its page");
}

}  // namespace vorlex
