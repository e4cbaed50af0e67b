#include "engine/foundation/literals/numeric_rounding.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vorlex {

namespace {

__extension__ typedef __int128 TInt128;

constexpr std::uint8_t kMaxFloatDecimals = 20;
constexpr std::uint8_t kMaxCurrDecimals = 4;

// Ten-thousandths in one unit of the last kept decimal.
std::int64_t CurrUnits(std::uint8_t Decimals) {
  static constexpr std::int64_t kUnits[5] = {10000, 1000, 100, 10, 1};
  return kUnits[Decimals > kMaxCurrDecimals ? kMaxCurrDecimals : Decimals];
}

// From 2^63 on an 80-bit float holds no fraction, so a value scaled this far
// (or to infinity, or not a number) is already whole at its decimals and is
// returned as it is.
bool IsWholeAtScale(long double Scaled) {
  return !(std::fabs(Scaled) < 9223372036854775808.0L);
}

[[noreturn]] void RaiseCurrOverflow() {
  throw std::overflow_error("Fixed-point overflow");
}

TCurrency CheckedCurr(TInt128 Value) {
  if (Value > std::numeric_limits<std::int64_t>::max() ||
      Value < std::numeric_limits<std::int64_t>::min())
    RaiseCurrOverflow();
  return static_cast<TCurrency>(Value);
}

}  // namespace

long double PowerFloat(long double Value, unsigned Count) {
  if (Count == 0) return 1.0L;
  if (Value == 0 || Count == 1) return Value;
  long double Result = Value;
  for (unsigned K = 1; K < Count; ++K) Result *= Value;
  return Result;
}

long double RoundFloat(long double Value, std::uint8_t Decimals) {
  if (Value == 0) return 0;
  if (Decimals > kMaxFloatDecimals) Decimals = kMaxFloatDecimals;
  // Scaled by the exact power of ten (10^20 is exact in 80 bits) rather than
  // divided by the inexact 0.1^d, which would turn exact halves such as 1.25
  // into values just below the half and round them toward zero.
  const long double Factor = PowerFloat(10.0L, Decimals);
  const long double Scaled = Value * Factor;
  if (IsWholeAtScale(Scaled)) return Value;
  // The fraction is exact; adding 0.5 instead would round in the last bit
  // and carry a value just below a half up to the next whole number.
  long double Whole = std::truncl(Scaled);
  if (std::fabs(Scaled - Whole) >= 0.5L) Whole += Value > 0 ? 1.0L : -1.0L;
  return Whole / Factor;
}

long double TruncateFloat(long double Value, std::uint8_t Decimals) {
  if (Decimals > kMaxFloatDecimals) Decimals = kMaxFloatDecimals;
  const long double Factor = PowerFloat(10.0L, Decimals);
  const long double Scaled = Value * Factor;
  if (IsWholeAtScale(Scaled)) return Value;
  return std::truncl(Scaled) / Factor;
}

long double FloorFloat(long double Value, std::uint8_t /*Decimals*/) {
  return std::truncl(Value);
}

TCurrency PowerCurr(TCurrency Value, unsigned Count) {
  if (Count == 0) return CurrencyScale;
  if (Value == 0 || Count == 1) return Value;
  TCurrency Result = Value;
  for (unsigned K = 1; K < Count; ++K) {
    const TInt128 Product = static_cast<TInt128>(Result) * Value;
    TInt128 Quotient = Product / CurrencyScale;
    const TInt128 Remainder = Product % CurrencyScale;
    // Halves go to the even neighbour; the remainder has the product's sign.
    const TInt128 Twice = (Remainder < 0 ? -Remainder : Remainder) * 2;
    if (Twice > CurrencyScale || (Twice == CurrencyScale && (Quotient & 1) != 0))
      Quotient += Product < 0 ? -1 : 1;
    Result = CheckedCurr(Quotient);
  }
  return Result;
}

TCurrency RoundCurr(TCurrency Value, std::uint8_t Decimals) {
  if (Value == 0) return 0;
  const TInt128 Units = CurrUnits(Decimals);
  const TInt128 Magnitude = Value < 0 ? -static_cast<TInt128>(Value) : static_cast<TInt128>(Value);
  const TInt128 Rounded = (Magnitude + Units / 2) / Units * Units;
  return CheckedCurr(Value < 0 ? -Rounded : Rounded);
}

TCurrency TruncateCurr(TCurrency Value, std::uint8_t Decimals) {
  return Value - Value % CurrUnits(Decimals);
}

TCurrency FloorCurr(TCurrency Value) {
  return TruncateCurr(Value, 0);
}

}  // namespace vorlex
