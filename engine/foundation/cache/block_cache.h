// TBlockCache: the buffers a buffered file keeps in memory, and the
// bookkeeping that finds them and chooses among them: the hash from block
// number to buffer, the recent list (the buffer handed out last at its
// head, the one to reuse first at its tail), the touched list of buffers
// that may hold changes with the lowest number among them, the number of
// buffers the cache keeps to, and its hit and miss counts. It owns the
// buffers it holds and frees them; it never reads or writes the file: the
// file makes buffers, fills them and writes them back, and hands them to
// the cache to be found.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/cache/block_index.h"
#include "engine/foundation/cache/buffer.h"
#include "engine/foundation/cache/memory_pool.h"
#include "engine/foundation/os/invariant.h"

namespace vorlex {

class TBufferedFile;

class TBlockCache {
 public:
  // Owner: the file whose buffers the cache holds (its consistency check
  // proves each buffer belongs to it).
  explicit TBlockCache(const TBufferedFile* AOwner) : Owner(AOwner) {}
  ~TBlockCache() { Clear(); }
  TBlockCache(const TBlockCache&) = delete;
  TBlockCache& operator=(const TBlockCache&) = delete;

  // The cached buffer of block Number, or null.
  TBuffer* Find(std::int32_t Number) const { return ByNumber.Find(Number); }
  std::int32_t Count() const { return static_cast<std::int32_t>(ByNumber.Count()); }
  // The number of buffers the cache keeps to before it reuses one.
  std::int32_t Capacity() const { return BuffersCapacity; }
  void SetCapacity(std::int32_t Value) { BuffersCapacity = Value; }
  bool Full() const { return Count() >= BuffersCapacity; }
  // The ends of the recent list: a walk from the head follows Next, one from
  // the tail follows Prior.
  TBuffer* Head() const { return First; }
  TBuffer* Tail() const { return Last; }

  // Hand-outs found the block cached (a block made new at the end counts as
  // one) and missed it.
  std::uint32_t Hits() const { return CacheHits; }
  std::uint32_t Misses() const { return CacheMisses; }
  void CountHit() { ++CacheHits; }
  void CountMiss() { ++CacheMisses; }
  void ResetCounts() {
    CacheHits = 0;
    CacheMisses = 0;
  }

  // --- The bookkeeping of a hand-out ----------------------------------------
  // Found, a cached buffer, is about to be handed out: it may hold changes
  // from now on. Checks that it may be.
  [[gnu::always_inline]] void Touch(TBuffer* Found) {
    VORLEX_ASSERT(Found->File == Owner, "a cached buffer belongs to its file");
    VORLEX_ASSERT(!Found->Leaving, "a buffer leaving the cache is not handed out");
    NoteTouched(Found);
  }
  // Buffer is handed out: it may hold changes from now on.
  void NoteTouched(TBuffer* Buffer) {
    // Before the test below: a listed buffer may have taken another number
    // since it was listed (a clean one reused for another block).
    LowestTouched = std::min(LowestTouched, Buffer->Number);
    if (Buffer->Listed) return;
    Buffer->Listed = true;
    Touched.push_back(Buffer);
  }
  void MoveToHead(TBuffer* Buffer) {
    if (First == Buffer) return;
    Unlink(Buffer);
    LinkAtHead(Buffer);
  }

  // --- Placing and dropping buffers -----------------------------------------
  // Puts Buffer, holding its block, into the hash and at the head of the
  // recent list.
  void Place(TBuffer* Buffer, TBlockOrigin Origin = TBlockOrigin::Existing) {
    ByNumber.Put(Buffer->Number, Buffer, Origin);
    LinkAtHead(Buffer);
  }
  // The least recently used buffer neither changed nor held, or null.
  TBuffer* FindVictim() const;
  // Victim, a cached buffer, takes block Number in place: its hash entry
  // moves to the new number (the hash keeps its size, so nothing is
  // allocated) and it goes to the head of the recent list. False, changing
  // nothing, when Victim is not the cached buffer of its block.
  bool Renumber(TBuffer* Victim, std::int32_t Number);
  // Takes Buffer out of the hash, the touched list and the recent list, and
  // frees it. Every path that frees a single buffer goes through here, so
  // neither the hash nor the touched list ever refers to a freed one.
  void Drop(TBuffer* Buffer);
  // Frees every buffer and forgets them all.
  void Clear();

  // --- Shrinking ------------------------------------------------------------
  // Marks Leaving the least recently used buffers neither changed nor held
  // and adds them to Victims, until Victims holds Excess; buffers already
  // marked are passed over. When Most, Staying is made the list of every
  // other buffer, least recently used first.
  void ChooseLeaving(std::size_t Excess, bool Most, TPoolVector<TBuffer*>& Victims,
                     std::vector<TBuffer*>& Staying);
  // Frees Victims, marked Leaving, a few of the cache's buffers.
  void DropLeaving(const TPoolVector<TBuffer*>& Victims);
  // Frees Victims, marked Leaving, when they are most of the cache: the
  // recent list, the hash and the touched list are made again of Staying,
  // every other cached buffer, least recently used first.
  void DropMost(const TPoolVector<TBuffer*>& Victims, const std::vector<TBuffer*>& Staying);

  // --- The touched list -----------------------------------------------------
  // A buffer on the touched list is marked changed.
  bool HasChanges() const;
  std::size_t TouchedCount() const { return Touched.size(); }
  // The numbers of the blocks below Limit whose cached buffers are marked
  // modified, in block order.
  std::vector<std::int32_t> ModifiedBlocksBelow(std::int32_t Limit) const;
  // One pass over the touched list, as a flush makes it: buffers neither
  // changed nor held leave it (they can change again only once handed out
  // anew); Visit(Buffer) is called for each that stays, and the lowest
  // touched number becomes the lowest number among them.
  template <class TVisit>
  void SweepTouched(TVisit&& Visit);

  // The full check of the cache's bookkeeping, which visits every cached
  // buffer (VORLEX_ASSERT, so nothing in optimised builds): the recent list
  // is linked both ways and holds exactly the hash's buffers, each found
  // under its own number; the touched list holds each buffer marked listed
  // once and no other; every changed buffer is listed, none below the lowest
  // touched number. For tests and for hunting a fault; the hot paths check
  // only what they touch.
  void CheckConsistency() const;

  // Visits every buffer of List in order, asking the processor first for the
  // one a few places ahead (its first two lines: the state a pass reads lies
  // past the first): the buffers a large transaction lists are spread over
  // many megabytes, and visited one after another each would wait for memory
  // in turn. Visit may overwrite the entries it has passed.
  template <class TList, class TVisit>
  static void ForEachFetchingAhead(const TList& List, TVisit&& Visit);

 private:
  const TBufferedFile* Owner;
  // Every cached buffer by block number. The hash is the only index of the
  // cache: a sorted array beside it would move half its entries on every
  // miss of a large cache.
  TBlockIndex ByNumber;
  // The recent list: most recently handed out first.
  TBuffer* First = nullptr;
  TBuffer* Last = nullptr;
  std::int32_t BuffersCapacity = 0;
  std::uint32_t CacheHits = 0;
  std::uint32_t CacheMisses = 0;
  // The buffers that may hold changes; from the memory pool: a transaction
  // lists every block it appends, and the list goes with the file.
  TPoolVector<TBuffer*> Touched;
  // No changed buffer has a lower number: every hand-out lowers it to the
  // buffer's number, and a flush sets it to the lowest number of the
  // buffers it leaves on the touched list (changed or held). A buffer
  // changes only while held, or at its owner's hands after a failed flush
  // (buffers changed when it began), and a held buffer keeps its number.
  // A transaction that only appended has changed no block the file held
  // before it, and its commit learns so without visiting its buffers.
  std::int32_t LowestTouched = INT32_MAX;

  void LinkAtHead(TBuffer* Buffer) {
    Buffer->Prior = nullptr;
    Buffer->Next = First;
    if (First != nullptr) First->Prior = Buffer;
    First = Buffer;
    if (Last == nullptr) Last = Buffer;
  }
  void Unlink(TBuffer* Buffer) {
    if (Buffer->Prior != nullptr) {
      Buffer->Prior->Next = Buffer->Next;
    } else {
      First = Buffer->Next;
    }
    if (Buffer->Next != nullptr) {
      Buffer->Next->Prior = Buffer->Prior;
    } else {
      Last = Buffer->Prior;
    }
    Buffer->Next = nullptr;
    Buffer->Prior = nullptr;
  }
};

template <class TList, class TVisit>
void TBlockCache::ForEachFetchingAhead(const TList& List, TVisit&& Visit) {
  constexpr std::size_t Ahead = 8;
  const std::size_t Size = List.size();
  for (std::size_t At = 0; At < Size; ++At) {
    if (At + Ahead < Size) {
      const auto* Line = reinterpret_cast<const char*>(List[At + Ahead]);
      __builtin_prefetch(Line);
      __builtin_prefetch(Line + 64);
    }
    Visit(List[At]);
  }
}

template <class TVisit>
void TBlockCache::SweepTouched(TVisit&& Visit) {
  std::size_t Kept = 0;
  std::int32_t Lowest = INT32_MAX;
  ForEachFetchingAhead(Touched, [&](TBuffer* Buffer) {
    VORLEX_ASSERT(Buffer->Listed, "a buffer on the touched list is marked listed");
    if (!Buffer->Modified && Buffer->UseCount == 0) {
      Buffer->Listed = false;
      return;
    }
    Touched[Kept++] = Buffer;
    Lowest = std::min(Lowest, Buffer->Number);
    Visit(Buffer);
  });
  Touched.resize(Kept);
  LowestTouched = Lowest;
}

}  // namespace vorlex
