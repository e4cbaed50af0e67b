// The larger or smaller of two values, one pair of functions per engine value
// type (the fixed-point form is the 64-bit integer of ten-thousandths).
#pragma once

#include <cstdint>

namespace vorlex {

constexpr std::int32_t MaximumInteger(std::int32_t A, std::int32_t B) {
  return A > B ? A : B;
}
constexpr std::int32_t MinimumInteger(std::int32_t A, std::int32_t B) {
  return A < B ? A : B;
}
constexpr std::int64_t MaximumLargeInt(std::int64_t A, std::int64_t B) {
  return A > B ? A : B;
}
constexpr std::int64_t MinimumLargeInt(std::int64_t A, std::int64_t B) {
  return A < B ? A : B;
}
constexpr std::uint16_t MaximumWord(std::uint16_t A, std::uint16_t B) {
  return A > B ? A : B;
}
constexpr std::uint16_t MinimumWord(std::uint16_t A, std::uint16_t B) {
  return A < B ? A : B;
}
constexpr std::int16_t MaximumSmallInt(std::int16_t A, std::int16_t B) {
  return A > B ? A : B;
}
constexpr std::int16_t MinimumSmallInt(std::int16_t A, std::int16_t B) {
  return A < B ? A : B;
}
constexpr std::uint8_t MaximumByte(std::uint8_t A, std::uint8_t B) {
  return A > B ? A : B;
}
constexpr std::uint8_t MinimumByte(std::uint8_t A, std::uint8_t B) {
  return A < B ? A : B;
}
constexpr long double MaximumFloat(long double A, long double B) {
  return A > B ? A : B;
}
constexpr long double MinimumFloat(long double A, long double B) {
  return A < B ? A : B;
}
// Fixed point with four decimals.
constexpr std::int64_t MaximumBCD(std::int64_t A, std::int64_t B) {
  return A > B ? A : B;
}
constexpr std::int64_t MinimumBCD(std::int64_t A, std::int64_t B) {
  return A < B ? A : B;
}
// The Comp form of older tables' BCD values.
constexpr std::int64_t MaximumComp(std::int64_t A, std::int64_t B) {
  return A > B ? A : B;
}
constexpr std::int64_t MinimumComp(std::int64_t A, std::int64_t B) {
  return A < B ? A : B;
}

}  // namespace vorlex
