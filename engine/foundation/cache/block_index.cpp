#include "engine/foundation/cache/block_index.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vorlex {

std::size_t TBlockIndex::PlaceOf(std::int32_t Number, const TBuffer* Buffer) const {
  if (Places.empty()) return NoPlace;
  for (std::size_t At = Home(Number), Come = 0;; At = (At + 1) & Mask(), ++Come) {
    const TPlace& Place = Places[At];
    if (Place.Number == Number) {
      return Buffer != nullptr && Place.Buffer != Buffer ? NoPlace : At;
    }
    if (Place.Number == 0 || Distance(Place, At) < Come) return NoPlace;
  }
}

void TBlockIndex::EraseAt(std::size_t Hole) {
  // The entries after the hole that stand away from their homes move back
  // one place each; the run ends at an empty place or at an entry at home
  // (no tombstones, and the order of the run is kept).
  for (std::size_t Next = (Hole + 1) & Mask();
       Places[Next].Number != 0 && Distance(Places[Next], Next) != 0; Next = (Next + 1) & Mask()) {
    Places[Hole] = Places[Next];
    Hole = Next;
  }
  Places[Hole] = {};
  --Used;
}

void TBlockIndex::PlaceEntry(std::int32_t Number, TBuffer* Buffer) {
  // Number, when held, stands before the first entry closer to its home
  // than the search has come: that entry's place is Number's when it is not.
  const std::size_t Start = Home(Number);
  for (std::size_t At = Start, Come = 0;; At = (At + 1) & Mask(), ++Come) {
    TPlace& Place = Places[At];
    if (Place.Number == Number) {
      Place.Buffer = Buffer;
      return;
    }
    if (Place.Number == 0) {
      Place = {Number, static_cast<std::uint32_t>(Start), Buffer};
      ++Used;
      return;
    }
    const std::size_t Stands = Distance(Place, At);
    if (Stands < Come) {
      const TPlace Displaced = Place;
      Place = {Number, static_cast<std::uint32_t>(Start), Buffer};
      ++Used;
      Insert(Displaced, (At + 1) & Mask(), Stands + 1);
      return;
    }
  }
}

namespace {

// A run shorter than this is never moved into the hash for being sparse:
// its array costs less than the moves.
constexpr std::size_t LeastFoldedRun = 64;

}  // namespace

void TBlockIndex::PutHashed(std::int32_t Number, TBuffer* Buffer) {
  if ((Used + 1) * 2 > Places.size()) Resize(Places.empty() ? 64 : Places.size() * 2);
  PlaceEntry(Number, Buffer);
  if (Number > HashedAtMost) HashedAtMost = Number;
}

void TBlockIndex::Put(std::int32_t Number, TBuffer* Buffer, TBlockOrigin Origin) {
  if (Number >= RunFirst) {
    const auto At = static_cast<std::size_t>(Number - RunFirst);
    if (At < Run.size()) {
      if (Run[At] == nullptr) ++RunUsed;
      Run[At] = Buffer;
      return;
    }
    if (At == Run.size() && Origin == TBlockOrigin::Appended) {
      Run.push_back(Buffer);
      ++RunUsed;
      return;
    }
    // A block past the run that does not extend it: the file has blocks the
    // run does not account for, and the hash takes them all.
    FoldRun();
  }
  if (Origin == TBlockOrigin::Appended && Run.empty() && Number > HashedAtMost) {
    RunFirst = Number;
    Run.push_back(Buffer);
    RunUsed = 1;
    return;
  }
  PutHashed(Number, Buffer);
}

bool TBlockIndex::Renumber(std::int32_t From, std::int32_t To, TBuffer* Buffer,
                           TBlockOrigin Origin) {
  if (From < RunFirst && To < RunFirst && Origin == TBlockOrigin::Existing) {
    // One call for both halves: a full cache renumbers a buffer on every
    // miss, and the two searches cost little beside the calls around them.
    const std::size_t Hole = PlaceOf(From, Buffer);
    if (Hole == NoPlace) return false;
    EraseAt(Hole);
    // The place From left makes room: the table stays at most half used.
    PlaceEntry(To, Buffer);
    if (To > HashedAtMost) HashedAtMost = To;
    return true;
  }
  // Room first, in the hash for every entry and one more, and in the run
  // for one more: the removal may move the run into the hash, To goes into
  // either, and a failed allocation after the removal would lose the entry.
  std::size_t Size = Places.empty() ? 64 : Places.size();
  while ((Used + RunUsed + 1) * 2 > Size) Size *= 2;
  if (Size != Places.size()) Resize(Size);
  if (Run.size() == Run.capacity()) Run.reserve(std::max<std::size_t>(16, Run.size() * 2));
  if (!Remove(From, Buffer)) return false;
  Put(To, Buffer, Origin);
  return true;
}

void TBlockIndex::FoldRun() {
  // The hash grows first, to hold them all: nothing has moved when the
  // allocation fails, and no placing below allocates.
  std::size_t Size = Places.empty() ? 64 : Places.size();
  while ((Used + RunUsed) * 2 > Size) Size *= 2;
  if (Size != Places.size()) Resize(Size);
  const std::int64_t First = RunFirst;
  // Ended first: the numbers go below any run from here on.
  TPoolVector<TBuffer*> Moving;
  Moving.swap(Run);
  EndRun();
  for (std::size_t At = 0; At < Moving.size(); ++At) {
    if (Moving[At] != nullptr)
      PutHashed(static_cast<std::int32_t>(First + static_cast<std::int64_t>(At)), Moving[At]);
  }
  // The array's storage serves the next run.
  Moving.clear();
  Run.swap(Moving);
}

void TBlockIndex::EndRun() {
  Run.clear();
  RunFirst = NoRun;
  RunUsed = 0;
}

void TBlockIndex::Insert(TPlace Entry, std::size_t At, std::size_t Come) {
  // The entry takes the first place that is empty or held by an entry closer
  // to its home than this one would be; the entry it displaces goes on
  // looking from there.
  for (;; At = (At + 1) & Mask(), ++Come) {
    TPlace& Place = Places[At];
    if (Place.Number == 0) {
      Place = Entry;
      return;
    }
    const std::size_t Stands = Distance(Place, At);
    if (Stands < Come) {
      std::swap(Place, Entry);
      Come = Stands;
    }
  }
}

bool TBlockIndex::Remove(std::int32_t Number, const TBuffer* Buffer) {
  if (Number >= RunFirst) {
    const auto At = static_cast<std::size_t>(Number - RunFirst);
    if (At >= Run.size() || Run[At] == nullptr || (Buffer != nullptr && Run[At] != Buffer))
      return false;
    Run[At] = nullptr;
    --RunUsed;
    // A run evictions have thinned out to a quarter goes into the hash, so
    // that the array never holds much more than the cache.
    if (RunUsed == 0) {
      EndRun();
    } else if (Run.size() >= LeastFoldedRun && RunUsed * 4 < Run.size()) {
      try {
        FoldRun();
      } catch (...) {
        // The run stays as it is: moving it only saves memory, and the
        // entry is gone all the same.
      }
    }
    return true;
  }
  const std::size_t Hole = PlaceOf(Number, Buffer);
  if (Hole == NoPlace) return false;
  EraseAt(Hole);
  return true;
}

void TBlockIndex::Clear() {
  // The table keeps its size: a cache emptied to be filled again (a result
  // table emptied for every run of its query) would otherwise grow it anew
  // through every doubling, each a fresh allocation and a full rehash.
  std::fill(Places.begin(), Places.end(), TPlace{});
  Used = 0;
  HashedAtMost = 0;
  EndRun();
}

void TBlockIndex::Resize(std::size_t Size) {
  std::vector<TPlace> Old = std::exchange(Places, std::vector<TPlace>(Size));
  Shift = 64 - static_cast<unsigned>(std::countr_zero(Size));
  // The numbers are distinct and the larger table has room for them all:
  // each is placed without the search of Put (the table grown by every
  // doubling of a large transaction's appends rehashes each entry once per
  // doubling).
  for (const TPlace& Place : Old) {
    if (Place.Number == 0) continue;
    const std::size_t Start = Home(Place.Number);
    if (Places[Start].Number == 0) {
      Places[Start] = {Place.Number, static_cast<std::uint32_t>(Start), Place.Buffer};
    } else {
      Insert({Place.Number, static_cast<std::uint32_t>(Start), Place.Buffer}, Start, 0);
    }
  }
}

}  // namespace vorlex
