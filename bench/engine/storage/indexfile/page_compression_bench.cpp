// Keys packed into and unpacked from the entries of one index leaf page, per
// key compression mode: a non-unique index over a 20-character name (key
// size 26 with the has-value byte, the name's terminating zero and the
// record-ID suffix) on 4096-byte pages, filled as far as each mode allows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/storage/indexfile/page_format.h"

namespace vorlex {
namespace {

constexpr int PageSize = 4096;
constexpr int Room = PageSize - PageHeaderSize;
constexpr std::uint16_t KeySize = 26;

struct TLeaf {
  TPageKeyFormat Format;
  std::vector<char> Slots;
  int Count = 0;
};

// Sorted keys "customer 000123" with zeros to the end of the name, then the
// record ID in the order-preserving form; as many as fit the page.
TLeaf MakeLeaf(std::uint8_t Compression) {
  TLeaf Leaf;
  Leaf.Format = {KeySize, false, false, Compression};
  const int SlotSize = PageSlotSize(KeySize);
  std::vector<std::uint8_t> Image(Room);
  for (int i = 0;; ++i) {
    std::vector<char> Slot(static_cast<std::size_t>(SlotSize), 0);
    Slot[0] = 1;
    std::snprintf(Slot.data() + 1, 21, "customer %06d", i / 3);
    const std::uint32_t Record = static_cast<std::uint32_t>(i + 1) ^ 0x80000000u;
    for (int b = 0; b < 4; ++b)
      Slot[static_cast<std::size_t>(KeySize - 1 - b)] = static_cast<char>(Record >> (8 * b));
    Leaf.Slots.insert(Leaf.Slots.end(), Slot.begin(), Slot.end());
    if (CompressEntries(Leaf.Format, PageLeaf, Leaf.Slots.data(), i + 1, Image.data(), Room) < 0) {
      Leaf.Slots.erase(Leaf.Slots.end() - SlotSize, Leaf.Slots.end());
      Leaf.Count = i;
      return Leaf;
    }
  }
}

void BM_PackLeaf(benchmark::State& State) {
  TLeaf Leaf = MakeLeaf(static_cast<std::uint8_t>(State.range(0)));
  std::vector<std::uint8_t> Image(Room);
  for (auto _ : State) {
    benchmark::DoNotOptimize(
        CompressEntries(Leaf.Format, PageLeaf, Leaf.Slots.data(), Leaf.Count, Image.data(), Room));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Leaf.Count);
  State.counters["keys_per_page"] = Leaf.Count;
}

void BM_UnpackLeaf(benchmark::State& State) {
  TLeaf Leaf = MakeLeaf(static_cast<std::uint8_t>(State.range(0)));
  std::vector<std::uint8_t> Image(Room);
  CompressEntries(Leaf.Format, PageLeaf, Leaf.Slots.data(), Leaf.Count, Image.data(), Room);
  std::vector<char> Slots(Leaf.Slots.size());
  for (auto _ : State) {
    benchmark::DoNotOptimize(
        UncompressEntries(Leaf.Format, PageLeaf, Image.data(), Room, Leaf.Count, Slots.data()));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Leaf.Count);
  State.counters["keys_per_page"] = Leaf.Count;
}

BENCHMARK(BM_PackLeaf)->DenseRange(0, 3)->ArgName("mode");
BENCHMARK(BM_UnpackLeaf)->DenseRange(0, 3)->ArgName("mode");

}  // namespace
}  // namespace vorlex
