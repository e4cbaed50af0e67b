// The range a cursor's index is limited to: the key images of its two ends
// and their logical positions. The tree's positioning and steps keep inside
// it while it is active.
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

// Bytes of a key image buffer: the largest key fields (4,106 bytes) with the
// 4-byte record-ID suffix of a non-unique index.
inline constexpr int MaxKeyBufferSize = 4110;

// A plain record of the range state.
struct TKeyRange {
  bool Active = false;
  std::int32_t Start = 1;  // logical position of the first key inside
  std::int32_t End = 0;    // logical position of the last key inside
  std::vector<char> StartKey = std::vector<char>(MaxKeyBufferSize);
  std::vector<char> EndKey = std::vector<char>(MaxKeyBufferSize);
};

}  // namespace vorlex
