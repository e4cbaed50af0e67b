// The order of two key images compared as unsigned bytes, as memcmp orders
// them, in line. The keys a join or a walk compares on every row are short
// (an integer column's image and a record ID: five to thirteen bytes), and
// a call into the library's memcmp costs more than the comparison: eight
// bytes are read at a time as one big-endian word, so that the order of
// the words is the order of the bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

namespace keybytes {

inline std::uint64_t Word(const char* At) {
  std::uint64_t Value = 0;
  std::memcpy(&Value, At, sizeof Value);
  if constexpr (std::endian::native == std::endian::little) Value = __builtin_bswap64(Value);
  return Value;
}

inline std::uint32_t HalfWord(const char* At) {
  std::uint32_t Value = 0;
  std::memcpy(&Value, At, sizeof Value);
  if constexpr (std::endian::native == std::endian::little) Value = __builtin_bswap32(Value);
  return Value;
}

}  // namespace keybytes

// Below zero, zero or above zero as A's first Length bytes order before,
// equal to or after B's (only the sign counts, as with memcmp).
[[gnu::always_inline]] inline int CompareKeyBytes(const char* A, const char* B,
                                                  std::size_t Length) {
  for (; Length >= 8; Length -= 8, A += 8, B += 8) {
    const std::uint64_t X = keybytes::Word(A);
    const std::uint64_t Y = keybytes::Word(B);
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (Length >= 4) {
    const std::uint32_t X = keybytes::HalfWord(A);
    const std::uint32_t Y = keybytes::HalfWord(B);
    if (X != Y) return X < Y ? -1 : 1;
    Length -= 4;
    A += 4;
    B += 4;
  }
  for (; Length > 0; --Length, ++A, ++B) {
    const auto X = static_cast<unsigned char>(*A);
    const auto Y = static_cast<unsigned char>(*B);
    if (X != Y) return X < Y ? -1 : 1;
  }
  return 0;
}

// Two whole keys of Tree's index in its order, as CompareWholeKeys orders
// them (only the sign counts), with keys that order as bytes compared in
// line.
[[gnu::always_inline]] inline int CompareTreeKeys(TIndexTree& Tree, const char* A, const char* B) {
  return Tree.ComparesKeysAsBytes() ? CompareKeyBytes(A, B, Tree.GetKeyLength())
                                    : Tree.CompareWholeKeys(A, B);
}

}  // namespace vorlex
