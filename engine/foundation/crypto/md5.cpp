#include "engine/foundation/crypto/md5.h"

#include <bit>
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

// The four rounds' mixing functions, in branch-free forms: F picks C or D by
// B, G picks B or C by D.
inline std::uint32_t F(std::uint32_t B, std::uint32_t C, std::uint32_t D) {
  return D ^ (B & (C ^ D));
}
inline std::uint32_t G(std::uint32_t B, std::uint32_t C, std::uint32_t D) {
  // The two halves never share a bit, so adding them equals or-ing them,
  // and each half waits only for its own input.
  return (D & B) + (~D & C);
}
inline std::uint32_t H(std::uint32_t B, std::uint32_t C, std::uint32_t D) {
  return B ^ C ^ D;
}
inline std::uint32_t I(std::uint32_t B, std::uint32_t C, std::uint32_t D) {
  return C ^ (B | ~D);
}

// One step: A becomes B + ((A + Mix(B, C, D) + Word + Sine) <<< Shift). The
// sum that does not depend on the previous step comes first, so only the
// mix, one addition and the rotation wait for it.
template <std::uint32_t (*Mix)(std::uint32_t, std::uint32_t, std::uint32_t), int Shift, int Step>
inline void Round(std::uint32_t& A, std::uint32_t B, std::uint32_t C, std::uint32_t D,
                  std::uint32_t Word) {
  A = B + std::rotl((A + Word + kSine[Step]) + Mix(B, C, D), Shift);
}

// The sixteen little-endian words of a block.
inline void LoadWords(const std::uint8_t* Block, std::uint32_t X[16]) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(X, Block, 64);
  } else {
    for (int i = 0; i < 16; ++i) {
      X[i] = std::uint32_t(Block[i * 4]) | (std::uint32_t(Block[i * 4 + 1]) << 8) |
             (std::uint32_t(Block[i * 4 + 2]) << 16) | (std::uint32_t(Block[i * 4 + 3]) << 24);
    }
  }
}

// The 64 steps written out: fixed word indexes, shifts and constants, so the
// compiler keeps the state in registers and nothing branches per step.
void TransformBlock(std::uint32_t State[4], const std::uint8_t* Block) {
  std::uint32_t X[16];
  LoadWords(Block, X);
  std::uint32_t A = State[0], B = State[1], C = State[2], D = State[3];

  Round<F, 7, 0>(A, B, C, D, X[0]);
  Round<F, 12, 1>(D, A, B, C, X[1]);
  Round<F, 17, 2>(C, D, A, B, X[2]);
  Round<F, 22, 3>(B, C, D, A, X[3]);
  Round<F, 7, 4>(A, B, C, D, X[4]);
  Round<F, 12, 5>(D, A, B, C, X[5]);
  Round<F, 17, 6>(C, D, A, B, X[6]);
  Round<F, 22, 7>(B, C, D, A, X[7]);
  Round<F, 7, 8>(A, B, C, D, X[8]);
  Round<F, 12, 9>(D, A, B, C, X[9]);
  Round<F, 17, 10>(C, D, A, B, X[10]);
  Round<F, 22, 11>(B, C, D, A, X[11]);
  Round<F, 7, 12>(A, B, C, D, X[12]);
  Round<F, 12, 13>(D, A, B, C, X[13]);
  Round<F, 17, 14>(C, D, A, B, X[14]);
  Round<F, 22, 15>(B, C, D, A, X[15]);

  Round<G, 5, 16>(A, B, C, D, X[1]);
  Round<G, 9, 17>(D, A, B, C, X[6]);
  Round<G, 14, 18>(C, D, A, B, X[11]);
  Round<G, 20, 19>(B, C, D, A, X[0]);
  Round<G, 5, 20>(A, B, C, D, X[5]);
  Round<G, 9, 21>(D, A, B, C, X[10]);
  Round<G, 14, 22>(C, D, A, B, X[15]);
  Round<G, 20, 23>(B, C, D, A, X[4]);
  Round<G, 5, 24>(A, B, C, D, X[9]);
  Round<G, 9, 25>(D, A, B, C, X[14]);
  Round<G, 14, 26>(C, D, A, B, X[3]);
  Round<G, 20, 27>(B, C, D, A, X[8]);
  Round<G, 5, 28>(A, B, C, D, X[13]);
  Round<G, 9, 29>(D, A, B, C, X[2]);
  Round<G, 14, 30>(C, D, A, B, X[7]);
  Round<G, 20, 31>(B, C, D, A, X[12]);

  Round<H, 4, 32>(A, B, C, D, X[5]);
  Round<H, 11, 33>(D, A, B, C, X[8]);
  Round<H, 16, 34>(C, D, A, B, X[11]);
  Round<H, 23, 35>(B, C, D, A, X[14]);
  Round<H, 4, 36>(A, B, C, D, X[1]);
  Round<H, 11, 37>(D, A, B, C, X[4]);
  Round<H, 16, 38>(C, D, A, B, X[7]);
  Round<H, 23, 39>(B, C, D, A, X[10]);
  Round<H, 4, 40>(A, B, C, D, X[13]);
  Round<H, 11, 41>(D, A, B, C, X[0]);
  Round<H, 16, 42>(C, D, A, B, X[3]);
  Round<H, 23, 43>(B, C, D, A, X[6]);
  Round<H, 4, 44>(A, B, C, D, X[9]);
  Round<H, 11, 45>(D, A, B, C, X[12]);
  Round<H, 16, 46>(C, D, A, B, X[15]);
  Round<H, 23, 47>(B, C, D, A, X[2]);

  Round<I, 6, 48>(A, B, C, D, X[0]);
  Round<I, 10, 49>(D, A, B, C, X[7]);
  Round<I, 15, 50>(C, D, A, B, X[14]);
  Round<I, 21, 51>(B, C, D, A, X[5]);
  Round<I, 6, 52>(A, B, C, D, X[12]);
  Round<I, 10, 53>(D, A, B, C, X[3]);
  Round<I, 15, 54>(C, D, A, B, X[10]);
  Round<I, 21, 55>(B, C, D, A, X[1]);
  Round<I, 6, 56>(A, B, C, D, X[8]);
  Round<I, 10, 57>(D, A, B, C, X[15]);
  Round<I, 15, 58>(C, D, A, B, X[6]);
  Round<I, 21, 59>(B, C, D, A, X[13]);
  Round<I, 6, 60>(A, B, C, D, X[4]);
  Round<I, 10, 61>(D, A, B, C, X[11]);
  Round<I, 15, 62>(C, D, A, B, X[2]);
  Round<I, 21, 63>(B, C, D, A, X[9]);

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
