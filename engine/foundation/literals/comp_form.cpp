#include "engine/foundation/literals/comp_form.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/foundation/literals/integer_text.h"
#include "engine/foundation/literals/numeric_rounding.h"

namespace vorlex {

namespace {

// The Comp form of a value that counts as 0: its digits are all 0, so only
// the number of decimals remains.
std::int64_t ZeroComp(std::uint8_t Decimals) {
  return Decimals;
}

// Integer digits, then the decimals, then the number of decimals, read as one
// 64-bit integer; a value whose digits do not fit counts as 0.
std::int64_t JoinComp(bool Negative, const std::string& Digits, std::uint8_t Decimals) {
  const bool AllZero = Digits.find_first_not_of('0') == std::string::npos;
  std::string Text = (Negative && !AllZero) ? "-" : "";
  Text += Digits;
  Text += std::to_string(Decimals);
  std::int64_t Comp = 0;
  if (TryReadInteger64(Text, Comp)) return Comp;
  return ZeroComp(Decimals);
}

// The digits of a Comp form as a number text with "." before the decimals.
std::string SplitComp(std::int64_t Comp) {
  char Buffer[24];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Comp);
  const bool Negative = Comp < 0;
  std::string_view Digits(Buffer + (Negative ? 1 : 0), Result.ptr);
  const auto Decimals = static_cast<std::size_t>(Digits.back() - '0');
  Digits.remove_suffix(1);
  // Zeros on the left up to the decimals, then the point before them.
  const std::size_t Padding = Digits.size() < Decimals ? Decimals - Digits.size() : 0;
  std::string Padded(Padding, '0');
  Padded.append(Digits);
  const std::size_t IntegerDigits = Padded.size() - Decimals;
  std::string Text(Negative ? "-" : "");
  if (IntegerDigits == 0)
    Text.push_back('0');
  else
    Text.append(Padded, 0, IntegerDigits);
  if (Decimals > 0) {
    Text.push_back('.');
    Text.append(Padded, IntegerDigits, std::string::npos);
  }
  return Text;
}

}  // namespace

std::int64_t FloatToComp(long double Value, std::uint8_t Decimals) {
  const long double Rounded = RoundFloat(Value, Decimals);
  // At most 18 digits with the decimals digit still fit the 64-bit integer.
  if (!std::isfinite(Rounded) || std::fabs(Rounded) >= 1e17L) return ZeroComp(Decimals);
  char Buffer[400];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Rounded),
                              std::chars_format::fixed, static_cast<int>(Decimals));
  std::string Digits;
  for (const char* P = Buffer; P != Result.ptr; ++P)
    if (*P != '.') Digits.push_back(*P);
  return JoinComp(Rounded < 0, Digits, Decimals);
}

std::int64_t CurrToComp(TCurrency Value, std::uint8_t Decimals) {
  TCurrency Rounded = 0;
  try {
    Rounded = RoundCurr(Value, Decimals);
  } catch (const std::overflow_error&) {
    return ZeroComp(Decimals);
  }
  std::uint64_t Magnitude = static_cast<std::uint64_t>(Rounded);
  if (Rounded < 0) Magnitude = 0 - Magnitude;
  std::string Digits = std::to_string(Magnitude / CurrencyScale);
  std::string Places = std::to_string(Magnitude % CurrencyScale + CurrencyScale).substr(1);
  if (Decimals <= 4)
    Places.resize(Decimals);
  else
    Places.append(Decimals - 4u, '0');
  Digits += Places;
  return JoinComp(Rounded < 0, Digits, Decimals);
}

double CompToFloat(std::int64_t Comp) {
  double Value = 0;
  if (!TryTextToFloat(SplitComp(Comp), '.', Value)) return 0;
  return Value;
}

TCurrency CompToCurr(std::int64_t Comp) {
  TCurrency Value = 0;
  if (!TryTextToCurr(SplitComp(Comp), '.', Value)) return 0;
  return Value;
}

}  // namespace vorlex
