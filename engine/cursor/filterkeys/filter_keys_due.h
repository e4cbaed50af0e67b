// Filter keys that are due: RebuildFilterKeys only marks the keys of a set
// that wants them, and the first positioning that goes through them reads
// them. While no keys are built, a key length no index has marks them due,
// and the built-index byte then counts the single steps the tree walked
// meanwhile: a few such steps (a reposition) do not pay for reading the set.
#pragma once

#include <cstdint>

namespace vorlex {

inline constexpr std::uint16_t DueFilterKeyLength = 0xFFFF;
// Single steps the tree walks while the keys are due.
inline constexpr std::uint8_t MaxDueFilterKeySteps = 4;

}  // namespace vorlex
