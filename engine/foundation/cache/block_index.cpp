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

void TBlockIndex::Put(std::int32_t Number, TBuffer* Buffer) {
  if ((Used + 1) * 2 > Places.size()) Resize(Places.empty() ? 64 : Places.size() * 2);
  PlaceEntry(Number, Buffer);
}

bool TBlockIndex::Renumber(std::int32_t From, std::int32_t To, TBuffer* Buffer) {
  // One call for both halves: a full cache renumbers a buffer on every
  // miss, and the two searches cost little beside the calls around them.
  const std::size_t Hole = PlaceOf(From, Buffer);
  if (Hole == NoPlace) return false;
  EraseAt(Hole);
  // The place From left makes room: the table stays at most half used.
  PlaceEntry(To, Buffer);
  return true;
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
