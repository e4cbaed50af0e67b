#include "engine/foundation/cache/block_index.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vorlex {

void TBlockIndex::Put(std::int32_t Number, TBuffer* Buffer) {
  if ((Used + 1) * 2 > Places.size()) Resize(Places.empty() ? 64 : Places.size() * 2);
  const std::size_t Start = Home(Number);
  for (std::size_t At = Start;; At = (At + 1) & Mask()) {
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
  }
}

void TBlockIndex::Remove(std::int32_t Number) {
  if (Places.empty()) return;
  std::size_t Hole = Home(Number);
  for (;; Hole = (Hole + 1) & Mask()) {
    if (Places[Hole].Number == Number) break;
    if (Places[Hole].Number == 0) return;
  }
  // Moves back every later entry of the probe run that may fill the hole,
  // so that no search stops early at an empty place (no tombstones).
  for (std::size_t Next = (Hole + 1) & Mask(); Places[Next].Number != 0;
       Next = (Next + 1) & Mask()) {
    const std::size_t Want = Places[Next].Home;
    // The entry stays when its home lies cyclically in (Hole, Next].
    const bool Stays = Hole <= Next ? (Hole < Want && Want <= Next) : (Hole < Want || Want <= Next);
    if (Stays) continue;
    Places[Hole] = Places[Next];
    Hole = Next;
  }
  Places[Hole] = {};
  --Used;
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
  // each takes the first empty place of its probe run, without the checks
  // of Put (the table grown by every doubling of a large transaction's
  // appends rehashes each entry once per doubling).
  for (const TPlace& Place : Old) {
    if (Place.Number == 0) continue;
    const std::size_t Start = Home(Place.Number);
    std::size_t At = Start;
    while (Places[At].Number != 0) At = (At + 1) & Mask();
    Places[At] = {Place.Number, static_cast<std::uint32_t>(Start), Place.Buffer};
  }
}

}  // namespace vorlex
