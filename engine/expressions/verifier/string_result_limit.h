// The longest text a string function may build beyond the length of its own
// source text. REPEAT and REPLACE multiply their input; without a bound a
// filter sent by a remote client could make the server allocate gigabytes.
#pragma once

#include <cstdint>

namespace vorlex {

// 1 MiB of characters: far above any string column (512) and enough for
// generated text; a longer result raises instead of allocating.
inline constexpr std::int64_t MaxStringFunctionResult = 1 << 20;

}  // namespace vorlex
