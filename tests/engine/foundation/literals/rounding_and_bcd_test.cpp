// Rounding of floats and fixed-point values (half away from zero where the
// functions round, halves to even where values are scaled), BCD and Comp forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/comp_form.h"
#include "engine/foundation/literals/numeric_rounding.h"

namespace vorlex {
namespace {

// Currency values count ten-thousandths in 64 bits, so the limits are 922337203685477.5807 and
// -922337203685477.5808.
constexpr TCurrency kMaxCurr = std::numeric_limits<std::int64_t>::max();
constexpr TCurrency kMinCurr = std::numeric_limits<std::int64_t>::min();

TEST(RoundFloat, HalvesGoAwayFromZero) {
  struct TCase {
    long double Value;
    std::uint8_t Decimals;
    long double Expected;
  };
  const TCase Cases[] = {
      {2.5L, 0, 3.0L},    {-2.5L, 0, -3.0L},    {-2.4L, 0, -2.0L}, {0.5L, 0, 1.0L},
      {1.5L, 0, 2.0L},    {0.0L, 5, 0.0L},      {1.25L, 1, 1.3L},  {-1.25L, 1, -1.3L},
      {1.234L, 2, 1.23L}, {-1.236L, 2, -1.24L}, {1e20L, 2, 1e20L},
  };
  // A tolerance is needed because decimals such as 1.3 have no exact binary form.
  for (const auto& C : Cases)
    EXPECT_NEAR(RoundFloat(C.Value, C.Decimals), C.Expected, 1e-15L)
        << static_cast<double>(C.Value) << " " << int{C.Decimals};
  // More than 20 decimals count as 20.
  EXPECT_EQ(RoundFloat(1.0L / 3.0L, 25), RoundFloat(1.0L / 3.0L, 20));
  // Shows that the limit is really 20: a lower limit would satisfy the equality above as well.
  EXPECT_NE(RoundFloat(1.0L / 3.0L, 20), RoundFloat(1.0L / 3.0L, 19));
}

TEST(RoundFloat, ExactAtTheEdgesOfThe80BitMantissa) {
  // Just below a half: adding 0.5 would round up to the next whole number.
  const long double BelowHalf = std::nextafter(0.5L, 0.0L);
  EXPECT_EQ(RoundFloat(BelowHalf, 0), 0.0L);
  // Floating-point comparison treats -0.0 and 0.0 as equal, so the sign of the zero is left open
  // here.
  EXPECT_EQ(RoundFloat(-BelowHalf, 0), 0.0L);
  EXPECT_EQ(RoundFloat(std::nextafter(2.5L, 0.0L), 0), 2.0L);
  // From 2^63 on every value is whole: it stays as it is (an odd one too).
  const long double Odd = 9223372036854775809.0L;  // 2^63 + 1
  // Values are spaced 1 apart here, so adding 0.5 would be a tie between 2^63 + 1 and 2^63 + 2 and
  // would go to the even one. The literal needs all 64 mantissa bits.
  EXPECT_EQ(RoundFloat(Odd, 0), Odd);
  EXPECT_EQ(RoundFloat(-Odd, 0), -Odd);
  // Scaling a huge value must not overflow into infinity.
  const long double Huge = std::numeric_limits<long double>::max() / 8;
  EXPECT_EQ(RoundFloat(Huge, 20), Huge);
  EXPECT_EQ(TruncateFloat(-Huge, 20), -Huge);
  EXPECT_TRUE(std::isinf(RoundFloat(std::numeric_limits<long double>::infinity(), 2)));
}

TEST(TruncateAndFloorFloat, CutTowardZero) {
  EXPECT_NEAR(TruncateFloat(1.2399L, 2), 1.23L, 1e-15L);
  EXPECT_NEAR(TruncateFloat(-1.2399L, 2), -1.23L, 1e-15L);
  EXPECT_EQ(TruncateFloat(-7.9L, 0), -7.0L);
  // Beyond the 64-bit range the value is whole already and stays as it is.
  EXPECT_EQ(TruncateFloat(1e30L, 2), 1e30L);
  // NaN compares unequal to itself, so equality cannot be used.
  EXPECT_TRUE(std::isnan(TruncateFloat(std::numeric_limits<long double>::quiet_NaN(), 2)));
  // A mathematical floor would give -8; this one drops the fraction and keeps the sign's side. The
  // 3 passed here does not keep any decimals.
  EXPECT_EQ(FloorFloat(-7.9L, 3), -7.0L);
  EXPECT_EQ(FloorFloat(7.9L), 7.0L);
}

TEST(PowerFloat, RepeatedMultiplication) {
  EXPECT_EQ(PowerFloat(2.0L, 0), 1.0L);
  EXPECT_EQ(PowerFloat(0.0L, 0), 1.0L);
  EXPECT_EQ(PowerFloat(0.0L, 5), 0.0L);
  EXPECT_EQ(PowerFloat(3.0L, 1), 3.0L);
  EXPECT_EQ(PowerFloat(2.0L, 10), 1024.0L);
  EXPECT_EQ(PowerFloat(-2.0L, 3), -8.0L);
  EXPECT_EQ(PowerFloat(10.0L, 20), 1e20L);
}

TEST(RoundCurr, HalvesGoAwayFromZero) {
  struct TCase {
    TCurrency Value;
    std::uint8_t Decimals;
    TCurrency Expected;
  };
  const TCase Cases[] = {
      {12346, 2, 12300},    // 1.2346 -> 1.23
      {12350, 2, 12400},    // 1.2350 -> 1.24
      {-12350, 2, -12400},  // -1.2350 -> -1.24
      {25000, 0, 30000},
      {-25000, 0, -30000},
      {-24999, 0, -20000},
      {15, 3, 20},
      {12345, 4, 12345},
      {12345, 9, 12345},  // at most 4
      {0, 2, 0},
      {kMaxCurr, 4, kMaxCurr},
      {kMinCurr + 9, 3, kMinCurr + 8},  // -922337203685477.5799 -> ...5800
  };
  // The values count ten-thousandths: {15, 3, 20} is 0.0015 rounded to 0.002.
  for (const auto& C : Cases)
    EXPECT_EQ(RoundCurr(C.Value, C.Decimals), C.Expected) << C.Value << " " << int{C.Decimals};
  // Rounding up to 922337203685478.0000 passes the upper limit, so the result cannot be stored.
  EXPECT_THROW(RoundCurr(kMaxCurr, 0), std::overflow_error);
  // The last digit 8 would round to -922337203685477.5810, two ten-thousandths below the lower
  // limit.
  EXPECT_THROW(RoundCurr(kMinCurr, 3), std::overflow_error);
}

TEST(TruncateCurr, CutsTowardZero) {
  EXPECT_EQ(TruncateCurr(-12399, 2), -12300);
  EXPECT_EQ(TruncateCurr(12399, 2), 12300);
  EXPECT_EQ(TruncateCurr(12399, 7), 12399);
  // Dropping .5808 moves the value toward zero, so cutting cannot leave the range even at the
  // lowest value.
  EXPECT_EQ(TruncateCurr(kMinCurr, 0), kMinCurr + 5808);
  // -1.9999 becomes -1, not -2: the currency form also cuts toward zero.
  EXPECT_EQ(FloorCurr(-19999), -10000);
  EXPECT_EQ(FloorCurr(19999), 10000);
}

// A product of two scaled values carries the scale twice and is divided by 10000 again: 1000 *
// 1000 / 10000 = 100. For the same reason exponent 0 gives 10000, which is 1.0000.
TEST(PowerCurr, EachProductRoundedToFourDecimalsHalvesToEven) {
  EXPECT_EQ(PowerCurr(12345, 0), 10000);
  EXPECT_EQ(PowerCurr(0, 3), 0);
  EXPECT_EQ(PowerCurr(12345, 1), 12345);
  EXPECT_EQ(PowerCurr(1000, 2), 100);  // 0.1^2
  EXPECT_EQ(PowerCurr(1000, 4), 1);    // 0.1^4
  EXPECT_EQ(PowerCurr(1000, 5), 0);    // 0.00001 -> 0
  // 150 * 150 / 10000 = 2.25, which is no half and goes to 2.
  EXPECT_EQ(PowerCurr(150, 2), 2);     // 0.000225 -> 0.0002
  EXPECT_EQ(PowerCurr(-250, 2), 6);    // 0.000625 -> 0.0006
  EXPECT_EQ(PowerCurr(-20000, 3), -80000);
  // 0.5^n rounded at every step: 0.00195 -> 0.0020 at n = 9 and 0.00025 ->
  // 0.0002 at n = 12, halves to the even neighbour both times.
  EXPECT_EQ(PowerCurr(5000, 9), 20);
  // The steps in ten-thousandths are 5000, 2500, 1250, 625, 312 (from 312.5), 156, 78, 39, 20
  // (from 19.5), 10, 5, 2 (from 2.5), 1. Rounding once at the end would hide the early ties, and a
  // negative base must meet the same ones.
  EXPECT_EQ(PowerCurr(-5000, 9), -20);
  EXPECT_EQ(PowerCurr(5000, 12), 2);
  EXPECT_EQ(PowerCurr(5000, 13), 1);
  // The square of 1e11 is 1e22, far above the limit of about 9.2e14.
  EXPECT_THROW(PowerCurr(100000000000LL * 10000, 2), std::overflow_error);
}

TEST(WithinBounds, Inclusive) {
  EXPECT_TRUE(WithinBounds(5, 5, 5));
  EXPECT_FALSE(WithinBounds(4, 5, 9));
  EXPECT_TRUE(WithinBounds(9, 5, 9));
  EXPECT_TRUE(WithinBounds(-1, kMinCurr, 0));
}

// The digits 1250 sit at the right end of 32 places, which fill the first 16 fraction bytes: 28
// leading zeros take 14 bytes, then come 0x12 and 0x50. The other 16 fraction bytes stay zero.
TEST(CurrToTBCD, LayoutOfTheDigits) {
  TBCD Value;
  ASSERT_TRUE(CurrToTBCD(-125000, 2, Value));  // -12.5 with 2 decimals
  std::uint8_t Bytes[34];
  BCDToBytes(Value, Bytes);
  EXPECT_EQ(Bytes[0], 32);
  // 0x80 is the sign bit and the low bits hold the 2 decimal places.
  EXPECT_EQ(Bytes[1], 0x82);
  for (int K = 2; K < 16; ++K) EXPECT_EQ(Bytes[K], 0x00) << K;
  EXPECT_EQ(Bytes[16], 0x12);
  EXPECT_EQ(Bytes[17], 0x50);
  for (int K = 18; K < 34; ++K) EXPECT_EQ(Bytes[K], 0x00) << K;
  EXPECT_EQ(BCDFromBytes(Bytes), Value);
}

TEST(CurrToTBCD, DecimalsBelowFourRoundHalvesToEvenAboveFourAppendZeros) {
  struct TCase {
    TCurrency Value;
    std::uint8_t Decimals;
    TCurrency Back;  // what TBCDToCurr reads from the result
  };
  const TCase Cases[] = {
      {12500, 0, 10000},                           // 1.25 -> 1
      {15000, 0, 20000},                           // 1.5 -> 2
      {25000, 0, 20000},                           // 2.5 -> 2
      {-25000, 0, -20000},     {12350, 2, 12400},  // 1.2350 -> 1.24
      {12250, 2, 12200},                           // 1.2250 -> 1.22
      {12345, 4, 12345},       {12345, 10, 12345},       {0, 2, 0}, {kMaxCurr, 4, kMaxCurr},
      {kMinCurr, 4, kMinCurr}, {kMaxCurr, 17, kMaxCurr},  // 19 digits and 13 zeros fill the 32
                                                          // places
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Value << " " << int{C.Decimals});
    TBCD Value;
    ASSERT_TRUE(CurrToTBCD(C.Value, C.Decimals, Value));
    EXPECT_EQ(Value.Precision, 32);
    // The mask removes the sign bit, so negative cases compare by their places alone.
    EXPECT_EQ(Value.SignSpecialPlaces & 0x3F, C.Decimals);
    EXPECT_EQ(TBCDToCurr(Value), C.Back);
  }
  TBCD Value;
  // 15 digits before the point and 18 after it need one place more than the 32 available.
  EXPECT_FALSE(CurrToTBCD(kMaxCurr, 18, Value));  // 33 digits
  // After a refusal the result equals an empty value, not a partly filled one.
  EXPECT_EQ(Value, TBCD{});
  EXPECT_FALSE(CurrToTBCD(1, 64, Value));  // places have 6 bits
  EXPECT_TRUE(CurrToTBCD(0, 40, Value));   // 0 has no digits to place
}

// A BCD value from its digits as text, for the reading tests.
TBCD MakeBCD(const char* Digits, std::uint8_t SignAndPlaces) {
  TBCD Value;
  const std::string Text(Digits);
  Value.Precision = static_cast<std::uint8_t>(Text.size());
  Value.SignSpecialPlaces = SignAndPlaces;
  // Two digits go into each byte, high half first: "125" becomes 0x12, 0x50. The OR relies on the
  // fraction starting as zeros, and the text may have at most 64 digits, as the fraction has 32
  // bytes.
  for (std::size_t K = 0; K < Text.size(); ++K) {
    const int D = Text[K] - '0';
    Value.Fraction[K / 2] |= static_cast<std::uint8_t>(K % 2 == 0 ? D << 4 : D);
  }
  return Value;
}

TEST(TBCDToCurr, ReadsThePrecisionDigitsAndRoundsHalvesToEven) {
  TCurrency Value;
  EXPECT_EQ(TBCDToCurr(MakeBCD("12345", 5)), 1234);  // 0.12345 -> 0.1234
  EXPECT_EQ(TBCDToCurr(MakeBCD("12355", 5)), 1236);  // 0.12355 -> 0.1236
  EXPECT_EQ(TBCDToCurr(MakeBCD("12345", 0x85)), -1234);
  // 1234.51 ten-thousandths is above the half, so it goes up to 1235 although 1234 is even. Digits
  // after the first dropped one must therefore count.
  EXPECT_EQ(TBCDToCurr(MakeBCD("123451", 6)), 1235);
  EXPECT_EQ(TBCDToCurr(MakeBCD("7", 0)), 70000);
  EXPECT_EQ(TBCDToCurr(MakeBCD("125", 1)), 125000);  // an odd precision
  // All 64 digits are in use and the two that matter come last: 12 with 2 places is 0.12.
  EXPECT_EQ(
      TBCDToCurr(MakeBCD("0000000000000000000000000000000000000000000000000000000000000012", 2)),
      1200);
  EXPECT_EQ(TBCDToCurr(TBCD{}), 0);
  // Beyond the fixed-point range, or damaged.
  EXPECT_FALSE(TryTBCDToCurr(MakeBCD("922337203685478", 0), Value));
  // The whole part of the largest currency value still fits; one more, as above, does not.
  EXPECT_TRUE(TryTBCDToCurr(MakeBCD("922337203685477", 0), Value));
  EXPECT_THROW(TBCDToCurr(MakeBCD("99999999999999999999", 0)), std::overflow_error);
  TBCD Damaged = MakeBCD("12", 0);
  // The low half is 10, which is no decimal digit.
  Damaged.Fraction[0] = 0x1A;
  EXPECT_FALSE(TryTBCDToCurr(Damaged, Value));
  Damaged = MakeBCD("12", 0);
  // One digit more than the 32 fraction bytes can hold.
  Damaged.Precision = 65;
  EXPECT_FALSE(TryTBCDToCurr(Damaged, Value));
}

TEST(MakeBCDDisplayFormat, Patterns) {
  EXPECT_EQ(MakeBCDDisplayFormat(0), "##############0");
  EXPECT_EQ(MakeBCDDisplayFormat(2), "##############0.00");
  // The pattern is cut at 255 characters instead of growing with the requested decimals.
  EXPECT_EQ(MakeBCDDisplayFormat(1000).size(), 255u);
}

// The last decimal digit of a Comp value holds the number of decimals and the digits before it the
// scaled number: 12.5 with 2 decimals is 1250 followed by 2, so 12502. Reading splits it again:
// 1250 / 10^2 = 12.5.
TEST(CompForm, BothDirections) {
  EXPECT_EQ(FloatToComp(12.5L, 2), 12502);
  EXPECT_EQ(FloatToComp(-12.5L, 2), -12502);
  EXPECT_EQ(FloatToComp(12.125L, 2), 12132);  // rounded half away from zero first
  // -2.5 rounds to -3, and the decimals digit 0 makes it -30.
  EXPECT_EQ(FloatToComp(-2.5L, 0), -30);
  EXPECT_EQ(FloatToComp(7.0L, 0), 70);
  EXPECT_EQ(FloatToComp(0.0L, 3), 3);
  EXPECT_EQ(FloatToComp(-0.0001L, 2), 2);  // rounds to 0, written without a sign
  // Infinity has no digits to write and comes out as zero with 2 decimals.
  EXPECT_EQ(FloatToComp(std::numeric_limits<long double>::infinity(), 2), 2);
  EXPECT_EQ(CurrToComp(125000, 2), 12502);
  EXPECT_EQ(CurrToComp(-125000, 2), -12502);
  EXPECT_EQ(CurrToComp(12345, 3), 12353);  // 1.2345 -> 1.235
  // Six decimals are more than a currency value has, so zeros are appended: 1234500 followed by 6.
  EXPECT_EQ(CurrToComp(12345, 6), 12345006);

  EXPECT_EQ(CompToFloat(12502), 12.5);
  EXPECT_EQ(CompToFloat(-12502), -12.5);
  // The 5 is the decimals digit and nothing stands before it, so the number is 0.
  EXPECT_EQ(CompToFloat(5), 0.0);
  EXPECT_EQ(CompToFloat(0), 0.0);
  EXPECT_EQ(CompToFloat(70), 7.0);
  EXPECT_EQ(CompToFloat(1233), 0.123);
  EXPECT_EQ(CompToCurr(12502), 125000);
  EXPECT_EQ(CompToCurr(-12345006), -12345);
  EXPECT_EQ(CompToCurr(123456), 123);  // 0.012345 -> 0.0123
}

}  // namespace
}  // namespace vorlex
