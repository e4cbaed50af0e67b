/*
 * Checks the functions that read a number straight from a value image, and the two that reduce a
 * result to a normal form. Each image is built in a buffer of at least 34 bytes, and the reader
 * gets only the type code and a pointer, so the type alone decides how many bytes count. Types a
 * reader does not handle yield zero instead of an error.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/values/convert_expression.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/foundation/literals/bcd.h"

namespace vorlex {
namespace {

template <typename T>
std::vector<unsigned char> Image(T Value) {
  // The 0xAB filler behind the value makes a reader that takes too many bytes return a wrong
  // number.
  std::vector<unsigned char> Bytes(sizeof(T) < 34 ? 34 : sizeof(T), 0xAB);
  std::memcpy(Bytes.data(), &Value, sizeof(T));
  return Bytes;
}

// Value is the number times 10000, so -29000 with scale 2 is -2.9.
std::vector<unsigned char> BcdImage(TCurrency Value, std::uint8_t Scale) {
  TBCD Bcd;
  EXPECT_TRUE(CurrToTBCD(Value, Scale, Bcd));
  std::vector<unsigned char> Bytes(34);
  BCDToBytes(Bcd, Bytes.data());
  return Bytes;
}

// Dates and strings read as 0 although their images are not zero.
TEST(ValueReaders, ConvertToExtended) {
  struct TCase {
    std::uint8_t Type;
    std::vector<unsigned char> Bytes;
    long double Expected;
  };
  const std::vector<TCase> Cases = {
      {VORLEX_TYPE_INT16, Image<std::int16_t>(-2), -2.0L},
      {VORLEX_TYPE_INT32, Image<std::int32_t>(INT32_MIN), -2147483648.0L},
      {VORLEX_TYPE_UINT16, Image<std::uint16_t>(65535), 65535.0L},
      // Exact in extended precision, unlike in a double.
      {VORLEX_TYPE_INT64, Image<std::int64_t>((1LL << 62) + 1), 4611686018427387905.0L},
      {VORLEX_TYPE_FLOAT, Image<double>(-2.5), -2.5L},
      {VORLEX_TYPE_BCD, BcdImage(-29000, 2), -29000.0L / 10000.0L},
      {VORLEX_TYPE_DATE, Image<std::int32_t>(5), 0.0L},
      {VORLEX_TYPE_ZSTRING, Image<std::int32_t>(0x31), 0.0L},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(ConvertToExtended(Case.Type, Case.Bytes.data()), Case.Expected) << int(Case.Type);
}

// A 64-bit source keeps its low 32 bits, so 2^32 + 7 gives 7. Float, BCD and boolean images give 0
// here, even for 3.0 or true.
TEST(ValueReaders, ConvertToInteger) {
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_INT16, Image<std::int16_t>(-2).data()), -2);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_UINT16, Image<std::uint16_t>(65535).data()), 65535);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_INT32, Image<std::int32_t>(INT32_MIN).data()), INT32_MIN);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_INT64, Image<std::int64_t>((1LL << 32) + 7).data()), 7);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_INT64, Image<std::int64_t>(-1).data()), -1);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_FLOAT, Image<double>(3.0).data()), 0);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_BCD, BcdImage(30000, 0).data()), 0);
  EXPECT_EQ(ConvertToInteger(VORLEX_TYPE_BOOL, Image<std::uint16_t>(1).data()), 0);
}

// Any nonzero word becomes 1, and a comparison result keeps only its sign, up to both ends of the
// 32-bit range.
TEST(ValueReaders, NormalForms) {
  EXPECT_EQ(VerifyWordBool(0), 0);
  EXPECT_EQ(VerifyWordBool(1), 1);
  EXPECT_EQ(VerifyWordBool(2), 1);
  EXPECT_EQ(VerifyWordBool(0xFFFF), 1);
  EXPECT_EQ(VerifyCompareResult(INT32_MIN), -1);
  EXPECT_EQ(VerifyCompareResult(-1), -1);
  EXPECT_EQ(VerifyCompareResult(0), 0);
  EXPECT_EQ(VerifyCompareResult(7), 1);
  EXPECT_EQ(VerifyCompareResult(INT32_MAX), 1);
}

}  // namespace
}  // namespace vorlex
