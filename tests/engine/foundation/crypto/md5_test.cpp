#include "engine/foundation/crypto/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

TEST(MD5Test, Rfc1321TestSuite) {
  const struct {
    const char* Text;
    const char* Digest;
  } Cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {"LXPYAD_QZS", "B028097FD4F461B5A65789121D04A741"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Hex(Case.Text), Case.Digest) << Case.Text;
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
