// Floating-point and fixed-point numbers as text, with the decimal separator
// passed in. Reading: optional leading blanks, optional sign, digits with at
// most one decimal separator (at least one digit), an optional exponent ("E"
// or "e", optional sign, digits), optional trailing blanks. Writing: the
// general form with 15 significant digits for floats and the plain form with
// at most four decimals for fixed-point values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

// A 64-bit fixed-point value: the value x 10,000 (four decimals).
using TCurrency = std::int64_t;
inline constexpr std::int64_t CurrencyScale = 10000;

// Reads a floating-point text; false when the text is not one or its value is
// beyond the 64-bit float range (a value too small for it reads as 0).
bool TryTextToFloat(std::string_view Text, char DecimalSeparator, double& Value);
// Reads a fixed-point text exactly, rounded to four decimals (halves to even);
// false when the text is not a number or the value is beyond the range.
bool TryTextToCurr(std::string_view Text, char DecimalSeparator, TCurrency& Value);

// Digits x 10^Exponent (decimal digits, leading zeros allowed, negated when
// Negative) as a fixed-point value rounded to four decimals, halves to even;
// false when the value is beyond the range.
bool TryDecimalDigitsToCurr(bool Negative, std::string_view Digits, std::int64_t Exponent,
                            TCurrency& Value);

// The general form with 15 significant digits: "0", "12.5", "0.0001", "1E15",
// "1.5E-7", "-INF", "NAN".
std::string FloatToText(long double Value, char DecimalSeparator);
// The fixed-point value with at most four decimals and no trailing zeros.
std::string CurrToText(TCurrency Value, char DecimalSeparator);

}  // namespace vorlex
