#include "engine/foundation/cache/block_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vorlex {

TBlockBytes& TBlockBytes::operator=(const TBlockBytes& Other) {
  if (this != &Other) Assign(Other.data(), Other.size());
  return *this;
}

TBlockBytes& TBlockBytes::operator=(const std::vector<char>& Other) {
  Assign(Other.data(), Other.size());
  return *this;
}

TBlockBytes::~TBlockBytes() {
  if (Owned) delete[] Bytes;
}

void TBlockBytes::UsePlace(char* Place, std::size_t Capacity) {
  if (Owned) delete[] Bytes;
  Owned = 0;
  Bytes = Place;
  Room = static_cast<std::uint32_t>(std::min(Capacity, MaxSize));
  Count = 0;
}

void TBlockBytes::resize(std::size_t NewCount, char Fill) {
  if (NewCount > MaxSize) throw std::length_error("block bytes");
  if (NewCount > Room) {
    // Room at least doubles, so that bytes grown a little at a time (a
    // page's slots, one key after another) move a bounded number of times.
    const std::size_t Larger =
        std::min(std::max<std::size_t>(NewCount, 2 * std::size_t{Room}), MaxSize);
    char* Storage = new char[Larger];
    if (Count > 0) std::memcpy(Storage, Bytes, Count);
    if (Owned) delete[] Bytes;
    Bytes = Storage;
    Owned = 1;
    Room = static_cast<std::uint32_t>(Larger);
  }
  if (NewCount > Count) std::fill(Bytes + Count, Bytes + NewCount, Fill);
  Count = static_cast<std::uint32_t>(NewCount);
}

void TBlockBytes::Assign(const char* Source, std::size_t SourceCount) {
  resize(SourceCount);
  if (SourceCount > 0) std::memmove(Bytes, Source, SourceCount);
}

}  // namespace vorlex
