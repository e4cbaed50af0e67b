// Reading integer texts as every literal conversion reads them: optional
// leading blanks, then an optional "+" or "-" and decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorlex {

// A 32-bit integer text. Hexadecimal texts of up to 32 bits are taken as the
// bit pattern ("$FFFFFFFF" is -1). False for anything else (also for "").
bool TryReadInteger32(std::string_view Text, std::int32_t& Value);
// The same for 64 bits.
bool TryReadInteger64(std::string_view Text, std::int64_t& Value);

}  // namespace vorlex
