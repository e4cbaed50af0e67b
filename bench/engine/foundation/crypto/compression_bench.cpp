// Compression throughput of the engine's Compress and Decompress (zlib) over
// buffers from a small frame to a large BLOB block, at the levels in use.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/os/os_memory.h"

namespace {

// Record-like text with some noise.
std::vector<unsigned char> Sample(std::size_t Size) {
  std::mt19937 Random(42);
  static const std::string Words[] = {"Hourloom ", "project ", "time ", "entry ", "12:30 "};
  std::vector<unsigned char> Bytes;
  while (Bytes.size() < Size) {
    if (Random() % 8 == 0) {
      Bytes.push_back(static_cast<unsigned char>(Random()));
    } else {
      const std::string& Word = Words[Random() % 5];
      Bytes.insert(Bytes.end(), Word.begin(), Word.end());
    }
  }
  Bytes.resize(Size);
  return Bytes;
}

void BM_Compress(benchmark::State& State) {
  const auto Source = Sample(std::size_t(State.range(0)));
  const auto Level = static_cast<std::uint8_t>(State.range(1));
  for (auto _ : State) {
    void* Dest = nullptr;
    int DestSize = 0;
    vorlex::Compress(Source.data(), int(Source.size()), Level, Dest, DestSize);
    vorlex::DeAllocMem(Dest);
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
}
BENCHMARK(BM_Compress)->ArgsProduct({{512, 4096, 16384, 65536}, {1, 6, 9}});

void BM_Decompress(benchmark::State& State) {
  const auto Source = Sample(std::size_t(State.range(0)));
  void* Packed = nullptr;
  int PackedSize = 0;
  vorlex::Compress(Source.data(), int(Source.size()), 6, Packed, PackedSize);
  for (auto _ : State) {
    void* Dest = nullptr;
    int DestSize = 0;
    vorlex::Decompress(Packed, PackedSize, Dest, DestSize, int(Source.size()));
    vorlex::DeAllocMem(Dest);
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
  vorlex::DeAllocMem(Packed);
}
BENCHMARK(BM_Decompress)->RangeMultiplier(4)->Range(512, 64 << 10);

}  // namespace
