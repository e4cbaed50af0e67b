#include "engine/foundation/cache/block_bytes.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vorlex {

TBlockBytes& TBlockBytes::operator=(const TBlockBytes& Other) {
  if (this != &Other) Assign(Other.data(), Other.size());
  return *this;
}

TBlockBytes& TBlockBytes::operator=(const std::vector<char>& Other) {
  Assign(Other.data(), Other.size());
  return *this;
}

void TBlockBytes::UsePlace(char* Place, std::size_t Capacity) {
  Own.reset();
  Bytes = Place;
  Room = Capacity;
  Count = 0;
}

void TBlockBytes::Reserve(std::size_t NewCount, bool KeepBytes) {
  if (NewCount <= Room) return;
  // Room at least doubles, so that bytes grown a little at a time (a
  // page's slots, one key after another) move a bounded number of times.
  const std::size_t Larger = std::max(NewCount, Room * 2);
  std::unique_ptr<char[]> Storage(new char[Larger]);
  if (KeepBytes && Count > 0) std::memcpy(Storage.get(), Bytes, Count);
  Own = std::move(Storage);
  Bytes = Own.get();
  Room = Larger;
}

void TBlockBytes::resize(std::size_t NewCount, char Fill) {
  Reserve(NewCount, true);
  if (NewCount > Count) std::fill(Bytes + Count, Bytes + NewCount, Fill);
  Count = NewCount;
}

void TBlockBytes::Assign(const char* Source, std::size_t SourceCount) {
  if (SourceCount == 0) {
    Count = 0;
    return;
  }
  // Every byte is overwritten: neither the old bytes nor a fill are worth
  // writing first (a cursor's copy of its leaf, emptied by a reset, takes a
  // whole page again at the next position).
  const std::less_equal<const char*> AtOrBefore;
  if (AtOrBefore(Bytes + Room, Source) || AtOrBefore(Source + SourceCount, Bytes)) {
    Reserve(SourceCount, false);
    std::memcpy(Bytes, Source, SourceCount);
  } else {
    // Part of these bytes: the room they lie in stays (SourceCount fits it).
    std::memmove(Bytes, Source, SourceCount);
  }
  Count = SourceCount;
}

}  // namespace vorlex
