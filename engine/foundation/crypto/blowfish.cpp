/*
 * Enciphers and deciphers 8-byte blocks, each mixed with the one before through the chain in the
 * context. BFInit must run first, as it fills the tables both directions read and starts the chain
 * at the IV. After that BFEncrypt and BFDecrypt change only the chain, so blocks must be
 * deciphered in the order they were enciphered. BFReset begins another message under the same key
 * without a new key schedule.
 */
#include "engine/foundation/crypto/blowfish.h"

#include <cstring>

#include "engine/foundation/crypto/blowfish_tables.h"

namespace vorlex {

namespace {

// The sums wrap modulo 2^32. An X of 0x01020304 picks S[0][1], S[1][2], S[2][3] and S[3][4].
inline std::uint32_t Round(const TBlowfishData& Data, std::uint32_t X) {
  return ((Data.S[0][X >> 24] + Data.S[1][(X >> 16) & 0xFF]) ^ Data.S[2][(X >> 8) & 0xFF]) +
         Data.S[3][X & 0xFF];
}

inline std::uint32_t LoadBigEndian(const std::uint8_t* Bytes) {
  return (std::uint32_t(Bytes[0]) << 24) | (std::uint32_t(Bytes[1]) << 16) |
         (std::uint32_t(Bytes[2]) << 8) | std::uint32_t(Bytes[3]);
}

inline void StoreBigEndian(std::uint32_t Value, std::uint8_t* Bytes) {
  Bytes[0] = std::uint8_t(Value >> 24);
  Bytes[1] = std::uint8_t(Value >> 16);
  Bytes[2] = std::uint8_t(Value >> 8);
  Bytes[3] = std::uint8_t(Value);
}

}  // namespace

void BFEncipher(const TBlowfishData& Data, std::uint32_t& Left, std::uint32_t& Right) {
  std::uint32_t L = Left, R = Right;
  // Each pass does two rounds with the halves' roles exchanged, which saves a swap per round.
  for (int i = 0; i < 16; i += 2) {
    L ^= Data.P[i];
    R ^= Round(Data, L);
    R ^= Data.P[i + 1];
    L ^= Round(Data, R);
  }
  L ^= Data.P[16];
  R ^= Data.P[17];
  // The halves leave crossed, so BFDecipher meets P[17] on the half that took it last.
  Left = R;
  Right = L;
}

void BFDecipher(const TBlowfishData& Data, std::uint32_t& Left, std::uint32_t& Right) {
  std::uint32_t L = Left, R = Right;
  for (int i = 17; i > 1; i -= 2) {
    L ^= Data.P[i];
    R ^= Round(Data, L);
    R ^= Data.P[i - 1];
    L ^= Round(Data, R);
  }
  L ^= Data.P[1];
  R ^= Data.P[0];
  Left = R;
  Right = L;
}

void BFInit(TBlowfishData& Data, const void* Key, int KeyLength, const void* IV) {
  std::memcpy(Data.P, blowfish_tables::kInitialP, sizeof(Data.P));
  std::memcpy(Data.S, blowfish_tables::kInitialS, sizeof(Data.S));
  if (IV != nullptr) {
    std::memcpy(Data.IV, IV, sizeof(Data.IV));
  } else {
    std::memset(Data.IV, 0, sizeof(Data.IV));
  }
  std::memcpy(Data.Chain, Data.IV, sizeof(Data.Chain));

  // A zero length must not reach the loop, where it is a divisor.
  if (Key != nullptr && KeyLength > 0) {
    const auto* KeyBytes = static_cast<const std::uint8_t*>(Key);
    int Next = 0;
    // The key repeats to fill 72 bytes: a key of bytes 1, 2, 3 gives 0x01020301, then 0x02030102.
    // Bytes past the 72nd have no effect.
    for (std::uint32_t& Word : Data.P) {
      std::uint32_t KeyWord = 0;
      for (int i = 0; i < 4; ++i) {
        KeyWord = (KeyWord << 8) | KeyBytes[Next];
        Next = (Next + 1) % KeyLength;
      }
      Word ^= KeyWord;
    }
  }

  // L and R carry on from P into the S-boxes, and each call already uses the entries replaced so
  // far, so this order is fixed.
  std::uint32_t L = 0, R = 0;
  for (int i = 0; i < 18; i += 2) {
    BFEncipher(Data, L, R);
    Data.P[i] = L;
    Data.P[i + 1] = R;
  }
  for (auto& Box : Data.S) {
    for (int i = 0; i < 256; i += 2) {
      BFEncipher(Data, L, R);
      Box[i] = L;
      Box[i + 1] = R;
    }
  }
}

void BFEncrypt(TBlowfishData& Data, const void* In, void* Out) {
  std::uint8_t Block[8];
  std::memcpy(Block, In, 8);
  for (int i = 0; i < 8; ++i) Block[i] ^= Data.Chain[i];
  std::uint32_t L = LoadBigEndian(Block), R = LoadBigEndian(Block + 4);
  BFEncipher(Data, L, R);
  StoreBigEndian(L, Data.Chain);
  StoreBigEndian(R, Data.Chain + 4);
  std::memcpy(Out, Data.Chain, 8);
}

void BFDecrypt(TBlowfishData& Data, const void* In, void* Out) {
  std::uint8_t Cipher[8];
  std::memcpy(Cipher, In, 8);
  std::uint32_t L = LoadBigEndian(Cipher), R = LoadBigEndian(Cipher + 4);
  BFDecipher(Data, L, R);
  std::uint8_t Plain[8];
  StoreBigEndian(L, Plain);
  StoreBigEndian(R, Plain + 4);
  for (int i = 0; i < 8; ++i) Plain[i] ^= Data.Chain[i];
  // The chain moves on only after the XOR has used its old value.
  std::memcpy(Data.Chain, Cipher, 8);
  std::memcpy(Out, Plain, 8);
}

void BFReset(TBlowfishData& Data) {
  std::memcpy(Data.Chain, Data.IV, sizeof(Data.Chain));
}

}  // namespace vorlex
