// The narrowing table of filter constants. Expected values follow from the
// bounds of the destination types; day numbers count 0001-01-01 as day 1, so
// 1899-12-30 is day 693,594 and its midnight 59,926,521,600,000 ms.
#include "engine/expressions/filter/convert_constant.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

// The result has the width of T. Integer cases name T explicitly, because a bare literal would be
// taken as int and give the wrong number of bytes for 16- and 64-bit sources.
template <typename T>
std::string Bytes(T Value) {
  std::string Out(sizeof Value, '\0');
  std::memcpy(Out.data(), &Value, sizeof Value);
  return Out;
}

// Value counts ten-thousandths and is stored with scale 4: 123456 is 12.3456.
std::string BCD(TCurrency Value) {
  TBCD Stored;
  EXPECT_TRUE(CurrToTBCD(Value, 4, Stored));
  std::string Out(sizeof Stored, '\0');
  BCDToBytes(Stored, Out.data());
  return Out;
}

// Widened to 64 bits so that all bounds fit the Expected column of the table below.
constexpr std::int64_t Int16Max = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// Integer destinations: the value written and whether it was bounded.
TEST(ConvertConstant, IntegerDestinationsTruncateAndSaturate) {
  // Fractions are cut towards zero and do not count as bounding: -2.9 gives -2, 12.3456 gives 12
  // and -7.9 gives -7. The flag is set only when the value lies outside the destination's range,
  // as 100000 does for 16 bits, where 32767 is written. Any non-zero source gives 1 as a boolean.
  const struct {
    std::uint8_t SourceType;
    std::string Source;
    std::uint8_t DestType;
    std::int64_t Expected;
    bool Saturated;
  } Cases[] = {
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(100000), VORLEX_TYPE_INT16, Int16Max, true},
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(-100000), VORLEX_TYPE_INT16, -32768, true},
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(-32768), VORLEX_TYPE_INT16, -32768, false},
      {VORLEX_TYPE_UINT16, Bytes<std::uint16_t>(40000), VORLEX_TYPE_INT16, Int16Max, true},
      {VORLEX_TYPE_FLOAT, Bytes(-2.9), VORLEX_TYPE_INT16, -2, false},
      {VORLEX_TYPE_FLOAT, Bytes(1e6), VORLEX_TYPE_INT16, Int16Max, true},
      {VORLEX_TYPE_BOOL, Bytes<std::uint16_t>(0xFFFF), VORLEX_TYPE_INT16, 1, false},
      // The same 16 bits: -1 is 65,535 and nothing is bounded.
      {VORLEX_TYPE_INT16, Bytes<std::int16_t>(-1), VORLEX_TYPE_UINT16, 65535, false},
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(70000), VORLEX_TYPE_UINT16, 65535, true},
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(-5), VORLEX_TYPE_UINT16, 0, true},
      {VORLEX_TYPE_BCD, BCD(123456), VORLEX_TYPE_UINT16, 12, false},
      {VORLEX_TYPE_INT16, Bytes<std::int16_t>(-7), VORLEX_TYPE_INT32, -7, false},
      {VORLEX_TYPE_UINT16, Bytes<std::uint16_t>(65535), VORLEX_TYPE_INT32, 65535, false},
      {VORLEX_TYPE_INT64, Bytes<std::int64_t>(5000000000), VORLEX_TYPE_INT32, Int32Max, true},
      {VORLEX_TYPE_FLOAT, Bytes(3e10), VORLEX_TYPE_INT32, Int32Max, true},
      {VORLEX_TYPE_BCD, BCD(-79000), VORLEX_TYPE_INT32, -7, false},
      {VORLEX_TYPE_INT16, Bytes<std::int16_t>(-3), VORLEX_TYPE_INT64, -3, false},
      {VORLEX_TYPE_FLOAT, Bytes(-5e9 - 0.5), VORLEX_TYPE_INT64, -5000000000, false},
      // Beyond the 64-bit range the bound is written instead of an
      // undefined conversion.
      {VORLEX_TYPE_FLOAT, Bytes(1e30), VORLEX_TYPE_INT64, Int64Max, true},
      {VORLEX_TYPE_INT32, Bytes<std::int32_t>(5), VORLEX_TYPE_BOOL, 1, false},
      {VORLEX_TYPE_INT64, Bytes<std::int64_t>(0), VORLEX_TYPE_BOOL, 0, false},
  };
  for (const auto& Case : Cases) {
    unsigned char Dest[ConvertConstantDestSize];
    // A conversion that wrote nothing would leave 0xAAAA, which reads as -21846 in 16 bits and
    // matches no expected value.
    std::memset(Dest, 0xAA, sizeof Dest);
    // Starts as the opposite of the expected flag, so the check fails unless ConvertConstant sets
    // it.
    bool Saturated = !Case.Saturated;
    ConvertConstant(Case.SourceType, Case.Source.data(), Case.DestType, 0, Dest, Saturated);
    std::int64_t Value = 0;
    // Reads back just the bytes that belong to the destination type; the rest of Dest still holds
    // the fill pattern.
    switch (Case.DestType) {
      case VORLEX_TYPE_INT16: {
        std::int16_t V;
        std::memcpy(&V, Dest, 2);
        Value = V;
        break;
      }
      case VORLEX_TYPE_UINT16:
      case VORLEX_TYPE_BOOL: {
        // Read unsigned, so the 65535 cases do not come out as -1.
        std::uint16_t V;
        std::memcpy(&V, Dest, 2);
        Value = V;
        break;
      }
      case VORLEX_TYPE_INT32: {
        std::int32_t V;
        std::memcpy(&V, Dest, 4);
        Value = V;
        break;
      }
      // In this table only the 64-bit integers arrive here.
      default:
        std::memcpy(&Value, Dest, 8);
    }
    // The type codes are 8-bit values, which a stream would print as characters without the cast.
    EXPECT_EQ(Value, Case.Expected) << int(Case.SourceType) << " -> " << int(Case.DestType);
    EXPECT_EQ(Saturated, Case.Saturated) << int(Case.SourceType) << " -> " << int(Case.DestType);
  }
}

TEST(ConvertConstant, FloatBcdDateAndTimestampDestinations) {
  unsigned char Dest[ConvertConstantDestSize] = {};
  // Starts as true, so the first EXPECT_FALSE below proves that the flag is cleared and not just
  // left alone.
  bool Saturated = true;
  // Every conversion shares Dest and Saturated, so results must be checked before the next call
  // overwrites them.
  const auto Convert = [&](std::uint8_t SourceType, const std::string& Source,
                           std::uint8_t DestType, std::uint8_t Scale = 0) {
    std::memset(Dest, 0, sizeof Dest);
    ConvertConstant(SourceType, Source.data(), DestType, Scale, Dest, Saturated);
  };
  const auto DoubleOut = [&] {
    double V;
    std::memcpy(&V, Dest, 8);
    return V;
  };
  // Gives the value back in ten-thousandths, the same unit that BCD above takes.
  const auto CurrencyOut = [&] { return TBCDToCurr(BCDFromBytes(Dest)); };

  // 2^53 + 1 has no float of its own: the nearest one is written.
  Convert(VORLEX_TYPE_INT64, Bytes<std::int64_t>(9007199254740993), VORLEX_TYPE_FLOAT);
  // 2^53 + 1 lies midway between 2^53 and 2^53 + 2 and goes to the even neighbour, 2^53. The lost
  // unit is not reported as bounding.
  EXPECT_EQ(DoubleOut(), 9007199254740992.0);
  EXPECT_FALSE(Saturated);
  Convert(VORLEX_TYPE_BCD, BCD(25000), VORLEX_TYPE_FLOAT);
  EXPECT_EQ(DoubleOut(), 2.5);

  Convert(VORLEX_TYPE_INT32, Bytes<std::int32_t>(3), VORLEX_TYPE_BCD, 2);
  // 3 is 30000 ten-thousandths; the scale of 2 does not change the value.
  EXPECT_EQ(CurrencyOut(), 30000);
  Convert(VORLEX_TYPE_FLOAT, Bytes(1.23456), VORLEX_TYPE_BCD, 4);
  // Decimal destinations round where the integer ones cut: 12345.6 ten-thousandths become 12346,
  // and -27182.8 become -27183.
  EXPECT_EQ(CurrencyOut(), 12346);
  Convert(VORLEX_TYPE_FLOAT, Bytes(-2.71828), VORLEX_TYPE_BCD, 4);
  EXPECT_EQ(CurrencyOut(), -27183);
  Convert(VORLEX_TYPE_INT64, Bytes<std::int64_t>(Int64Max), VORLEX_TYPE_BCD, 4);
  // Only the flag is checked here, not the bounded value that was written.
  EXPECT_TRUE(Saturated);

  // Noon of 1899-12-30 is that day; midnight of a day is its day number.
  Convert(VORLEX_TYPE_TIMESTAMP, Bytes(59926521600000.0 + 43200000.0), VORLEX_TYPE_DATE);
  std::int32_t Day;
  std::memcpy(&Day, Dest, 4);
  // A day has 86,400,000 ms, and 693,594 of them make 59,926,521,600,000. Noon adds half a day,
  // which is dropped and not rounded up to the next day.
  EXPECT_EQ(Day, 693594);
  EXPECT_FALSE(Saturated);
  Convert(VORLEX_TYPE_DATE, Bytes<std::int32_t>(693594), VORLEX_TYPE_TIMESTAMP);
  EXPECT_EQ(DoubleOut(), 59926521600000.0);
}

TEST(ConvertConstant, PairsWithoutARuleLeaveTheDestinationAlone) {
  const std::string Source = Bytes<std::int32_t>(5);
  for (const std::uint8_t DestType : {VORLEX_TYPE_ZSTRING, VORLEX_TYPE_TIME, VORLEX_TYPE_BYTES}) {
    unsigned char Dest[ConvertConstantDestSize];
    std::memset(Dest, 0xAA, sizeof Dest);
    bool Saturated = true;
    ConvertConstant(VORLEX_TYPE_INT32, Source.data(), DestType, 0, Dest, Saturated);
    // The flag is cleared although nothing was converted, so false alone does not tell a caller
    // that Dest was written.
    EXPECT_FALSE(Saturated);
    // Checks the entire buffer and stops at the first byte that changed.
    for (unsigned char Byte : Dest) ASSERT_EQ(Byte, 0xAA) << int(DestType);
  }
  unsigned char Dest[ConvertConstantDestSize];
  std::memset(Dest, 0xAA, sizeof Dest);
  bool Saturated = true;
  // A float has no rule for a boolean destination, although the integers in the table above do.
  // The temporary string lives until the call has returned, so its data stays valid.
  ConvertConstant(VORLEX_TYPE_FLOAT, Bytes(1.0).data(), VORLEX_TYPE_BOOL, 0, Dest, Saturated);
  EXPECT_EQ(Dest[0], 0xAA);
}

}  // namespace
}  // namespace vorlex
