// What the single-message digest and the many-message digest share: the
// step constants, the initial state, and the building of a block from a
// message's scattered bytes and of the blocks that end a message.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/crypto/md5_gather.h"

namespace vorlex::md5blocks {

// The constant added at each of the 64 steps.
inline constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The state every message starts from.
inline constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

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

// Clears the blocks that end a message with Count bytes after its last whole
// block. Fixed-size clears the compiler writes as a few wide stores.
inline void ClearLastBlocks(std::uint8_t* Last, std::size_t Count) {
  std::memset(Last, 0, 64);
  if (LastBlockCount(Count) == 2) std::memset(Last + 64, 0, 64);
}

// Puts the padding byte after the message's last Count bytes (fewer than 64,
// standing at the start of Last, which is cleared past them over
// LastBlockCount(Count) blocks) and the message's length in bits at the end.
inline void PadLastBlocks(std::uint8_t* Last, std::size_t Count, std::uint64_t MessageBytes) {
  Last[Count] = 0x80;
  PutLittle64(Last + LastBlockCount(Count) * 64 - 8, MessageBytes * 8);
}

// Copies into Block (cleared, standing for the message's bytes from Start to
// Stop, at most 64 of them) the bytes of the pieces from Next on that fall in
// that range. Next moves past the pieces that end within it.
inline void GatherBlock(std::uint8_t* Block, const std::uint8_t* Source, std::size_t Start,
                        std::size_t Stop, const TMD5Piece* Pieces, std::size_t Count,
                        std::size_t& Next) {
  for (; Next < Count; ++Next) {
    const TMD5Piece& Piece = Pieces[Next];
    if (Piece.Offset() >= Stop) return;
    const std::size_t From = Piece.Offset() > Start ? Piece.Offset() : Start;
    const std::size_t To = Piece.End() < Stop ? Piece.End() : Stop;
    if (To > From) CopyShort(Block + (From - Start), Source + From, To - From);
    if (Piece.End() > Stop) return;  // it goes on into the next block
  }
}

}  // namespace vorlex::md5blocks
