// The application's replacements for the engine's block cipher and its
// compression: each an owner value (handed back as the first argument) and a
// function. The cipher and compression functions consult the set of the
// process's engine, which registers where to find it; without a
// replacement they use Blowfish and zlib.
#pragma once

#include <cstdint>

namespace vorlex {

using pCryptoInitCallback = bool (*)(std::intptr_t Owner, const void* Key, int KeyLength,
                                     void*& Context, int& ContextSize);
using pEncryptBlockCallback = bool (*)(std::intptr_t Owner, void* Context, void* Block);
using pDecryptBlockCallback = bool (*)(std::intptr_t Owner, void* Context, void* Block);
using pCryptoResetCallback = bool (*)(std::intptr_t Owner, void* Context);
// The destination is allocated with AllocMem.
using pCompressCallback = bool (*)(std::intptr_t Owner, const void* Source, int SourceSize,
                                   std::uint8_t Level, void*& Destination, int& DestinationSize);
using pDecompressCallback = bool (*)(std::intptr_t Owner, const void* Source, int SourceSize,
                                     void*& Destination, int& DestinationSize);

struct TCryptoCallbacks {
  std::intptr_t CryptoInitOwner = 0;
  pCryptoInitCallback CryptoInitCallback = nullptr;
  std::intptr_t EncryptBlockOwner = 0;
  pEncryptBlockCallback EncryptBlockCallback = nullptr;
  std::intptr_t DecryptBlockOwner = 0;
  pDecryptBlockCallback DecryptBlockCallback = nullptr;
  std::intptr_t CryptoResetOwner = 0;
  pCryptoResetCallback CryptoResetCallback = nullptr;
  std::intptr_t CompressOwner = 0;
  pCompressCallback CompressCallback = nullptr;
  std::intptr_t DecompressOwner = 0;
  pDecompressCallback DecompressCallback = nullptr;
};

// Where the cipher and compression functions find the process's callbacks:
// the process's engine registers this when it is built. Until then, no
// callbacks are set.
using TCryptoCallbacksSource = const TCryptoCallbacks& (*)();
void SetCryptoCallbacksSource(TCryptoCallbacksSource Source);
// The process's callbacks; an empty set while no source is registered.
const TCryptoCallbacks& ProcessCryptoCallbacks();

}  // namespace vorlex
