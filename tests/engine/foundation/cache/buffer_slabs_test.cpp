// Slabs of cache buffers: every object gets room of its own, and a slab goes
// back to the heap exactly when nothing lives in it and nothing more will be
// placed in it; the sanitizer builds report a slab freed too early (a use
// after free) or never (a leak).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/foundation/cache/buffer_slabs.h"

namespace vorlex::testing {
namespace {

struct TPlaced {
  char* Bytes;
  TBufferSlab* Slab;
};

TEST(BufferSlabs, EachObjectGetsAlignedRoomOfItsOwn) {
  TBufferSlabs Slabs;
  std::vector<TPlaced> Placed;
  std::set<TBufferSlab*> Distinct;
  const std::size_t Size = 100;
  for (int N = 0; N < 40; ++N) {
    TBufferSlab* Slab = nullptr;
    char* Bytes = static_cast<char*>(Slabs.Take(Size, Slab));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(Bytes) % alignof(std::max_align_t), 0u);
    // Filled whole: an overlap with a neighbour shows as a changed byte.
    std::memset(Bytes, N, Size);
    Placed.push_back({Bytes, Slab});
    Distinct.insert(Slab);
  }
  EXPECT_EQ(Distinct.size(), (40 + TBufferSlabs::SlotsPerSlab - 1) / TBufferSlabs::SlotsPerSlab);
  for (std::size_t N = 0; N < Placed.size(); ++N) {
    ASSERT_TRUE(std::all_of(Placed[N].Bytes, Placed[N].Bytes + Size, [N](char Byte) {
      return Byte == static_cast<char>(N);
    })) << N;
  }
  for (const TPlaced& Object : Placed) TBufferSlabs::Release(Object.Slab);
}

TEST(BufferSlabs, ASlabLivesAsLongAsItsLastObjectOrItsOwner) {
  struct TCase {
    const char* Name;
    bool ReleaseFirst;  // the objects go before the owner lets the slab go
    bool OwnerDies;     // the owner goes (else it abandons the slab)
  };
  const TCase Cases[] = {{"objects first, then abandoned", true, false},
                         {"abandoned, then objects", false, false},
                         {"owner destroyed while objects live", false, true},
                         {"objects first, then owner destroyed", true, true}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<TPlaced> Placed;
    {
      TBufferSlabs Slabs;
      for (int N = 0; N < 3; ++N) {
        TBufferSlab* Slab = nullptr;
        Placed.push_back({static_cast<char*>(Slabs.Take(64, Slab)), Slab});
      }
      if (Case.ReleaseFirst) {
        for (const TPlaced& Object : Placed) TBufferSlabs::Release(Object.Slab);
        Placed.clear();
      }
      if (!Case.OwnerDies) Slabs.Abandon();
    }
    // Still writable after the owner let go: the slab waits for them.
    for (const TPlaced& Object : Placed) std::memset(Object.Bytes, 1, 64);
    for (const TPlaced& Object : Placed) TBufferSlabs::Release(Object.Slab);
  }
}

TEST(BufferSlabs, ANewSizeStartsANewSlab) {
  TBufferSlabs Slabs;
  TBufferSlab* Small = nullptr;
  TBufferSlab* Large = nullptr;
  TBufferSlab* SmallAgain = nullptr;
  Slabs.Take(48, Small);
  Slabs.Take(200, Large);
  Slabs.Take(48, SmallAgain);
  EXPECT_NE(Small, Large);
  EXPECT_NE(Large, SmallAgain);
  // The first slab was let go when the size changed: it goes with its object.
  TBufferSlabs::Release(Small);
  TBufferSlabs::Release(Large);
  TBufferSlabs::Release(SmallAgain);
}

}  // namespace
}  // namespace vorlex::testing
