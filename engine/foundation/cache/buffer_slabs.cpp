/*
 * Places objects in slabs of equal slots and frees each slab by counting. Take counts an object
 * into Live and Release counts it out; the slab goes once Live is 0 and Open is false, so the
 * later of Abandon and the last Release frees it. A released slot is not handed out again, as
 * Placed only moves forward within a slab.
 */
#include "engine/foundation/cache/buffer_slabs.h"

#include <new>

namespace vorlex {

class TBufferSlab {
 public:
  std::uint32_t Live = 0;  // objects placed and not yet released
  bool Open = true;        // its owner may place more objects in it
};

namespace {

constexpr std::size_t Align = alignof(std::max_align_t);

constexpr std::size_t RoundUp(std::size_t Bytes) {
  return (Bytes + Align - 1) / Align * Align;
}

constexpr std::size_t HeaderBytes = RoundUp(sizeof(TBufferSlab));

char* SlotsOf(TBufferSlab* Slab) {
  return reinterpret_cast<char*>(Slab) + HeaderBytes;
}

}  // namespace

void* TBufferSlabs::Take(std::size_t Bytes, TBufferSlab*& Slab) {
  const std::size_t Slot = RoundUp(Bytes);
  if (Current == nullptr || Slot != SlotBytes || Placed == SlotsPerSlab) {
    // Allocated before Abandon, so that a failed allocation leaves the current slab and its counts
    // as they were.
    void* Raw = ::operator new(HeaderBytes + Slot * SlotsPerSlab);
    Abandon();
    Current = ::new (Raw) TBufferSlab();
    SlotBytes = Slot;
    Placed = 0;
  }
  void* Place = SlotsOf(Current) + Placed * SlotBytes;
  ++Placed;
  ++Current->Live;
  Slab = Current;
  return Place;
}

void TBufferSlabs::Release(TBufferSlab* Slab) noexcept {
  if (--Slab->Live == 0 && !Slab->Open) ::operator delete(Slab);
}

void TBufferSlabs::Abandon() noexcept {
  if (Current == nullptr) return;
  Current->Open = false;
  if (Current->Live == 0) ::operator delete(Current);
  Current = nullptr;
  SlotBytes = 0;
  Placed = 0;
}

}  // namespace vorlex
