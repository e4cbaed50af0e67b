/*
 * Tests how the engine enciphers and deciphers whole buffers, first with its built-in Blowfish and
 * then with callbacks that replace it. In both cases CryptoInit makes the context, and Encrypt and
 * Decrypt then handle complete 8-byte blocks, leave a shorter tail alone and reset the chain for
 * the next buffer. The first fixture holds the context and frees it. The second installs four
 * callbacks that share one global toy cipher, whose counters show which steps the engine ran, and
 * removes them after each test.
 */
#include "engine/foundation/crypto/engine_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/foundation/crypto/blowfish.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {
namespace {

// A context of the built-in cipher, freed by the fixture.
class EngineCipherTest : public ::testing::Test {
 protected:
  void Key(const void* KeyBytes, int Length) {
    CryptoInit(KeyBytes, Length, Context, ContextSize);
    ASSERT_NE(Context, nullptr);
  }
  void TearDown() override {
    // A size above zero marks a context that has to be freed here. It is still zero when a test
    // never called Key.
    if (ContextSize > 0) DeAllocMem(Context);
  }
  void* Context = nullptr;
  int ContextSize = 0;
};

TEST_F(EngineCipherTest, BuiltInContextIsKeyedBlowfish) {
  // Published codebook vector: with the zero IV the first block of a buffer
  // is enciphered exactly as a codebook block.
  const unsigned char KeyBytes[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  Key(KeyBytes, 8);
  EXPECT_EQ(ContextSize, 4184);
  unsigned char Block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const unsigned char Expected[8] = {0x0A, 0xCE, 0xAB, 0x0F, 0xC6, 0xA0, 0xA2, 0x8D};
  Encrypt(Context, reinterpret_cast<char*>(Block), 8);
  EXPECT_EQ(std::memcmp(Block, Expected, 8), 0);
  // The context is handed around as a plain pointer; for the built-in cipher it can be read as
  // TBlowfishData.
  const auto* Data = static_cast<const TBlowfishData*>(Context);
  const unsigned char Zero[8] = {};
  EXPECT_EQ(std::memcmp(Data->IV, Zero, 8), 0);
}

TEST_F(EngineCipherTest, WholeBlocksOnlyAndEveryCallStartsAfresh) {
  const TMD5Digest Digest = MD5String("secret");
  Key(Digest.data(), 16);
  // Twenty bytes make two whole blocks and a tail of four.
  char Original[20];
  for (int i = 0; i < 20; ++i) Original[i] = char('a' + i);

  char Buffer[20];
  std::memcpy(Buffer, Original, 20);
  Encrypt(Context, Buffer, 20);
  EXPECT_NE(std::memcmp(Buffer, Original, 8), 0);
  EXPECT_NE(std::memcmp(Buffer + 8, Original + 8, 8), 0);
  EXPECT_EQ(std::memcmp(Buffer + 16, Original + 16, 4), 0) << "tail stays clear";

  // Same input, same context, same output: the chain was reset.
  char Again[20];
  std::memcpy(Again, Original, 20);
  Encrypt(Context, Again, 20);
  EXPECT_EQ(std::memcmp(Again, Buffer, 20), 0);

  // CBC: equal plain blocks give different cipher blocks within one buffer.
  char Equal[16] = {};
  Encrypt(Context, Equal, 16);
  EXPECT_NE(std::memcmp(Equal, Equal + 8, 8), 0);

  // The tail was never enciphered, so Decrypt must skip it as well for all 20 bytes to come back.
  Decrypt(Context, Buffer, 20);
  EXPECT_EQ(std::memcmp(Buffer, Original, 20), 0);
}

TEST_F(EngineCipherTest, ShortBufferIsUntouchedAndContextReset) {
  Key("k", 1);
  // Leave the chain mid-message, then a 7-byte buffer must reset it.
  char Block[8] = {};
  // EncryptBlock does a single block without the reset that ends Encrypt, which is how the chain
  // is left in the middle of a message.
  EncryptBlock(Context, Block);
  char Short[7] = {1, 2, 3, 4, 5, 6, 7};
  Encrypt(Context, Short, 7);
  const char Expected[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(Short, Expected, 7), 0);
  const auto* Data = static_cast<const TBlowfishData*>(Context);
  // A chain equal to the IV is the state in which a new message starts.
  EXPECT_EQ(std::memcmp(Data->Chain, Data->IV, 8), 0);
  // Zero and negative lengths hold no whole block, so the buffer must stay as it is.
  Encrypt(Context, Short, 0);
  Encrypt(Context, Short, -5);
  EXPECT_EQ(std::memcmp(Short, Expected, 7), 0);
}

// Replacement cipher: a toy that adds a running counter to every byte, with
// a reset that the engine must call after every buffer.
struct TToyCipher {
  // Blocks counts enciphered and deciphered blocks together, and ToyEncrypt also uses it to choose
  // the block that fails.
  int Inits = 0, Resets = 0, Blocks = 0;
  bool FailOnSecondBlock = false;
  // Runs on from block to block, so it plays the part of the chain: without a reset the next
  // buffer would start from a different value.
  unsigned char Counter = 0;
};
TToyCipher Toy;

// Owner carries the address of the toy cipher as an integer. The same address becomes the context,
// so the other callbacks need only Context.
bool ToyInit(std::intptr_t Owner, const void*, int, void*& Context, int& ContextSize) {
  auto* Cipher = reinterpret_cast<TToyCipher*>(Owner);
  ++Cipher->Inits;
  Context = Cipher;
  ContextSize = 0;  // the application keeps the context itself
  return true;
}
bool ToyEncrypt(std::intptr_t, void* Context, void* Block) {
  auto* Cipher = static_cast<TToyCipher*>(Context);
  // Throws before anything is changed, so Blocks stays at 1 and Counter at 8 from the first block
  // until a reset clears it.
  if (Cipher->FailOnSecondBlock && Cipher->Blocks == 1) throw std::runtime_error("cipher");
  ++Cipher->Blocks;
  auto* Bytes = static_cast<unsigned char*>(Block);
  // The counter is raised before it is added: a first block of zeros becomes 1 to 8, the second 9
  // to 16.
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<unsigned char>(Bytes[i] + ++Cipher->Counter);
  return true;
}
bool ToyDecrypt(std::intptr_t, void* Context, void* Block) {
  auto* Cipher = static_cast<TToyCipher*>(Context);
  ++Cipher->Blocks;
  auto* Bytes = static_cast<unsigned char*>(Block);
  // Subtracts the same running values, which restores the bytes only if Counter starts where it
  // did for enciphering.
  for (int i = 0; i < 8; ++i) Bytes[i] = static_cast<unsigned char>(Bytes[i] - ++Cipher->Counter);
  return true;
}
bool ToyReset(std::intptr_t, void* Context) {
  auto* Cipher = static_cast<TToyCipher*>(Context);
  ++Cipher->Resets;
  Cipher->Counter = 0;
  return true;
}

class ReplacementCipherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the counts and the failure flag left by an earlier test, since Toy is global.
    Toy = TToyCipher{};
    const auto Owner = reinterpret_cast<std::intptr_t>(&Toy);
    TDataEngine& Engine = DataEngine();
    Engine.SetCryptoInitCallback(Owner, ToyInit);
    Engine.SetEncryptBlockCallback(Owner, ToyEncrypt);
    Engine.SetDecryptBlockCallback(Owner, ToyDecrypt);
    Engine.SetCryptoResetCallback(Owner, ToyReset);
  }
  // The callbacks are set on the engine and not on a context, so left in place they would still be
  // called by later tests in the same process.
  void TearDown() override {
    TDataEngine& Engine = DataEngine();
    Engine.SetCryptoInitCallback(0, nullptr);
    Engine.SetEncryptBlockCallback(0, nullptr);
    Engine.SetDecryptBlockCallback(0, nullptr);
    Engine.SetCryptoResetCallback(0, nullptr);
  }
};

TEST_F(ReplacementCipherTest, EveryStepGoesThroughTheCallbacks) {
  void* Context = nullptr;
  // Starts at -1 so that the zero checked below can only have come from the call.
  int ContextSize = -1;
  CryptoInit("key", 3, Context, ContextSize);
  EXPECT_EQ(Context, &Toy);
  EXPECT_EQ(ContextSize, 0);
  EXPECT_EQ(Toy.Inits, 1);

  char Buffer[19] = {};
  Encrypt(Context, Buffer, 19);
  // Nineteen bytes hold two whole blocks and a tail of three.
  EXPECT_EQ(Toy.Blocks, 2);
  EXPECT_EQ(Toy.Resets, 1);
  // This is the last byte of the second block. It was zero and had the sixteenth counter value
  // added, so the counter ran on across both blocks.
  EXPECT_EQ(static_cast<unsigned char>(Buffer[15]), 16);
  EXPECT_EQ(Buffer[16], 0) << "tail stays clear";

  Decrypt(Context, Buffer, 19);
  EXPECT_EQ(Toy.Resets, 2);
  const char Zero[19] = {};
  EXPECT_EQ(std::memcmp(Buffer, Zero, 19), 0);

  Encrypt(Context, Buffer, 3);
  EXPECT_EQ(Toy.Resets, 3) << "reset also when no block is enciphered";
}

TEST_F(ReplacementCipherTest, CallbackExceptionPassesThroughAfterReset) {
  void* Context = nullptr;
  int ContextSize = 0;
  CryptoInit("key", 3, Context, ContextSize);
  // Set while Blocks is still zero, so the first of the three blocks passes and the second throws.
  Toy.FailOnSecondBlock = true;
  char Buffer[24] = {};
  EXPECT_THROW(Encrypt(Context, Buffer, 24), std::runtime_error);
  EXPECT_EQ(Toy.Resets, 1);
  // The first block left the counter at 8. Zero here shows that the reset ran after it, although
  // the exception cut the buffer short.
  EXPECT_EQ(Toy.Counter, 0);
}

}  // namespace
}  // namespace vorlex
