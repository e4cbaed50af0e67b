// MD5 throughput over the sizes the engine digests: signatures and
// passwords, record images, whole pages.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/crypto/md5.h"

namespace {

void BM_MD5Buffer(benchmark::State& State) {
  std::vector<unsigned char> Buffer(std::size_t(State.range(0)));
  for (std::size_t i = 0; i < Buffer.size(); ++i) Buffer[i] = static_cast<unsigned char>(i);
  for (auto _ : State) {
    benchmark::DoNotOptimize(vorlex::MD5Buffer(Buffer.data(), int(Buffer.size())));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
}
BENCHMARK(BM_MD5Buffer)->RangeMultiplier(4)->Range(64, 4096);

}  // namespace
