/*
 * Each operation looks up the process's callbacks on every call and tests only its own one,
 * falling back to Blowfish when that is null. The fallbacks cast Context to TBlowfishData, so they
 * need a context made by the built-in branch of CryptoInit; the choice of callbacks must therefore
 * stay the same while a context lives. Whole buffers go through CipherBuffer, which runs the block
 * steps and then resets the chain.
 */
#include "engine/foundation/crypto/engine_cipher.h"

#include "engine/foundation/crypto/blowfish.h"
#include "engine/foundation/crypto/crypto_callbacks.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

template <typename TStep>
void CipherBuffer(void* Context, char* Buffer, int Size, TStep Step) {
  // The division drops the tail: 20 bytes give 2 blocks, at offsets 0 and 8. A negative Size gives
  // none, though the reset still runs.
  const int Blocks = Size > 0 ? Size / 8 : 0;
  try {
    for (int i = 0; i < Blocks; ++i) Step(Context, Buffer + i * 8);
  } catch (...) {
    // The blocks already done have moved the chain on; without this reset the next buffer would
    // start from that leftover state.
    CryptoReset(Context);
    throw;
  }
  CryptoReset(Context);
}

}  // namespace

void CryptoInit(const void* Key, int KeyLength, void*& Context, int& ContextSize) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  if (Callbacks.CryptoInitCallback != nullptr) {
    Callbacks.CryptoInitCallback(Callbacks.CryptoInitOwner, Key, KeyLength, Context, ContextSize);
    return;
  }
  auto* Data = static_cast<TBlowfishData*>(AllocMem(sizeof(TBlowfishData)));
  BFInit(*Data, Key, KeyLength, nullptr);
  Context = Data;
  ContextSize = int(sizeof(TBlowfishData));
}

void EncryptBlock(void* Context, void* Block) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  if (Callbacks.EncryptBlockCallback != nullptr) {
    Callbacks.EncryptBlockCallback(Callbacks.EncryptBlockOwner, Context, Block);
    return;
  }
  BFEncrypt(*static_cast<TBlowfishData*>(Context), Block, Block);
}

void DecryptBlock(void* Context, void* Block) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  if (Callbacks.DecryptBlockCallback != nullptr) {
    Callbacks.DecryptBlockCallback(Callbacks.DecryptBlockOwner, Context, Block);
    return;
  }
  BFDecrypt(*static_cast<TBlowfishData*>(Context), Block, Block);
}

void CryptoReset(void* Context) {
  const TCryptoCallbacks& Callbacks = ProcessCryptoCallbacks();
  if (Callbacks.CryptoResetCallback != nullptr) {
    Callbacks.CryptoResetCallback(Callbacks.CryptoResetOwner, Context);
    return;
  }
  BFReset(*static_cast<TBlowfishData*>(Context));
}

void Encrypt(void* Context, char* Buffer, int Size) {
  CipherBuffer(Context, Buffer, Size, EncryptBlock);
}

void Decrypt(void* Context, char* Buffer, int Size) {
  CipherBuffer(Context, Buffer, Size, DecryptBlock);
}

}  // namespace vorlex
