// The buffers of a buffered file and their bookkeeping.
#include "engine/foundation/cache/block_cache.h"

#include <algorithm>

namespace vorlex {

TBuffer* TBlockCache::FindVictim() const {
  for (TBuffer* Buffer = Last; Buffer != nullptr; Buffer = Buffer->Prior) {
    if (!Buffer->Modified && Buffer->UseCount == 0) return Buffer;
  }
  return nullptr;
}

bool TBlockCache::Renumber(TBuffer* Victim, std::int32_t Number) {
  if (!ByNumber.Renumber(Victim->Number, Number, Victim)) return false;
  Victim->SetNumber(Number);
  MoveToHead(Victim);
  return true;
}

void TBlockCache::Drop(TBuffer* Buffer) {
  ByNumber.Remove(Buffer->Number, Buffer);
  if (Buffer->Listed) std::erase(Touched, Buffer);
  Unlink(Buffer);
  delete Buffer;
}

void TBlockCache::Clear() {
  TBuffer* Buffer = First;
  while (Buffer != nullptr) {
    TBuffer* Following = Buffer->Next;
    delete Buffer;
    Buffer = Following;
  }
  First = nullptr;
  Last = nullptr;
  ByNumber.Clear();
  Touched.clear();
  LowestTouched = INT32_MAX;
}

void TBlockCache::ChooseLeaving(std::size_t Excess, bool Most, TPoolVector<TBuffer*>& Victims,
                                std::vector<TBuffer*>& Staying) {
  Staying.clear();
  TBuffer* Buffer = Last;
  for (; Buffer != nullptr && Victims.size() < Excess; Buffer = Buffer->Prior) {
    if (Buffer->Leaving) continue;
    if (Buffer->Modified || Buffer->UseCount != 0) {
      if (Most) Staying.push_back(Buffer);
      continue;
    }
    Buffer->Leaving = true;
    Victims.push_back(Buffer);
  }
  if (!Most) return;
  // A second walk may stop short of where the first chose.
  for (; Buffer != nullptr; Buffer = Buffer->Prior)
    if (!Buffer->Leaving) Staying.push_back(Buffer);
}

void TBlockCache::DropLeaving(const TPoolVector<TBuffer*>& Victims) {
  // Off the touched list in one pass, so that Drop finds nothing left to
  // search there: searching it once for each would cost their square.
  std::erase_if(Touched, [](TBuffer* Buffer) {
    if (!Buffer->Listed || !Buffer->Leaving) return false;
    Buffer->Listed = false;
    return true;
  });
  for (TBuffer* Victim : Victims) Drop(Victim);
}

void TBlockCache::DropMost(const TPoolVector<TBuffer*>& Victims,
                           const std::vector<TBuffer*>& Staying) {
  // The hash holds the staying buffers it held, as many as the cache's
  // capacity at most; the recent list keeps its order; the touched list
  // keeps the staying buffers it listed.
  std::vector<TBuffer*> Hashed;
  Hashed.reserve(Staying.size());
  for (TBuffer* Buffer : Staying)
    if (ByNumber.Find(Buffer->Number) == Buffer) Hashed.push_back(Buffer);
  ByNumber.Clear();
  for (TBuffer* Buffer : Hashed) ByNumber.Put(Buffer->Number, Buffer);
  First = nullptr;
  Last = nullptr;
  for (TBuffer* Buffer : Staying) LinkAtHead(Buffer);
  Touched.clear();
  for (TBuffer* Buffer : Staying)
    if (Buffer->Listed) Touched.push_back(Buffer);
  // Unlinked all at once above: each is freed without a visit to its
  // neighbours, its own lines fetched a few buffers ahead.
  ForEachFetchingAhead(Victims, [](TBuffer* Victim) { delete Victim; });
}

bool TBlockCache::HasChanges() const {
  return std::any_of(Touched.begin(), Touched.end(),
                     [](const TBuffer* Buffer) { return Buffer->Modified; });
}

// A modified buffer is always on the touched list (see SweepTouched), so
// the changes are found there: an array whose buffers the processor can
// fetch side by side, where the recent list is a chain of dependent loads
// over every buffer of the cache, clean ones included.
std::vector<std::int32_t> TBlockCache::ModifiedBlocksBelow(std::int32_t Limit) const {
  std::vector<std::int32_t> Found;
  if (LowestTouched >= Limit) return Found;
  ForEachFetchingAhead(Touched, [&](const TBuffer* Buffer) {
    if (Buffer->Modified && Buffer->Number < Limit) Found.push_back(Buffer->Number);
  });
  std::sort(Found.begin(), Found.end());
  return Found;
}

void TBlockCache::CheckConsistency() const {
  std::size_t Linked = 0;
  std::size_t Hashed = 0;
  std::size_t Listed = 0;
  const TBuffer* Previous = nullptr;
  for (const TBuffer* Buffer = First; Buffer != nullptr; Buffer = Buffer->Next) {
    VORLEX_ASSERT(Buffer->Prior == Previous, "the recent list is linked both ways");
    VORLEX_ASSERT(Buffer->File == Owner, "a cached buffer belongs to its file");
    if (ByNumber.Find(Buffer->Number) == Buffer) ++Hashed;
    if (Buffer->Listed) ++Listed;
    VORLEX_ASSERT(!Buffer->Modified || Buffer->Listed, "a changed buffer is on the touched list");
    VORLEX_ASSERT(!Buffer->Modified || Buffer->Number >= LowestTouched,
                  "no changed buffer lies below the lowest touched number");
    ++Linked;
    Previous = Buffer;
  }
  VORLEX_ASSERT(Last == Previous, "the recent list ends at its tail");
  VORLEX_ASSERT(Hashed == Linked && Hashed == ByNumber.Count(),
                "the hash holds exactly the buffers of the recent list");
  for (const TBuffer* Buffer : Touched)
    VORLEX_ASSERT(Buffer->Listed, "a buffer on the touched list is marked listed");
  VORLEX_ASSERT(Touched.size() == Listed, "the touched list holds each listed buffer once");
}

}  // namespace vorlex
