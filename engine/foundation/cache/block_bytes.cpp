#include "engine/foundation/cache/block_bytes.h"

#include <algorithm>
#include <cstring>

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

void TBlockBytes::resize(std::size_t NewCount, char Fill) {
  if (NewCount > Room) {
    // Room at least doubles, so that bytes grown a little at a time (a
    // page's slots, one key after another) move a bounded number of times.
    const std::size_t Larger = std::max(NewCount, Room * 2);
    std::unique_ptr<char[]> Storage(new char[Larger]);
    if (Count > 0) std::memcpy(Storage.get(), Bytes, Count);
    Own = std::move(Storage);
    Bytes = Own.get();
    Room = Larger;
  }
  if (NewCount > Count) std::fill(Bytes + Count, Bytes + NewCount, Fill);
  Count = NewCount;
}

void TBlockBytes::Assign(const char* Source, std::size_t SourceCount) {
  resize(SourceCount);
  if (SourceCount > 0) std::memmove(Bytes, Source, SourceCount);
}

}  // namespace vorlex
