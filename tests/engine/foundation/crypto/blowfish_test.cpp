/*
 * Tests a block cipher against published codebook and CBC vectors, checks that its chain runs on
 * from block to block until it is reset, and recomputes its initial tables from pi. Two hex
 * helpers turn vector text into bytes and results back into text. The cipher tests key a context
 * with BFInit, encipher, call BFReset, then work again from the start of the chain. The pi check
 * brings its own fixed-point arithmetic, so it depends on no digits taken from the tables.
 */
#include "engine/foundation/crypto/blowfish.h"
#include "engine/foundation/crypto/blowfish_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vorlex {
namespace {

// Takes two digits at a time, so an odd last digit is dropped: "ABC" gives the single byte AB.
std::vector<std::uint8_t> FromHex(const std::string& Hex) {
  std::vector<std::uint8_t> Bytes;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) {
    Bytes.push_back(std::uint8_t(std::stoul(Hex.substr(i, 2), nullptr, 16)));
  }
  return Bytes;
}

// Writes the high half of each byte first and in upper case. The expected strings are compared as
// text, so they must be upper case too.
std::string ToHex(const std::uint8_t* Bytes, std::size_t Count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Text;
  for (std::size_t i = 0; i < Count; ++i) {
    Text += kHex[Bytes[i] >> 4];
    Text += kHex[Bytes[i] & 15];
  }
  return Text;
}

// Electronic-codebook vectors published with the algorithm (8-byte keys).
TEST(BlowfishTest, PublishedEcbVectors) {
  const struct {
    const char* Key;
    const char* Plain;
    const char* Cipher;
  } Cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
  };
  for (const auto& Case : Cases) {
    const auto Key = FromHex(Case.Key);
    const auto Plain = FromHex(Case.Plain);
    TBlowfishData Data;
    BFInit(Data, Key.data(), int(Key.size()), nullptr);
    // With a zero IV the first CBC block is a plain codebook block.
    std::uint8_t Out[8];
    BFEncrypt(Data, Plain.data(), Out);
    EXPECT_EQ(ToHex(Out, 8), Case.Cipher) << Case.Key;
    // Enciphering has moved the chain on. Deciphering has to start from the chain value that
    // enciphering started from, or Back would not match the plain block.
    BFReset(Data);
    std::uint8_t Back[8];
    BFDecrypt(Data, Out, Back);
    EXPECT_EQ(ToHex(Back, 8), Case.Plain) << Case.Key;
  }
}

TEST(BlowfishTest, PublishedCbcVector) {
  const auto Key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const auto IV = FromHex("FEDCBA9876543210");
  std::uint8_t Buffer[32] = {};
  // The text has 28 characters. The last four bytes stay zero and fill the fourth 8-byte block.
  std::memcpy(Buffer, "7654321 Now is the time for ", 28);
  std::uint8_t Original[32];
  std::memcpy(Original, Buffer, 32);

  TBlowfishData Data;
  BFInit(Data, Key.data(), int(Key.size()), IV.data());
  // Each call enciphers one block in place and leaves the chain in Data for the next, so the
  // blocks must go through in order.
  for (int i = 0; i < 32; i += 8) BFEncrypt(Data, Buffer + i, Buffer + i);
  EXPECT_EQ(ToHex(Buffer, 32), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

  BFReset(Data);
  for (int i = 0; i < 32; i += 8) BFDecrypt(Data, Buffer + i, Buffer + i);
  EXPECT_EQ(std::memcmp(Buffer, Original, 32), 0);
}

TEST(BlowfishTest, ChainCarriesAcrossBlocksUntilReset) {
  const auto Key = FromHex("00112233445566778899AABBCCDDEEFF");
  TBlowfishData Data;
  BFInit(Data, Key.data(), 16, nullptr);
  const std::uint8_t Zero[8] = {};
  std::uint8_t First[8], Second[8], AfterReset[8];
  BFEncrypt(Data, Zero, First);
  BFEncrypt(Data, Zero, Second);
  EXPECT_NE(std::memcmp(First, Second, 8), 0);
  BFReset(Data);
  BFEncrypt(Data, Zero, AfterReset);
  EXPECT_EQ(std::memcmp(First, AfterReset, 8), 0);
}

// Fixed-point number with 32-bit limbs: limb 0 is the integer part, limb i
// the i-th group of 32 fraction bits.
using TLimbs = std::vector<std::uint32_t>;

// Long division from the integer limb down, with each remainder carried into the next limb. The
// remainder is below Divisor, so every quotient fits 32 bits. For example {1, 0} divided by 2
// gives {0, 0x80000000}, one half. The last remainder is dropped, so the result is rounded down.
void DivideInPlace(TLimbs& Number, std::uint32_t Divisor) {
  std::uint64_t Remainder = 0;
  for (auto& Limb : Number) {
    const std::uint64_t Current = (Remainder << 32) | Limb;
    Limb = std::uint32_t(Current / Divisor);
    Remainder = Current % Divisor;
  }
}

// Works from the lowest limb up, with a carry of 1 or a borrow of -1. For example {1, 0} minus {0,
// 1} borrows in limb 1 and gives {0, 0xFFFFFFFF}. Value needs at least as many limbs as Sum.
void AddInPlace(TLimbs& Sum, const TLimbs& Value, bool Subtract) {
  std::int64_t Carry = 0;
  for (std::size_t i = Sum.size(); i-- > 0;) {
    std::int64_t Current = std::int64_t(Sum[i]) +
                           (Subtract ? -std::int64_t(Value[i]) : std::int64_t(Value[i])) + Carry;
    Carry = 0;
    if (Current < 0) {
      Current += std::int64_t(1) << 32;
      Carry = -1;
    } else if (Current >= (std::int64_t(1) << 32)) {
      Current -= std::int64_t(1) << 32;
      Carry = 1;
    }
    Sum[i] = std::uint32_t(Current);
  }
}

// Multiplier * arctan(1 / X) by its Taylor series.
TLimbs ArcTanInverse(std::uint32_t X, std::uint32_t Multiplier, std::size_t Limbs) {
  TLimbs Sum(Limbs, 0), Power(Limbs, 0);
  Power[0] = Multiplier;
  DivideInPlace(Power, X);
  // Power holds Multiplier / X^(2K+1): for X = 5 and Multiplier 16 it is 16/5, then 16/125. The
  // loop ends once truncation has brought every limb to zero, so X must be greater than 1.
  for (std::uint32_t K = 0;; ++K) {
    bool Zero = true;
    for (auto Limb : Power) Zero = Zero && Limb == 0;
    if (Zero) break;
    // The division by 2K+1 is done on a copy, because the next power is derived from the undivided
    // one.
    TLimbs Term = Power;
    DivideInPlace(Term, 2 * K + 1);
    AddInPlace(Sum, Term, K % 2 == 1);
    DivideInPlace(Power, X * X);
  }
  return Sum;
}

// The tables of the cipher are the fraction digits of pi; compute them here
// with Machin's formula pi = 16 atan(1/5) - 4 atan(1/239) and compare.
TEST(BlowfishTest, InitialTablesAreTheDigitsOfPi) {
  constexpr std::size_t kWords = 18 + 4 * 256;
  // Every division truncates, and the errors add up in the lowest limbs. These extra limbs take
  // them up and are not compared.
  constexpr std::size_t kGuard = 3;
  TLimbs Pi = ArcTanInverse(5, 16, 1 + kWords + kGuard);
  AddInPlace(Pi, ArcTanInverse(239, 4, 1 + kWords + kGuard), true);
  ASSERT_EQ(Pi[0], 3u);

  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(blowfish_tables::kInitialP[i], Pi[1 + i]) << "P[" << i << "]";
  }
  for (std::size_t Box = 0; Box < 4; ++Box) {
    for (std::size_t i = 0; i < 256; ++i) {
      // The boxes follow the 18 P words without a gap. The last entry, box 3 index 255, is limb
      // 1042, just before the guard limbs.
      EXPECT_EQ(blowfish_tables::kInitialS[Box][i], Pi[1 + 18 + Box * 256 + i])
          << "S" << Box << "[" << i << "]";
    }
  }
}

}  // namespace
}  // namespace vorlex
