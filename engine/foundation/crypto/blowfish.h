// The engine's built-in cipher: Blowfish (16 rounds, 64-bit blocks, each block
// two big-endian 32-bit halves) in CBC mode with a chain value carried in the
// context, so that one context enciphers a run of blocks as one message.
#pragma once

#include <cstdint>

namespace vorlex {

// Cipher context of the built-in cipher. Layout as allocated by the engine:
// IV, chain value, the four S-boxes, then the P-array (4,184 bytes).
struct TBlowfishData {
  std::uint8_t IV[8];
  std::uint8_t Chain[8];
  std::uint32_t S[4][256];
  std::uint32_t P[18];
};
static_assert(sizeof(TBlowfishData) == 4184, "cipher context size is part of the engine contract");

// Loads the standard tables, sets IV (all zero when IV is null) and chain,
// and runs the standard key schedule. KeyLength <= 0 leaves the tables unkeyed.
void BFInit(TBlowfishData& Data, const void* Key, int KeyLength, const void* IV);
// One CBC block: Out = encipher(In XOR chain); chain = Out. In may equal Out.
void BFEncrypt(TBlowfishData& Data, const void* In, void* Out);
// One CBC block: Out = decipher(In) XOR chain; chain = In. In may equal Out.
void BFDecrypt(TBlowfishData& Data, const void* In, void* Out);
// Restarts the chain at the IV.
void BFReset(TBlowfishData& Data);

// The raw block function on two halves, without chaining (for the key
// schedule and for tests against the published electronic-codebook vectors).
void BFEncipher(const TBlowfishData& Data, std::uint32_t& Left, std::uint32_t& Right);
void BFDecipher(const TBlowfishData& Data, std::uint32_t& Left, std::uint32_t& Right);

}  // namespace vorlex
