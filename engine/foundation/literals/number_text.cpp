/*
 * Converts between decimal text and two number types, floating point and 64-bit fixed point.
 * Reading goes through ParseDecimalText, which reduces the text to a sign, significant digits and
 * a power of ten. TryTextToFloat rebuilds a plain text from these for std::from_chars, while
 * TryTextToCurr hands them to TryDecimalDigitsToCurr, which works in integers and so adds no
 * binary rounding. The readers report failure by returning false and assign the result only on
 * success.
 */
#include "engine/foundation/literals/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vorlex {

namespace {

// A decimal number as read: Digits x 10^Exponent, without leading zeros.
struct TDecimalText {
  bool Negative = false;
  // Empty when the number is zero.
  std::string Digits;
  // Already lowered by the digits after the separator: "12.50" gives Digits "1250" and Exponent
  // -2.
  std::int64_t Exponent = 0;
};

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// Checks the text against the number grammar and takes it apart.
bool ParseDecimalText(std::string_view Text, char Separator, TDecimalText& Out) {
  // Out must arrive freshly constructed, because digits are appended to it; after a false return
  // it may be partly filled.
  std::size_t I = 0;
  const std::size_t N = Text.size();
  while (I < N && Text[I] == ' ') ++I;
  if (I < N && (Text[I] == '+' || Text[I] == '-')) {
    Out.Negative = Text[I] == '-';
    ++I;
  }
  bool SeenSeparator = false;
  bool SeenDigit = false;
  std::int64_t FractionDigits = 0;
  for (; I < N; ++I) {
    const char C = Text[I];
    if (IsDigit(C)) {
      SeenDigit = true;
      if (!(Out.Digits.empty() && C == '0')) Out.Digits.push_back(C);
      if (SeenSeparator) ++FractionDigits;
    } else if (C == Separator && !SeenSeparator) {
      SeenSeparator = true;
    } else {
      // A second separator ends up here too and is refused below, because the text is then not
      // used up.
      break;
    }
  }
  if (!SeenDigit) return false;
  std::int64_t Exponent = 0;
  if (I < N && (Text[I] == 'E' || Text[I] == 'e')) {
    ++I;
    bool NegativeExponent = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) {
      NegativeExponent = Text[I] == '-';
      ++I;
    }
    // "1E" and "1E+" are not numbers.
    if (I == N || !IsDigit(Text[I])) return false;
    for (; I < N && IsDigit(Text[I]); ++I) {
      // Beyond this every value is out of range or zero anyway.
      if (Exponent < 100000000) Exponent = Exponent * 10 + (Text[I] - '0');
    }
    if (NegativeExponent) Exponent = -Exponent;
  }
  while (I < N && Text[I] == ' ') ++I;
  if (I != N) return false;
  // Fraction digits of leading zeros were dropped with them: they count all
  // the same, because the exponent is taken against the last digit.
  Out.Exponent = Exponent - FractionDigits;
  return true;
}

// Writes an unsigned number's decimal digits.
void AppendUnsigned(std::string& Out, std::uint64_t Value) {
  char Buffer[24];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, Result.ptr);
}

}  // namespace

bool TryTextToFloat(std::string_view Text, char DecimalSeparator, double& Value) {
  TDecimalText Number;
  if (!ParseDecimalText(Text, DecimalSeparator, Number)) return false;
  // A zero has no digits to put before the "e" of the rebuilt text; its sign is kept, so "-0"
  // gives negative zero.
  if (Number.Digits.empty()) {
    Value = Number.Negative ? -0.0 : 0.0;
    return true;
  }
  // The digits go in as a whole number, so the caller's separator never reaches std::from_chars,
  // which knows only the point: "12,50" becomes "1250e-2".
  std::string Canonical = Number.Digits;
  Canonical.push_back('e');
  if (Number.Exponent < 0) Canonical.push_back('-');
  AppendUnsigned(Canonical, static_cast<std::uint64_t>(std::llabs(Number.Exponent)));
  double Result = 0;
  auto [End, Error] = std::from_chars(Canonical.data(), Canonical.data() + Canonical.size(), Result,
                                      std::chars_format::scientific);
  if (Error == std::errc::result_out_of_range) {
    // The decimal exponent of the leading digit tells overflow from underflow.
    const std::int64_t Magnitude =
        Number.Exponent + static_cast<std::int64_t>(Number.Digits.size());
    // "1E400" has magnitude 401 and fails; "1E-400" has -399 and reads as zero.
    if (Magnitude > 0) return false;
    Result = 0.0;
  } else if (Error != std::errc() || End != Canonical.data() + Canonical.size()) {
    return false;
  }
  if (!std::isfinite(Result)) return false;
  Value = Number.Negative ? -Result : Result;
  return true;
}

// Builds the magnitude in unsigned integers and applies the sign last. "1.23456" arrives as digits
// 123456 with exponent -5: Shift is -1, so five digits are kept, giving 12345, and the dropped 6
// rounds this up to 12346, which is 1.2346.
bool TryDecimalDigitsToCurr(bool Negative, std::string_view Digits, std::int64_t Exponent,
                            TCurrency& Value) {
  while (!Digits.empty() && Digits.front() == '0') Digits.remove_prefix(1);
  // The negative range reaches one further, so the magnitude 2^63 is allowed only with a minus
  // sign.
  const std::uint64_t Limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (Negative ? 1u : 0u);
  std::uint64_t Magnitude = 0;
  if (!Digits.empty()) {
    const std::int64_t Shift = Exponent + 4;  // decimal places up to the fixed point
    const auto Count = static_cast<std::int64_t>(Digits.size());
    // With the leading zeros gone, more than 20 places cannot fit; the check also bounds the zero
    // loop below.
    if (Count + Shift > 20) return false;
    const std::int64_t Keep = Shift >= 0 ? Count : Count + Shift;
    // Whole ten-thousandths: the kept digits, then Shift zeros.
    for (std::int64_t K = 0; K < Keep; ++K) {
      const auto D = static_cast<std::uint64_t>(Digits[static_cast<std::size_t>(K)] - '0');
      // Tested before multiplying, so that the next step can neither wrap nor pass Limit.
      if (Magnitude > (Limit - D) / 10) return false;
      Magnitude = Magnitude * 10 + D;
    }
    for (std::int64_t K = 0; K < Shift; ++K) {
      if (Magnitude > Limit / 10) return false;
      Magnitude *= 10;
    }
    // A negative Keep means the value is below a tenth of a unit, so it stays 0. With Keep 0 the
    // first digit decides: 0.00006 becomes 0.0001, while 0.00005 goes to the even 0.
    if (Keep < Count && Keep >= 0) {
      // The dropped digits: above a half rounds up, a half goes to even.
      const char First = Digits[static_cast<std::size_t>(Keep)];
      bool RestNonZero = false;
      for (std::size_t K = static_cast<std::size_t>(Keep) + 1; K < Digits.size(); ++K)
        RestNonZero = RestNonZero || Digits[K] != '0';
      const bool RoundUp = First > '5' || (First == '5' && (RestNonZero || (Magnitude & 1u) != 0));
      if (RoundUp) {
        if (Magnitude == Limit) return false;
        ++Magnitude;
      }
    }
  }
  // Negating in unsigned arithmetic also covers 2^63, which has no positive signed counterpart.
  Value =
      Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude);
  return true;
}

bool TryTextToCurr(std::string_view Text, char DecimalSeparator, TCurrency& Value) {
  TDecimalText Number;
  if (!ParseDecimalText(Text, DecimalSeparator, Number)) return false;
  return TryDecimalDigitsToCurr(Number.Negative, Number.Digits, Number.Exponent, Value);
}

std::string FloatToText(long double Value, char DecimalSeparator) {
  std::string Out;
  if (std::isnan(Value)) return std::signbit(Value) ? "-NAN" : "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  if (Value < 0) Out.push_back('-');

  // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x.
  char Buffer[64];
  // Rounding happens before the layout is chosen, so a carry is already in the exponent:
  // 999999999999999.9 is written "1E15".
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value),
                              std::chars_format::scientific, 14);
  std::string_view Scientific(Buffer, static_cast<std::size_t>(Result.ptr - Buffer));
  const std::size_t EPos = Scientific.find('e');
  std::string Digits;
  for (char C : Scientific.substr(0, EPos))
    if (IsDigit(C)) Digits.push_back(C);
  int Exponent = 0;
  std::string_view ExponentText = Scientific.substr(EPos + 1);
  // For integers std::from_chars takes no plus sign; left in place, it would make the read fail
  // and Exponent stay 0.
  if (!ExponentText.empty() && ExponentText.front() == '+') ExponentText.remove_prefix(1);
  std::from_chars(ExponentText.data(), ExponentText.data() + ExponentText.size(), Exponent);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

  if (Exponent >= 15 || Exponent <= -5) {
    Out.push_back(Digits[0]);
    if (Digits.size() > 1) {
      Out.push_back(DecimalSeparator);
      Out.append(Digits, 1);
    }
    Out.push_back('E');
    if (Exponent < 0) Out.push_back('-');
    AppendUnsigned(Out, static_cast<std::uint64_t>(Exponent < 0 ? -Exponent : Exponent));
  } else if (Exponent >= 0) {
    const auto IntegerDigits = static_cast<std::size_t>(Exponent) + 1;
    // Puts back zeros stripped above: 1200 has digits "12" and exponent 3, so two zeros follow.
    if (Digits.size() <= IntegerDigits) {
      Out.append(Digits);
      Out.append(IntegerDigits - Digits.size(), '0');
    } else {
      Out.append(Digits, 0, IntegerDigits);
      Out.push_back(DecimalSeparator);
      Out.append(Digits, IntegerDigits);
    }
  } else {
    Out.push_back('0');
    Out.push_back(DecimalSeparator);
    // 0.00125 has exponent -3, so two zeros go before "125".
    Out.append(static_cast<std::size_t>(-Exponent - 1), '0');
    Out.append(Digits);
  }
  return Out;
}

std::string CurrToText(TCurrency Value, char DecimalSeparator) {
  std::string Out;
  std::uint64_t Magnitude = static_cast<std::uint64_t>(Value);
  if (Value < 0) {
    Out.push_back('-');
    Magnitude = 0 - Magnitude;
  }
  AppendUnsigned(Out, Magnitude / CurrencyScale);
  auto Fraction = static_cast<unsigned>(Magnitude % CurrencyScale);
  if (Fraction != 0) {
    // Four places are laid out first so that inner zeros survive: 10050 has the fraction "0050",
    // cut to "005", and gives "1.005". The cut ends because a nonzero fraction has a nonzero
    // place.
    char Places[4];
    for (int K = 3; K >= 0; --K) {
      Places[K] = static_cast<char>('0' + Fraction % 10);
      Fraction /= 10;
    }
    int Length = 4;
    while (Places[Length - 1] == '0') --Length;
    Out.push_back(DecimalSeparator);
    Out.append(Places, static_cast<std::size_t>(Length));
  }
  return Out;
}

}  // namespace vorlex
