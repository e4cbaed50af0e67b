// Filter keys that are due: RebuildFilterKeys only marks the keys of a set
// that wants them, and the first positioning that goes through them reads
// them; a few single steps the tree walks meanwhile (a reposition) do not
// pay for reading the set.
#pragma once

#include <cstdint>

namespace vorlex {

// Single steps the tree walks while the keys are due.
inline constexpr std::uint8_t MaxDueFilterKeySteps = 4;

}  // namespace vorlex
