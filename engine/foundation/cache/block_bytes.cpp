#include "engine/foundation/cache/block_bytes.h"

#include <algorithm>
#include <cstring>
#include <functional>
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

void TBlockBytes::Reserve(std::size_t NewCount, bool KeepBytes) {
  if (NewCount > MaxSize) throw std::length_error("block bytes");
  if (NewCount <= Room) return;
  // Room at least doubles, so that bytes grown a little at a time (a page's
  // slots, one key after another) move a bounded number of times.
  MoveTo(std::min(std::max<std::size_t>(NewCount, 2 * std::size_t{Room}), MaxSize), KeepBytes);
}

void TBlockBytes::reserve(std::size_t NewRoom) {
  if (NewRoom > MaxSize) throw std::length_error("block bytes");
  if (NewRoom > Room) MoveTo(NewRoom, true);
}

void TBlockBytes::MoveTo(std::size_t Larger, bool KeepBytes) {
  char* Storage = new char[Larger];
  if (KeepBytes && Count > 0) std::memcpy(Storage, Bytes, Count);
  if (Owned) delete[] Bytes;
  Bytes = Storage;
  Owned = 1;
  Room = static_cast<std::uint32_t>(Larger);
}

void TBlockBytes::resize(std::size_t NewCount, char Fill) {
  Reserve(NewCount, true);
  if (NewCount > Count) std::fill(Bytes + Count, Bytes + NewCount, Fill);
  Count = static_cast<std::uint32_t>(NewCount);
}

void TBlockBytes::resize_for_overwrite(std::size_t NewCount) {
  Reserve(NewCount, true);
  Count = static_cast<std::uint32_t>(NewCount);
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
  Count = static_cast<std::uint32_t>(SourceCount);
}

}  // namespace vorlex
