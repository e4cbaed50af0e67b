#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_blocks.h"
#include "engine/foundation/crypto/md5_gather.h"

#include <bit>
#include <cstring>

namespace vorlex {

namespace {

using md5blocks::kSine;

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

// Word K of a block, little-endian, read straight from the caller's bytes
// (no copy of the block): on little-endian machines this is one load the
// compiler folds into the addition that uses it.
template <int K>
inline std::uint32_t Word(const std::uint8_t* Block) {
  const std::uint8_t* At = Block + 4 * K;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t Value;
    std::memcpy(&Value, At, 4);
    return Value;
  } else {
    return std::uint32_t(At[0]) | (std::uint32_t(At[1]) << 8) | (std::uint32_t(At[2]) << 16) |
           (std::uint32_t(At[3]) << 24);
  }
}

// Count consecutive 64-byte blocks into State. The 64 steps are written out:
// fixed word indexes, shifts and constants, so the compiler keeps the state in
// registers across all the blocks and nothing branches per step.
void TransformBlocks(std::uint32_t State[4], const std::uint8_t* Block, std::size_t Count) {
  std::uint32_t S0 = State[0], S1 = State[1], S2 = State[2], S3 = State[3];
  for (; Count > 0; --Count, Block += 64) {
    std::uint32_t A = S0, B = S1, C = S2, D = S3;

    Round<F, 7, 0>(A, B, C, D, Word<0>(Block));
    Round<F, 12, 1>(D, A, B, C, Word<1>(Block));
    Round<F, 17, 2>(C, D, A, B, Word<2>(Block));
    Round<F, 22, 3>(B, C, D, A, Word<3>(Block));
    Round<F, 7, 4>(A, B, C, D, Word<4>(Block));
    Round<F, 12, 5>(D, A, B, C, Word<5>(Block));
    Round<F, 17, 6>(C, D, A, B, Word<6>(Block));
    Round<F, 22, 7>(B, C, D, A, Word<7>(Block));
    Round<F, 7, 8>(A, B, C, D, Word<8>(Block));
    Round<F, 12, 9>(D, A, B, C, Word<9>(Block));
    Round<F, 17, 10>(C, D, A, B, Word<10>(Block));
    Round<F, 22, 11>(B, C, D, A, Word<11>(Block));
    Round<F, 7, 12>(A, B, C, D, Word<12>(Block));
    Round<F, 12, 13>(D, A, B, C, Word<13>(Block));
    Round<F, 17, 14>(C, D, A, B, Word<14>(Block));
    Round<F, 22, 15>(B, C, D, A, Word<15>(Block));

    Round<G, 5, 16>(A, B, C, D, Word<1>(Block));
    Round<G, 9, 17>(D, A, B, C, Word<6>(Block));
    Round<G, 14, 18>(C, D, A, B, Word<11>(Block));
    Round<G, 20, 19>(B, C, D, A, Word<0>(Block));
    Round<G, 5, 20>(A, B, C, D, Word<5>(Block));
    Round<G, 9, 21>(D, A, B, C, Word<10>(Block));
    Round<G, 14, 22>(C, D, A, B, Word<15>(Block));
    Round<G, 20, 23>(B, C, D, A, Word<4>(Block));
    Round<G, 5, 24>(A, B, C, D, Word<9>(Block));
    Round<G, 9, 25>(D, A, B, C, Word<14>(Block));
    Round<G, 14, 26>(C, D, A, B, Word<3>(Block));
    Round<G, 20, 27>(B, C, D, A, Word<8>(Block));
    Round<G, 5, 28>(A, B, C, D, Word<13>(Block));
    Round<G, 9, 29>(D, A, B, C, Word<2>(Block));
    Round<G, 14, 30>(C, D, A, B, Word<7>(Block));
    Round<G, 20, 31>(B, C, D, A, Word<12>(Block));

    Round<H, 4, 32>(A, B, C, D, Word<5>(Block));
    Round<H, 11, 33>(D, A, B, C, Word<8>(Block));
    Round<H, 16, 34>(C, D, A, B, Word<11>(Block));
    Round<H, 23, 35>(B, C, D, A, Word<14>(Block));
    Round<H, 4, 36>(A, B, C, D, Word<1>(Block));
    Round<H, 11, 37>(D, A, B, C, Word<4>(Block));
    Round<H, 16, 38>(C, D, A, B, Word<7>(Block));
    Round<H, 23, 39>(B, C, D, A, Word<10>(Block));
    Round<H, 4, 40>(A, B, C, D, Word<13>(Block));
    Round<H, 11, 41>(D, A, B, C, Word<0>(Block));
    Round<H, 16, 42>(C, D, A, B, Word<3>(Block));
    Round<H, 23, 43>(B, C, D, A, Word<6>(Block));
    Round<H, 4, 44>(A, B, C, D, Word<9>(Block));
    Round<H, 11, 45>(D, A, B, C, Word<12>(Block));
    Round<H, 16, 46>(C, D, A, B, Word<15>(Block));
    Round<H, 23, 47>(B, C, D, A, Word<2>(Block));

    Round<I, 6, 48>(A, B, C, D, Word<0>(Block));
    Round<I, 10, 49>(D, A, B, C, Word<7>(Block));
    Round<I, 15, 50>(C, D, A, B, Word<14>(Block));
    Round<I, 21, 51>(B, C, D, A, Word<5>(Block));
    Round<I, 6, 52>(A, B, C, D, Word<12>(Block));
    Round<I, 10, 53>(D, A, B, C, Word<3>(Block));
    Round<I, 15, 54>(C, D, A, B, Word<10>(Block));
    Round<I, 21, 55>(B, C, D, A, Word<1>(Block));
    Round<I, 6, 56>(A, B, C, D, Word<8>(Block));
    Round<I, 10, 57>(D, A, B, C, Word<15>(Block));
    Round<I, 15, 58>(C, D, A, B, Word<6>(Block));
    Round<I, 21, 59>(B, C, D, A, Word<13>(Block));
    Round<I, 6, 60>(A, B, C, D, Word<4>(Block));
    Round<I, 10, 61>(D, A, B, C, Word<11>(Block));
    Round<I, 15, 62>(C, D, A, B, Word<2>(Block));
    Round<I, 21, 63>(B, C, D, A, Word<9>(Block));

    S0 += A;
    S1 += B;
    S2 += C;
    S3 += D;
  }
  State[0] = S0;
  State[1] = S1;
  State[2] = S2;
  State[3] = S3;
}

// Ends the message: its last Count bytes (fewer than 64) stand at the start
// of Last and every byte after them is zero, over LastBlockCount(Count)
// blocks. The padding byte and the message's length in bits go in, the
// blocks are counted into State, and the digest is read out of it.
TMD5Digest PadAndDigest(std::uint32_t State[4], std::uint8_t* Last, std::size_t Count,
                        std::uint64_t MessageBytes) {
  md5blocks::PadLastBlocks(Last, Count, MessageBytes);
  TransformBlocks(State, Last, md5blocks::LastBlockCount(Count));
  TMD5Digest Digest;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(Digest.data(), State, 16);
  } else {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) Digest[i * 4 + j] = std::uint8_t(State[i] >> (8 * j));
    }
  }
  return Digest;
}

// The message's last Count bytes at Tail (fewer than 64), the padding and the
// message's length in bits, counted into State; then the digest. The blocks
// are built on the stack: no context and no copy of the message's whole
// blocks.
TMD5Digest FinishDigest(std::uint32_t State[4], const std::uint8_t* Tail, std::size_t Count,
                        std::uint64_t MessageBytes) {
  alignas(16) std::uint8_t Last[128];
  md5blocks::ClearLastBlocks(Last, Count);
  md5blocks::CopyShort(Last, Tail, Count);
  return PadAndDigest(State, Last, Count, MessageBytes);
}

void InitialState(std::uint32_t State[4]) {
  std::memcpy(State, md5blocks::kInitialState, sizeof md5blocks::kInitialState);
}

}  // namespace

void MD5Init(TMD5Context& Context) {
  InitialState(Context.State);
  // Pending holds nothing until Update puts bytes there: only the bytes
  // below Length mod 64 are ever read.
  Context.Length = 0;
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
    TransformBlocks(Context.State, Context.Pending, 1);
  }
  const std::size_t Whole = Count / 64;
  if (Whole > 0) TransformBlocks(Context.State, Bytes, Whole);
  Bytes += Whole * 64;
  Count -= Whole * 64;
  if (Count > 0) std::memcpy(Context.Pending, Bytes, Count);
}

TMD5Digest MD5Final(TMD5Context& Context) {
  const TMD5Digest Digest = FinishDigest(Context.State, Context.Pending,
                                         std::size_t(Context.Length & 63), Context.Length);
  MD5Init(Context);
  return Digest;
}

TMD5Digest MD5Buffer(const void* Buffer, int Count) {
  // The whole blocks straight from the caller's bytes, the rest with the
  // padding: a record's hash is one block counted once.
  std::uint32_t State[4];
  InitialState(State);
  const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
  const std::size_t Length = Count > 0 ? std::size_t(Count) : 0;
  const std::size_t Whole = Length / 64;
  if (Whole > 0) TransformBlocks(State, Bytes, Whole);
  return FinishDigest(State, Bytes + Whole * 64, Length - Whole * 64, Length);
}

TMD5Digest MD5Gather(const void* Source, std::size_t Length, const TMD5Piece* Pieces,
                     std::size_t Count) {
  std::uint32_t State[4];
  InitialState(State);
  const auto* Bytes = static_cast<const std::uint8_t*>(Source);
  alignas(16) std::uint8_t Block[128];
  std::size_t Start = 0;
  std::size_t Next = 0;
  while (Length - Start >= 64) {
    if (Next < Count && Pieces[Next].Offset() <= Start && Pieces[Next].End() >= Start + 64) {
      // The piece covers this block and maybe more: those blocks are the
      // source's own bytes.
      const std::size_t Whole = (Pieces[Next].End() - Start) / 64;
      TransformBlocks(State, Bytes + Start, Whole);
      Start += Whole * 64;
      if (Pieces[Next].End() == Start) ++Next;
      continue;
    }
    std::memset(Block, 0, 64);
    md5blocks::GatherBlock(Block, Bytes, Start, Start + 64, Pieces, Count, Next);
    TransformBlocks(State, Block, 1);
    Start += 64;
  }
  const std::size_t Rest = Length - Start;
  md5blocks::ClearLastBlocks(Block, Rest);
  md5blocks::GatherBlock(Block, Bytes, Start, Length, Pieces, Count, Next);
  return PadAndDigest(State, Block, Rest, Length);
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
