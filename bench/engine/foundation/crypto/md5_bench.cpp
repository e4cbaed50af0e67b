// MD5 throughput over the sizes the engine digests: signatures and
// passwords, record images, whole pages; and over a large file beside the
// system's md5sum reading the same file in the same run, with the ratio of
// the two times (below 1: the engine is faster).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"
#include "tests/support/elapsed.h"
#include "tests/support/thread_cpu_time.h"

namespace {

using vorlex::testing::SecondsOf;
using vorlex::testing::ThreadSecondsOf;

void BM_MD5Buffer(benchmark::State& State) {
  std::vector<unsigned char> Buffer(std::size_t(State.range(0)));
  for (std::size_t i = 0; i < Buffer.size(); ++i) Buffer[i] = static_cast<unsigned char>(i);
  for (auto _ : State) {
    benchmark::DoNotOptimize(vorlex::MD5Buffer(Buffer.data(), int(Buffer.size())));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
}
BENCHMARK(BM_MD5Buffer)->RangeMultiplier(4)->Range(64, 4096);

// Record hashes that leave fields out: the hashed part of a record of
// State.range(0) bytes as its fields' runs with a gap in the middle (a BLOB
// or a hidden field) and the padding at the end counted as zero.
void BM_MD5GatherRecord(benchmark::State& State) {
  const std::size_t Length = std::size_t(State.range(0));
  std::vector<unsigned char> Record(Length);
  for (std::size_t i = 0; i < Record.size(); ++i) Record[i] = static_cast<unsigned char>(i);
  const std::size_t Half = Length / 2;
  const vorlex::TMD5Piece Pieces[] = {{0, Half - 5}, {Half + 4, Length - Half - 9}};
  for (auto _ : State) {
    benchmark::DoNotOptimize(vorlex::MD5Gather(Record.data(), Length, Pieces, 2));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
}
BENCHMARK(BM_MD5GatherRecord)->Arg(15)->Arg(31)->Arg(120)->Arg(500);

constexpr std::size_t FileSize = std::size_t(256) << 20;

// A file of FileSize pseudo-random bytes in the temporary directory, removed
// at exit.
const std::string& LargeFile() {
  static const std::string Name = [] {
    std::string Pattern = "/tmp/vorlex_md5_bench_XXXXXX";
    const int Descriptor = ::mkstemp(Pattern.data());
    if (Descriptor < 0) std::abort();
    std::FILE* File = ::fdopen(Descriptor, "wb");
    std::vector<std::uint32_t> Chunk(1 << 18);
    std::uint32_t Seed = 12345;
    for (std::size_t Written = 0; Written < FileSize; Written += Chunk.size() * 4) {
      for (std::uint32_t& Word : Chunk) Word = Seed = Seed * 1664525u + 1013904223u;
      std::fwrite(Chunk.data(), 4, Chunk.size(), File);
    }
    std::fclose(File);
    std::atexit([] { std::remove(Name.c_str()); });
    return Pattern;
  }();
  return Name;
}

// The engine's digest of the file, read in 1 MB pieces.
std::string EngineDigest(const std::string& Name) {
  std::FILE* File = std::fopen(Name.c_str(), "rb");
  vorlex::TMD5Context Context;
  vorlex::MD5Init(Context);
  std::vector<char> Piece(1 << 20);
  std::size_t Got = 0;
  while ((Got = std::fread(Piece.data(), 1, Piece.size(), File)) > 0)
    vorlex::MD5Update(Context, Piece.data(), Got);
  std::fclose(File);
  return vorlex::MD5DigestToString(vorlex::MD5Final(Context));
}

// md5sum's digest of the file, upper-cased like the engine's.
std::string SystemDigest(const std::string& Name) {
  std::FILE* Pipe = ::popen(("md5sum " + Name).c_str(), "r");
  char Line[128] = {};
  const bool Read = std::fgets(Line, sizeof(Line), Pipe) != nullptr;
  ::pclose(Pipe);
  std::string Digest = Read ? std::string(Line, 32) : std::string();
  for (char& C : Digest) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Digest;
}

// Processor seconds (user and system) of the waited-for child processes so
// far.
double ChildSeconds() {
  rusage Usage{};
  ::getrusage(RUSAGE_CHILDREN, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) * 1e-6;
}

// Each iteration digests the file once with each, alternating which goes
// first; each side's fastest pass is its figure. "ratio" compares wall times
// (md5sum's includes starting the tool), "cpu_ratio" processor times (the
// engine's thread beside the md5sum process), the figure a busy machine does
// not disturb.
void BM_MD5LargeFileBesideMd5sum(benchmark::State& State) {
  const std::string& Name = LargeFile();
  SystemDigest(Name);  // the file in the page cache for both
  double Engine = 1e9, System = 1e9, EngineCpu = 1e9, SystemCpu = 1e9;
  int Pass = 0;
  for (auto _ : State) {
    std::string Mine, Theirs;
    const auto RunSystem = [&] {
      const double Before = ChildSeconds();
      System = std::min(System, SecondsOf([&] { Theirs = SystemDigest(Name); }));
      SystemCpu = std::min(SystemCpu, ChildSeconds() - Before);
    };
    const auto RunEngine = [&] {
      double Cpu = 0;
      const double Took =
          SecondsOf([&] { Cpu = ThreadSecondsOf([&] { Mine = EngineDigest(Name); }); });
      Engine = std::min(Engine, Took);
      EngineCpu = std::min(EngineCpu, Cpu);
      State.SetIterationTime(Took);
    };
    if (Pass++ % 2 == 0) {
      RunSystem();
      RunEngine();
    } else {
      RunEngine();
      RunSystem();
    }
    if (Mine != Theirs) State.SkipWithError("the digests differ");
  }
  const double Bytes = double(FileSize);
  State.counters["engine_MB/s"] = Bytes / Engine / 1e6;
  State.counters["md5sum_MB/s"] = Bytes / System / 1e6;
  State.counters["ratio"] = Engine / System;
  State.counters["engine_cpu_MB/s"] = Bytes / EngineCpu / 1e6;
  State.counters["md5sum_cpu_MB/s"] = Bytes / SystemCpu / 1e6;
  State.counters["cpu_ratio"] = EngineCpu / SystemCpu;
}
BENCHMARK(BM_MD5LargeFileBesideMd5sum)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace
