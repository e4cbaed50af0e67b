// Compression throughput of the engine's Compress and Decompress (zlib) over
// buffers from a small frame to a large BLOB block, at the levels in use; and
// both beside zlib called directly on the same data in the same run, with the
// ratio of the two times (1.05 is 5 % slower than zlib).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/crypto/engine_compression.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/support/elapsed.h"
#include "tests/support/thread_cpu_time.h"

namespace {

using vorlex::testing::SecondsOf;
using vorlex::testing::ThreadSecondsOf;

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

// Rounds of each side per iteration, alternating which side goes first, so
// both see the same load and the same state of the allocator; each side's
// fastest round is its figure, which a busy machine disturbs least.
constexpr int Rounds = 20;

// Runs one round of both sides, First before Second on even rounds and after
// it on odd ones.
template <class TFirst, class TSecond>
void AlternateRound(int Round, TFirst&& First, TSecond&& Second) {
  if (Round % 2 == 0) {
    First();
    Second();
  } else {
    Second();
    First();
  }
}

// The fastest round of one side, in processor time of this thread and in
// wall time.
struct TFastest {
  double Cpu = 1e9;
  double Wall = 1e9;

  template <class TBody>
  void Time(TBody&& Body) {
    double Took = 0;
    Wall = std::min(Wall, SecondsOf([&] { Took = ThreadSecondsOf(Body); }));
    Cpu = std::min(Cpu, Took);
  }
};

// Rates and ratios of the two sides: "ratio" in processor time, the figure a
// busy machine does not disturb, and "wall_ratio" in wall time.
void Report(benchmark::State& State, const TFastest& Engine, const TFastest& Zlib) {
  const double Bytes = double(State.range(0));
  State.counters["engine_MB/s"] = Bytes / Engine.Cpu / 1e6;
  State.counters["zlib_MB/s"] = Bytes / Zlib.Cpu / 1e6;
  State.counters["ratio"] = Engine.Cpu / Zlib.Cpu;
  State.counters["wall_ratio"] = Engine.Wall / Zlib.Wall;
}

// The engine's Compress beside compress2 into a buffer of compressBound.
void BM_CompressBesideZlib(benchmark::State& State) {
  const auto Source = Sample(std::size_t(State.range(0)));
  const int Level = int(State.range(1));
  TFastest Engine, Zlib;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      AlternateRound(
          Round,
          [&] {
            Zlib.Time([&] {
              uLongf Size = compressBound(uLong(Source.size()));
              void* Out = std::malloc(Size);
              compress2(static_cast<Bytef*>(Out), &Size, Source.data(), uLong(Source.size()),
                        Level);
              std::free(Out);
            });
          },
          [&] {
            Engine.Time([&] {
              void* Dest = nullptr;
              int DestSize = 0;
              vorlex::Compress(Source.data(), int(Source.size()), std::uint8_t(Level), Dest,
                               DestSize);
              vorlex::DeAllocMem(Dest);
            });
          });
    }
  }
  Report(State, Engine, Zlib);
}
BENCHMARK(BM_CompressBesideZlib)->ArgsProduct({{4096, 65536, 1 << 20}, {1, 6}});

// The engine's Decompress with the known size (range 1 = 1) or without it
// beside uncompress into a buffer of exactly the known size.
void BM_DecompressBesideZlib(benchmark::State& State) {
  const auto Source = Sample(std::size_t(State.range(0)));
  const int Size = int(Source.size());
  const bool Known = State.range(1) != 0;
  void* Packed = nullptr;
  int PackedSize = 0;
  vorlex::Compress(Source.data(), Size, 6, Packed, PackedSize);
  TFastest Engine, Zlib;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      AlternateRound(
          Round,
          [&] {
            Zlib.Time([&] {
              uLongf OutSize = uLongf(Size);
              void* Out = std::malloc(std::size_t(Size));
              uncompress(static_cast<Bytef*>(Out), &OutSize, static_cast<const Bytef*>(Packed),
                         uLong(PackedSize));
              std::free(Out);
            });
          },
          [&] {
            Engine.Time([&] {
              void* Dest = nullptr;
              int DestSize = 0;
              vorlex::Decompress(Packed, PackedSize, Dest, DestSize, 1 << 30, Known ? Size : 0);
              vorlex::DeAllocMem(Dest);
            });
          });
    }
  }
  Report(State, Engine, Zlib);
  vorlex::DeAllocMem(Packed);
}
BENCHMARK(BM_DecompressBesideZlib)->ArgsProduct({{4096, 65536, 1 << 20}, {0, 1}});

}  // namespace
