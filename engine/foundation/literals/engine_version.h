// Engine versions as 64-bit fixed-point numbers with four decimals (4.25 is
// 42500), as the wire protocol, table streams and version gates carry them,
// and their texts ("4.25", "4.25 Build 5").
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// This engine's version and build number.
inline constexpr TCurrency EngineVersion = 42500;
inline constexpr std::uint32_t EngineBuildNumber = 5;

// The version with its major number before the point and the minor number as
// its decimals (4, 25 gives 4.25).
constexpr TCurrency MakeEngineVersion(std::uint32_t Major, std::uint32_t Minor) {
  return static_cast<TCurrency>(Major) * CurrencyScale + static_cast<TCurrency>(Minor) * 100;
}

// The version as a decimal number with up to four decimals, padded on the
// right with "0" to at least 4 characters ("4.25", "4.10", "4.00").
std::string EngineVersionToStr(TCurrency Version);
// The version text, " Build " and the build number ("4.25 Build 5").
std::string EngineVersionText(TCurrency Version, std::uint32_t BuildNumber);

}  // namespace vorlex
