#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/crypto/md5_gather.h"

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

// Copies Width bytes through a local, so that a copy whose two halves
// overlap in the target stays one load and one store each.
template <std::size_t Width>
inline void MoveWidth(std::uint8_t* To, const std::uint8_t* From) {
  std::uint8_t Bytes[Width];
  std::memcpy(Bytes, From, Width);
  std::memcpy(To, Bytes, Width);
}

// Copies Count bytes (at most 64) as its first and last 4, 8, 16 or 32 bytes,
// which may overlap. A record's runs are a few dozen bytes of varying length,
// where a call to the general copy costs more than the copy itself.
inline void CopyShort(std::uint8_t* To, const std::uint8_t* From, std::size_t Count) {
  if (Count >= 32) {
    MoveWidth<32>(To, From);
    MoveWidth<32>(To + Count - 32, From + Count - 32);
  } else if (Count >= 16) {
    MoveWidth<16>(To, From);
    MoveWidth<16>(To + Count - 16, From + Count - 16);
  } else if (Count >= 8) {
    MoveWidth<8>(To, From);
    MoveWidth<8>(To + Count - 8, From + Count - 8);
  } else if (Count >= 4) {
    MoveWidth<4>(To, From);
    MoveWidth<4>(To + Count - 4, From + Count - 4);
  } else {
    for (std::size_t i = 0; i < Count; ++i) To[i] = From[i];
  }
}

// Value as eight little-endian bytes at To.
inline void PutLittle64(std::uint8_t* To, std::uint64_t Value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(To, &Value, 8);
  } else {
    for (int i = 0; i < 8; ++i) To[i] = std::uint8_t(Value >> (8 * i));
  }
}

// The blocks that end a message with Count bytes (fewer than 64) after its
// last whole block: one, or two when the length no longer fits behind them.
inline std::size_t LastBlockCount(std::size_t Count) {
  return Count < 56 ? 1 : 2;
}

// Ends the message: its last Count bytes (fewer than 64) stand at the start
// of Last and every byte after them is zero, over LastBlockCount(Count)
// blocks. The padding byte and the message's length in bits go in, the
// blocks are counted into State, and the digest is read out of it.
TMD5Digest PadAndDigest(std::uint32_t State[4], std::uint8_t* Last, std::size_t Count,
                        std::uint64_t MessageBytes) {
  const std::size_t Blocks = LastBlockCount(Count);
  Last[Count] = 0x80;
  PutLittle64(Last + Blocks * 64 - 8, MessageBytes * 8);
  TransformBlocks(State, Last, Blocks);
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

// Clears the blocks that end a message with Count bytes after its last whole
// block. Fixed-size clears the compiler writes as a few wide stores.
inline void ClearLastBlocks(std::uint8_t* Last, std::size_t Count) {
  std::memset(Last, 0, 64);
  if (LastBlockCount(Count) == 2) std::memset(Last + 64, 0, 64);
}

// The message's last Count bytes at Tail (fewer than 64), the padding and the
// message's length in bits, counted into State; then the digest. The blocks
// are built on the stack: no context and no copy of the message's whole
// blocks.
TMD5Digest FinishDigest(std::uint32_t State[4], const std::uint8_t* Tail, std::size_t Count,
                        std::uint64_t MessageBytes) {
  alignas(16) std::uint8_t Last[128];
  ClearLastBlocks(Last, Count);
  CopyShort(Last, Tail, Count);
  return PadAndDigest(State, Last, Count, MessageBytes);
}

// Copies into Block (cleared, standing for the message's bytes from Start to
// Stop, at most 64 of them) the bytes of the pieces from Next on that fall in
// that range. Next moves past the pieces that end within it.
void GatherBlock(std::uint8_t* Block, const std::uint8_t* Source, std::size_t Start,
                 std::size_t Stop, const TMD5Piece* Pieces, std::size_t Count, std::size_t& Next) {
  for (; Next < Count; ++Next) {
    const TMD5Piece& Piece = Pieces[Next];
    if (Piece.Offset() >= Stop) return;
    const std::size_t From = Piece.Offset() > Start ? Piece.Offset() : Start;
    const std::size_t To = Piece.End() < Stop ? Piece.End() : Stop;
    if (To > From) CopyShort(Block + (From - Start), Source + From, To - From);
    if (Piece.End() > Stop) return;  // it goes on into the next block
  }
}

void InitialState(std::uint32_t State[4]) {
  State[0] = 0x67452301;
  State[1] = 0xefcdab89;
  State[2] = 0x98badcfe;
  State[3] = 0x10325476;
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
    GatherBlock(Block, Bytes, Start, Start + 64, Pieces, Count, Next);
    TransformBlocks(State, Block, 1);
    Start += 64;
  }
  const std::size_t Rest = Length - Start;
  ClearLastBlocks(Block, Rest);
  GatherBlock(Block, Bytes, Start, Length, Pieces, Count, Next);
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
