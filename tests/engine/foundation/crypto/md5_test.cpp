#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/foundation/crypto/md5_published_vectors.h"

namespace vorlex {
namespace {

std::string Hex(const std::string& Text) {
  return MD5DigestToString(MD5String(Text));
}

// Bytes (i * 7 + 3) mod 256: the same pattern the expected digests below were
// computed from with Python's hashlib.
std::vector<std::uint8_t> Pattern(int Count) {
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) Bytes[i] = std::uint8_t((i * 7 + 3) & 255);
  return Bytes;
}

// A deliberately plain digest, written from the algorithm's definition: the
// message copied and padded as a whole, every word assembled byte by byte,
// the step constants computed from the sine, the rounds as one loop. Slow
// and independent of the engine's code, so that the two can only agree by
// both being right.
TMD5Digest ReferenceDigest(const std::uint8_t* Bytes, std::size_t Count) {
  static const int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::vector<std::uint8_t> Message(Bytes, Bytes + Count);
  Message.push_back(0x80);
  while (Message.size() % 64 != 56) Message.push_back(0);
  for (int i = 0; i < 8; ++i)
    Message.push_back(std::uint8_t((std::uint64_t(Count) * 8) >> (8 * i)));
  std::uint32_t H[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (std::size_t Block = 0; Block < Message.size(); Block += 64) {
    std::uint32_t M[16];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* W = &Message[Block + 4 * i];
      M[i] = std::uint32_t(W[0]) | std::uint32_t(W[1]) << 8 | std::uint32_t(W[2]) << 16 |
             std::uint32_t(W[3]) << 24;
    }
    std::uint32_t A = H[0], B = H[1], C = H[2], D = H[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t Mix = 0;
      int Index = 0;
      if (i < 16) {
        Mix = (B & C) | (~B & D);
        Index = i;
      } else if (i < 32) {
        Mix = (D & B) | (~D & C);
        Index = (5 * i + 1) % 16;
      } else if (i < 48) {
        Mix = B ^ C ^ D;
        Index = (3 * i + 5) % 16;
      } else {
        Mix = C ^ (B | ~D);
        Index = (7 * i) % 16;
      }
      const auto Sine =
          std::uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
      const std::uint32_t Sum = A + Mix + Sine + M[Index];
      A = D;
      D = C;
      C = B;
      B = B + ((Sum << Shifts[i]) | (Sum >> (32 - Shifts[i])));
    }
    H[0] += A;
    H[1] += B;
    H[2] += C;
    H[3] += D;
  }
  TMD5Digest Digest;
  for (int i = 0; i < 16; ++i) Digest[i] = std::uint8_t(H[i / 4] >> (8 * (i % 4)));
  return Digest;
}

TEST(MD5Test, Rfc1321TestSuite) {
  for (const auto& Case : md5vectors::Published)
    EXPECT_EQ(Hex(Case.Text), Case.Digest) << Case.Text;
  // The engine's fallback signature, whose digest every file header may carry.
  EXPECT_EQ(Hex("LXPYAD_QZS"), "B028097FD4F461B5A65789121D04A741");
}

TEST(MD5Test, PaddingBoundaries) {
  const struct {
    int Count;
    const char* Digest;
  } Cases[] = {
      {55, "52C0E574E1198DE5FE3F8F11440DCB1B"},   {56, "46C9907FC908EE68B1E7B8E71286A518"},
      {63, "A62F6D59E837867693F042F5B8F5A236"},   {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},
      {65, "70BD662E7AEFBDA85A0F7244167B7897"},   {119, "E84905D4214F4D1CA56C2CDCC152B143"},
      {120, "E3EB5A6C8669EA01A8C185B8ABC8A5DC"},  {127, "ACCE2474D6CC8302120D09C818D17EF7"},
      {128, "10B2DA1A82F16D99A81A7203FE9F02CB"},  {129, "03FEFBBCEBE2959CF2270241AAFE0250"},
      {1000, "10046F077F2082AC19676B8079F1CB1A"},
  };
  for (const auto& Case : Cases) {
    const auto Bytes = Pattern(Case.Count);
    EXPECT_EQ(MD5DigestToString(MD5Buffer(Bytes.data(), Case.Count)), Case.Digest) << Case.Count;
  }
}

TEST(MD5Test, StreamedPiecesMatchWholeBuffer) {
  const auto Bytes = Pattern(1000);
  for (int Count : {0, 1, 55, 56, 63, 64, 65, 200, 1000}) {
    const TMD5Digest Whole = MD5Buffer(Bytes.data(), Count);
    for (std::size_t Piece : {1u, 3u, 7u, 63u, 64u, 65u, 500u}) {
      TMD5Context Context;
      MD5Init(Context);
      for (std::size_t Offset = 0; Offset < std::size_t(Count); Offset += Piece) {
        const std::size_t Take = std::min(Piece, std::size_t(Count) - Offset);
        MD5Update(Context, Bytes.data() + Offset, Take);
      }
      EXPECT_TRUE(MD5DigestCompare(MD5Final(Context), Whole)) << Count << "/" << Piece;
    }
  }
}

// Random messages of every length up to a few blocks, starting at every
// alignment (the words are read straight from the caller's bytes), one-shot
// and streamed, against the plain reference.
TEST(MD5Test, EveryShortLengthAndAlignmentMatchesReference) {
  std::mt19937 Random(20261214);
  std::vector<std::uint8_t> Store(200 + 8);
  for (int Count = 0; Count <= 200; ++Count) {
    for (std::size_t Start = 0; Start < 4; ++Start) {
      for (std::uint8_t& Byte : Store) Byte = std::uint8_t(Random());
      const std::uint8_t* Bytes = Store.data() + Start;
      const TMD5Digest Expected = ReferenceDigest(Bytes, std::size_t(Count));
      EXPECT_EQ(MD5DigestToString(MD5Buffer(Bytes, Count)), MD5DigestToString(Expected))
          << Count << " at +" << Start;
      TMD5Context Context;
      MD5Init(Context);
      const std::size_t Split = std::size_t(Count) / 3;
      MD5Update(Context, Bytes, Split);
      MD5Update(Context, Bytes + Split, std::size_t(Count) - Split);
      EXPECT_TRUE(MD5DigestCompare(MD5Final(Context), Expected)) << Count << " streamed";
    }
  }
}

// The message MD5Gather stands for: Source's bytes inside the pieces, zero
// elsewhere.
std::vector<std::uint8_t> Masked(const std::vector<std::uint8_t>& Source,
                                 const std::vector<TMD5Piece>& Pieces) {
  std::vector<std::uint8_t> Message(Source.size(), 0);
  for (const TMD5Piece& Piece : Pieces)
    std::copy(Source.begin() + std::ptrdiff_t(Piece.Offset()),
              Source.begin() + std::ptrdiff_t(Piece.End()),
              Message.begin() + std::ptrdiff_t(Piece.Offset()));
  return Message;
}

// Layouts chosen at the places the gathering can go wrong: no pieces (all
// zero), one piece over everything (the source as it is), pieces that end
// or start on a block edge, cross one, cover whole blocks in the middle of a
// longer piece, and empty pieces; message lengths at the padding edges.
TEST(MD5Test, GatheredPiecesDigestTheMaskedMessage) {
  const struct {
    std::size_t Length;
    std::vector<TMD5Piece> Pieces;
  } Cases[] = {
      {0, {}},
      {15, {}},
      {15, {{0, 10}}},
      {31, {{0, 31}}},
      {55, {{0, 5}, {5, 21}, {30, 25}}},
      {56, {{1, 54}}},
      {63, {{0, 1}, {62, 1}}},
      {64, {{0, 64}}},
      {64, {{10, 0}, {20, 0}}},
      {65, {{63, 2}}},
      {120, {{0, 64}, {64, 56}}},
      {128, {{60, 8}, {127, 1}}},
      {200, {{0, 200}}},
      {200, {{3, 190}}},
      {300, {{0, 64}, {70, 130}, {256, 44}}},
      {1000, {{0, 7}, {7, 900}, {950, 50}}},
  };
  std::mt19937 Random(1215);
  for (const auto& Case : Cases) {
    std::vector<std::uint8_t> Source(Case.Length);
    for (std::uint8_t& Byte : Source) Byte = std::uint8_t(Random() | 1);  // no zero bytes
    const std::vector<std::uint8_t> Message = Masked(Source, Case.Pieces);
    EXPECT_EQ(MD5DigestToString(
                  MD5Gather(Source.data(), Case.Length, Case.Pieces.data(), Case.Pieces.size())),
              MD5DigestToString(ReferenceDigest(Message.data(), Message.size())))
        << Case.Length << " bytes in " << Case.Pieces.size() << " pieces";
  }
  // A piece over the whole message is the message itself.
  const auto Bytes = Pattern(1000);
  const TMD5Piece Whole(0, 1000);
  EXPECT_EQ(MD5DigestToString(MD5Gather(Bytes.data(), 1000, &Whole, 1)),
            "10046F077F2082AC19676B8079F1CB1A");
}

// Random layouts over a few blocks, gaps and empty pieces included. The
// bytes outside the pieces are never zero, so that taking any of them into
// the digest would show.
TEST(MD5Test, RandomGatheredLayoutsMatchReference) {
  std::mt19937 Random(20261215);
  for (int Round = 0; Round < 400; ++Round) {
    const std::size_t Length = Random() % 300;
    std::vector<std::uint8_t> Source(Length);
    for (std::uint8_t& Byte : Source) Byte = std::uint8_t(Random() | 0x80);
    std::vector<TMD5Piece> Pieces;
    std::size_t At = 0;
    while (At < Length) {
      At += Random() % 40;  // a gap, maybe none
      if (At >= Length) break;
      const std::size_t Take = std::min<std::size_t>(Random() % 150, Length - At);
      Pieces.emplace_back(At, Take);
      At += Take;
    }
    const std::vector<std::uint8_t> Message = Masked(Source, Pieces);
    ASSERT_EQ(MD5DigestToString(MD5Gather(Source.data(), Length, Pieces.data(), Pieces.size())),
              MD5DigestToString(ReferenceDigest(Message.data(), Message.size())))
        << "round " << Round << ", " << Length << " bytes in " << Pieces.size() << " pieces";
  }
}

TEST(MD5Test, ContextIsReusableAfterFinal) {
  TMD5Context Context;
  MD5Init(Context);
  MD5Update(Context, "abc", 3);
  MD5Final(Context);
  MD5Update(Context, "abc", 3);
  EXPECT_EQ(MD5DigestToString(MD5Final(Context)), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5Test, CompareAndBytesIncludingHighCodes) {
  // Engine text is cp1252 bytes; bytes above 127 must be digested as such.
  EXPECT_EQ(Hex(std::string("\xE9t\xE9", 3)), "70B06E3087350C8C4FC3F13E741879F3");
  TMD5Digest Left = MD5String("a"), Right = MD5String("a");
  EXPECT_TRUE(MD5DigestCompare(Left, Right));
  Right[15] ^= 1;
  EXPECT_FALSE(MD5DigestCompare(Left, Right));
  EXPECT_EQ(MD5DigestToString(MD5Buffer(nullptr, 0)), "D41D8CD98F00B204E9800998ECF8427E");
}

}  // namespace
}  // namespace vorlex
