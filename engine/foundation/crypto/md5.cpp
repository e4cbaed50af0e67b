#include "engine/foundation/crypto/md5.h"

#include <cstring>

namespace vorlex {

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

inline std::uint32_t RotateLeft(std::uint32_t Value, int Count) {
  return (Value << Count) | (Value >> (32 - Count));
}

void TransformBlock(std::uint32_t State[4], const std::uint8_t* Block) {
  std::uint32_t X[16];
  for (int i = 0; i < 16; ++i) {
    X[i] = std::uint32_t(Block[i * 4]) | (std::uint32_t(Block[i * 4 + 1]) << 8) |
           (std::uint32_t(Block[i * 4 + 2]) << 16) | (std::uint32_t(Block[i * 4 + 3]) << 24);
  }
  std::uint32_t A = State[0], B = State[1], C = State[2], D = State[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t F;
    int G;
    if (i < 16) {
      F = (B & C) | (~B & D);
      G = i;
    } else if (i < 32) {
      F = (D & B) | (~D & C);
      G = (5 * i + 1) & 15;
    } else if (i < 48) {
      F = B ^ C ^ D;
      G = (3 * i + 5) & 15;
    } else {
      F = C ^ (B | ~D);
      G = (7 * i) & 15;
    }
    const std::uint32_t Next = B + RotateLeft(A + F + kSine[i] + X[G], kShift[i]);
    A = D;
    D = C;
    C = B;
    B = Next;
  }
  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
}

}  // namespace

void MD5Init(TMD5Context& Context) {
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
  Context.Length = 0;
  std::memset(Context.Pending, 0, sizeof(Context.Pending));
}

void MD5Update(TMD5Context& Context, const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
  std::size_t Used = std::size_t(Context.Length & 63);
  Context.Length += Count;
  if (Used > 0) {
    const std::size_t Take = Count < 64 - Used ? Count : 64 - Used;
    std::memcpy(Context.Pending + Used, Bytes, Take);
    Used += Take;
    Bytes += Take;
    Count -= Take;
    if (Used < 64) return;
    TransformBlock(Context.State, Context.Pending);
  }
  while (Count >= 64) {
    TransformBlock(Context.State, Bytes);
    Bytes += 64;
    Count -= 64;
  }
  if (Count > 0) std::memcpy(Context.Pending, Bytes, Count);
}

TMD5Digest MD5Final(TMD5Context& Context) {
  const std::uint64_t BitLength = Context.Length * 8;
  std::uint8_t Padding[72] = {0x80};
  const std::size_t Used = std::size_t(Context.Length & 63);
  const std::size_t PadLength = Used < 56 ? 56 - Used : 120 - Used;
  MD5Update(Context, Padding, PadLength);
  std::uint8_t LengthBytes[8];
  for (int i = 0; i < 8; ++i) LengthBytes[i] = std::uint8_t(BitLength >> (8 * i));
  MD5Update(Context, LengthBytes, 8);
  TMD5Digest Digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) Digest[i * 4 + j] = std::uint8_t(Context.State[i] >> (8 * j));
  }
  MD5Init(Context);
  return Digest;
}

TMD5Digest MD5Buffer(const void* Buffer, int Count) {
  TMD5Context Context;
  MD5Init(Context);
  if (Count > 0) MD5Update(Context, Buffer, std::size_t(Count));
  return MD5Final(Context);
}

TMD5Digest MD5String(const std::string& Text) {
  return MD5Buffer(Text.data(), int(Text.size()));
}

bool MD5DigestCompare(const TMD5Digest& Left, const TMD5Digest& Right) {
  return Left == Right;
}

std::string MD5DigestToString(const TMD5Digest& Digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Text(32, '0');
  for (std::size_t i = 0; i < Digest.size(); ++i) {
    Text[i * 2] = kHex[Digest[i] >> 4];
    Text[i * 2 + 1] = kHex[Digest[i] & 15];
  }
  return Text;
}

}  // namespace vorlex
