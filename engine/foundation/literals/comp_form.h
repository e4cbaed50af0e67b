// The Comp form of BCD values in tables of older versions: a signed 64-bit
// integer whose decimal digits are the value's digits with its decimals,
// followed by one digit giving the number of decimals (12.50 with two
// decimals is 12502, -12.50 is -12502). Only the upgrade of older tables reads
// and writes it; values have at most 15 digits and at most 9 decimals.
#pragma once

#include <cstdint>

#include "engine/foundation/literals/number_text.h"

namespace vorlex {

// The value rounded half away from zero to the decimals, in the Comp form. A
// value that cannot be written (not finite, or too large) counts as 0.
std::int64_t FloatToComp(long double Value, std::uint8_t Decimals);
std::int64_t CurrToComp(TCurrency Value, std::uint8_t Decimals);

// The value of a Comp form.
double CompToFloat(std::int64_t Comp);
TCurrency CompToCurr(std::int64_t Comp);

}  // namespace vorlex
