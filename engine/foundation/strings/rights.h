// Rights sets: 32-bit masks in which right number n is bit n mod 32, as the
// database server keeps its users' rights.
#pragma once

#include <cstdint>

namespace vorlex {

constexpr bool IsRightSet(std::uint32_t Rights, int Right) {
  return (Rights >> (static_cast<unsigned>(Right) % 32) & 1u) != 0;
}

constexpr void SetRight(std::uint32_t& Rights, int Right, bool Value) {
  const std::uint32_t bit = std::uint32_t{1} << (static_cast<unsigned>(Right) % 32);
  Rights = Value ? (Rights | bit) : (Rights & ~bit);
}

}  // namespace vorlex
