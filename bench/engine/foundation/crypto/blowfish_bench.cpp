// Cipher throughput of the engine's Encrypt and Decrypt (built-in Blowfish,
// CBC) over buffers from a record to a large BLOB block.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/os/os_memory.h"

namespace {

// Times the cipher in both directions over a range of buffer sizes, and the key setup on its own.
// The context is prepared before the cipher loop, so its cost shows only in BM_CryptoInit. Encrypt
// and Decrypt work in place, so each pass takes the output of the one before as its input.
template <bool kEncrypt>
void BM_Cipher(benchmark::State& State) {
  const vorlex::TMD5Digest Key = vorlex::MD5String("benchmark");
  void* Context = nullptr;
  int ContextSize = 0;
  // The length 16 is the size of an MD5 digest; the context allocated here is released with
  // DeAllocMem.
  vorlex::CryptoInit(Key.data(), 16, Context, ContextSize);
  std::vector<char> Buffer(std::size_t(State.range(0)), 'x');
  for (auto _ : State) {
    if (kEncrypt) {
      vorlex::Encrypt(Context, Buffer.data(), int(Buffer.size()));
    } else {
      vorlex::Decrypt(Context, Buffer.data(), int(Buffer.size()));
    }
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * State.range(0));
  vorlex::DeAllocMem(Context);
}
// Runs 512, 1024, 4096, 16384 and 65536 bytes, all multiples of Blowfish's 8-byte block.
BENCHMARK_TEMPLATE(BM_Cipher, true)->RangeMultiplier(4)->Range(512, 64 << 10);
BENCHMARK_TEMPLATE(BM_Cipher, false)->RangeMultiplier(4)->Range(512, 64 << 10);

void BM_CryptoInit(benchmark::State& State) {
  const vorlex::TMD5Digest Key = vorlex::MD5String("benchmark");
  for (auto _ : State) {
    void* Context = nullptr;
    int ContextSize = 0;
    vorlex::CryptoInit(Key.data(), 16, Context, ContextSize);
    vorlex::DeAllocMem(Context);
  }
}
BENCHMARK(BM_CryptoInit);

}  // namespace
