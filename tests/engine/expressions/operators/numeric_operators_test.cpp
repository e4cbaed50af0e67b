// Arithmetic on integers, floats and BCD values. Expected values were
// computed independently with python3: integer results reduced modulo 2^32 or
// 2^64 to signed, float results with Python floats, fixed-point results with
// decimal.Decimal quantized to 0.0001 and then to the scale, halves to even.
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/expressions/operators/evaluate_operators.h"
#include "tests/engine/expressions/operators/operand_fixture.h"

namespace vorlex {
namespace {

using namespace test;

// Builds an operand node whose type is chosen at run time, so one table of 64-bit values can feed
// the integer types. The cast narrows without a check, so Value has to fit the type named. A type
// other than the three listed gives a 64-bit node.
TNode Integer(std::uint8_t Type, std::int64_t Value) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
      return Int16(static_cast<std::int16_t>(Value));
    case VORLEX_TYPE_UINT16:
      return UInt16(static_cast<std::uint16_t>(Value));
    case VORLEX_TYPE_INT32:
      return Int32(static_cast<std::int32_t>(Value));
    default:
      return Int64(Value);
  }
}

// One row of the integer table. Both operands are held as 64-bit values with their type beside
// them and become nodes through Integer() in the test body.
struct TIntegerCase {
  TExpOperator Op;
  std::uint8_t LeftType;
  std::int64_t Left;
  std::uint8_t RightType;
  std::int64_t Right;
  std::int64_t Expected;  // read as 32 bits unless an operand is 64-bit
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe a failing
// row. The types are cast to int because a uint8_t would be streamed as a character.
void PrintTo(const TIntegerCase& C, std::ostream* Out) {
  *Out << ExpOperatorName(C.Op) << " " << int(C.LeftType) << ":" << C.Left << " "
       << int(C.RightType) << ":" << C.Right;
}

class IntegerArithmetic : public ::testing::TestWithParam<TIntegerCase> {};

// Works out the result width from the operand types, evaluates into a buffer filled with 0xAA,
// then reads the result back at that width. Reading a 32-bit result as 64 bits would pick up
// filler bytes.
TEST_P(IntegerArithmetic, WrapsInTheWidthOfItsOperands) {
  const TIntegerCase& C = GetParam();
  // One 64-bit operand is enough to widen the operation. Two narrower operands are computed in 32
  // bits, even when both have 16 bits.
  const bool Wide = C.LeftType == VORLEX_TYPE_INT64 || C.RightType == VORLEX_TYPE_INT64;
  TNode L = Integer(C.LeftType, C.Left), R = Integer(C.RightType, C.Right);
  TNode Out = Result(Wide ? VORLEX_TYPE_INT64 : VORLEX_TYPE_INT32, Wide ? 8 : 4);
  EvaluateBinary(C.Op, *L, *R, *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  if (Wide) {
    EXPECT_EQ(Read<std::int64_t>(*Out), C.Expected);
  } else {
    EXPECT_EQ(Read<std::int32_t>(*Out), C.Expected);
    // Byte 4 is the first one behind a 32-bit result. If it no longer holds the 0xAA filler, the
    // evaluator stored more than four bytes for a narrow operation.
    EXPECT_EQ(static_cast<unsigned char>(Out->ValueData[4]), 0xAA) << "wrote beyond 32 bits";
  }
}

constexpr std::uint8_t I16 = VORLEX_TYPE_INT16, U16 = VORLEX_TYPE_UINT16, I32 = VORLEX_TYPE_INT32,
                       I64 = VORLEX_TYPE_INT64;
constexpr std::int64_t I64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t I64Max = std::numeric_limits<std::int64_t>::max();

// The rows sit at the edges of each width. 2147483647 + 1 wraps to -2147483648, and 123456789 *
// 987654321 = 121932631112635269 leaves -67153019 modulo 2^32. MOD takes the sign of the dividend,
// so -7 MOD 3 is -1 and 7 MOD -3 is 1. The smallest integer MOD -1 must give 0, although the plain
// C++ % is undefined for that pair because the quotient does not fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerArithmetic,
    ::testing::Values(TIntegerCase{eoADD, I32, 2147483647, I32, 1, -2147483648LL},
                      TIntegerCase{eoADD, I16, -5, U16, 65535,
                                   65530},  // unsigned 16-bit zero-extended
                      TIntegerCase{eoADD, I64, I64Max, I16, 1, I64Min},
                      TIntegerCase{eoSUB, I32, -2147483648LL, I32, 1, 2147483647},
                      TIntegerCase{eoSUB, U16, 0, I16, 1, -1},
                      TIntegerCase{eoMUL, I32, 123456789, I32, 987654321, -67153019},
                      TIntegerCase{eoMUL, I32, 65536, I32, 65536, 0},
                      TIntegerCase{eoMUL, I64, 4294967296LL, I32, 65536, 281474976710656LL},
                      TIntegerCase{eoMOD, I32, -7, I32, 3, -1},
                      TIntegerCase{eoMOD, I32, 7, I32, -3, 1},
                      TIntegerCase{eoMOD, U16, 65535, I16, 10, 5},
                      TIntegerCase{eoMOD, I32, -2147483648LL, I32, -1, 0},
                      TIntegerCase{eoMOD, I64, I64Min, I64, -1, 0},
                      TIntegerCase{eoMOD, I64, 1000000000000000007LL, I32, 10, 7}));

// Operands are given as functions because a node is a move-only unique_ptr, while a GoogleTest
// parameter in Values() has to be copyable. Lambdas without captures convert to these pointers,
// and each run builds its own nodes.
struct TFloatCase {
  TExpOperator Op;
  TNode (*Left)();
  TNode (*Right)();
  double Expected;
  const char* Name;
};

void PrintTo(const TFloatCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class FloatArithmetic : public ::testing::TestWithParam<TFloatCase> {};

// The comparison is exact, without a tolerance, so the evaluator has to round to the very double
// that is expected. A last-bit difference, for example from rounding twice, fails the row.
TEST_P(FloatArithmetic, GivesTheFloatResult) {
  const TFloatCase& C = GetParam();
  TNode L = C.Left(), R = C.Right();
  TNode Out = Result(VORLEX_TYPE_FLOAT, 8);
  EvaluateBinary(C.Op, *L, *R, *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  EXPECT_EQ(Read<double>(*Out), C.Expected);
}

// DIV of two integers gives a float, so 7/2 is 3.5. The integer 2^53+1 = 9007199254740993 lies
// halfway between two doubles and goes to the even one, 9007199254740992. BCD operands are written
// as value times 10,000, so BCD(25000, 2) is 2.5, and together with a float they give a float
// result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatArithmetic,
    ::testing::Values(
        // True division of integers.
        TFloatCase{eoDIV, [] { return Int32(7); }, [] { return Int32(2); }, 3.5, "7/2"},
        TFloatCase{eoDIV, [] { return Int16(-7); }, [] { return Int32(2); }, -3.5, "-7/2"},
        TFloatCase{eoDIV, [] { return Int32(1); }, [] { return Int32(3); }, 1.0 / 3.0, "1/3"},
        TFloatCase{eoDIV, [] { return Int64(9007199254740993LL); }, [] { return Int32(1); },
                   9007199254740992.0, "2^53+1 rounds to even"},
        TFloatCase{eoADD, [] { return Float(0.1); }, [] { return Float(0.2); }, 0.30000000000000004,
                   "0.1+0.2"},
        TFloatCase{eoMUL, [] { return Int32(3); }, [] { return Float(0.1); }, 0.30000000000000004,
                   "3*0.1"},
        TFloatCase{eoSUB, [] { return Float(1.5); }, [] { return Int64(-2); }, 3.5, "1.5-(-2)"},
        // A BCD operand takes part as its value.
        TFloatCase{eoADD, [] { return BCD(25000, 2); }, [] { return Float(0.25); }, 2.75,
                   "BCD 2.5+0.25"},
        TFloatCase{eoDIV, [] { return Float(1.5); }, [] { return BCD(5000, 1); }, 3.0,
                   "1.5/BCD 0.5"},
        TFloatCase{eoDIV, [] { return BCD(10000, 0); }, [] { return Float(4); }, 0.25, "BCD 1/4.0"},
        TFloatCase{eoMUL, [] { return Float(-2); }, [] { return BCD(12500, 2); }, -2.5,
                   "-2*BCD 1.25"}));

// Like the float rows, but the result is checked twice: as a value and as the number of decimals
// it was stored with.
struct TFixedCase {
  TExpOperator Op;
  TNode (*Left)();
  TNode (*Right)();
  TCurrency Expected;  // x 10,000
  // Decimals the stored result must carry. It is compared apart from the value because 2.5 at
  // scale 1 and 2.50 at scale 2 have the same fixed-point value.
  std::uint8_t Places;
  const char* Name;
};

void PrintTo(const TFixedCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class FixedPointArithmetic : public ::testing::TestWithParam<TFixedCase> {};

// The result node is given scale 4 on purpose. Rows that expect 0, 1 or 2 places show that the
// scale comes from the operands and not from the node that receives the result.
TEST_P(FixedPointArithmetic, RoundsToEvenWithTheScaleOfItsRule) {
  const TFixedCase& C = GetParam();
  TNode L = C.Left(), R = C.Right();
  TNode Out = Result(VORLEX_TYPE_BCD, 34, 4);
  EvaluateBinary(C.Op, *L, *R, *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  EXPECT_EQ(ReadCurr(*Out), C.Expected);
  EXPECT_EQ(ReadPlaces(*Out), C.Places);
}

// The scale is that of the left operand if it is BCD, otherwise that of the right one. So 1.11 +
// 1.2345 = 2.3445 is kept as 2.34 (23400), while the swapped sum keeps 2.3445. Ties go to even:
// 0.0003/2 = 0.00015 becomes 0.0002, 10/4 at scale 0 becomes 2, and 1.5*1.5 = 2.25 at scale 1
// becomes 2.2. In the last row, 922337203685477 is the largest whole number that still fits in 64
// bits after multiplication by 10,000.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedPointArithmetic,
    ::testing::Values(
        TFixedCase{eoDIV, [] { return BCD(25000, 2); }, [] { return Int32(2); }, 12500, 2,
                   "2.50/2"},
        TFixedCase{eoDIV, [] { return BCD(10000, 2); }, [] { return Int32(3); }, 3300, 2,
                   "1.00/3 at scale 2"},
        TFixedCase{eoDIV, [] { return BCD(1, 4); }, [] { return Int32(2); }, 0, 4,
                   "0.0001/2 halves to even"},
        TFixedCase{eoDIV, [] { return BCD(3, 4); }, [] { return Int32(2); }, 2, 4,
                   "0.0003/2 halves to even"},
        TFixedCase{eoDIV, [] { return Int32(7); }, [] { return BCD(20000, 2); }, 35000, 2,
                   "7/2.00 takes the right scale"},
        TFixedCase{eoDIV, [] { return Int32(1); }, [] { return BCD(30000, 4); }, 3333, 4, "1/3"},
        TFixedCase{eoDIV, [] { return BCD(-75000, 4); }, [] { return BCD(7000, 4); }, -107143, 4,
                   "-7.5/0.7"},
        TFixedCase{eoDIV, [] { return BCD(100000, 0); }, [] { return BCD(40000, 0); }, 20000, 0,
                   "10/4 at scale 0 halves to even"},
        TFixedCase{eoMUL, [] { return BCD(12345, 4); }, [] { return BCD(10001, 4); }, 12346, 4,
                   "1.2345*1.0001"},
        TFixedCase{eoMUL, [] { return BCD(1234567, 4); }, [] { return BCD(-33, 4); }, -4074, 4,
                   "123.4567*-0.0033"},
        TFixedCase{eoMUL, [] { return BCD(15000, 1); }, [] { return BCD(15000, 1); }, 22000, 1,
                   "1.5*1.5 at scale 1"},
        TFixedCase{eoMUL, [] { return Int32(3); }, [] { return BCD(12500, 2); }, 37500, 2,
                   "3*1.25"},
        TFixedCase{eoADD, [] { return BCD(12300, 2); }, [] { return Int32(5); }, 62300, 2,
                   "1.23+5"},
        TFixedCase{eoSUB, [] { return Int32(5); }, [] { return BCD(12300, 2); }, 37700, 2,
                   "5-1.23 takes the right scale"},
        TFixedCase{eoADD, [] { return BCD(12345, 4); }, [] { return BCD(11100, 2); }, 23445, 4,
                   "1.2345+1.11 takes the left scale"},
        TFixedCase{eoADD, [] { return BCD(11100, 2); }, [] { return BCD(12345, 4); }, 23400, 2,
                   "1.11+1.2345 takes the left scale"},
        TFixedCase{eoSUB, [] { return BCD(0, 2); }, [] { return Int64(922337203685477LL); },
                   -9223372036854770000LL, 2, "a 64-bit integer at the edge of the range"}));

// Pairs each zero divisor with an integer, a BCD and a float dividend. A zero divisor is no error:
// the result is flagged NULL and its bytes stay as they were.
TEST(DivisionByZero, GivesNullAndLeavesTheDataAlone) {
  struct TCase {
    TExpOperator Op;
    TNode (*Divisor)();
    std::uint8_t Type;
  };
  // The negative zero has its own row because its bits differ from those of 0.0, although the two
  // compare equal. A test on raw bytes would miss it.
  const TCase Cases[] = {
      {eoDIV, [] { return Int32(0); }, VORLEX_TYPE_FLOAT},
      {eoDIV, [] { return Float(0.0); }, VORLEX_TYPE_FLOAT},
      {eoDIV, [] { return Float(-0.0); }, VORLEX_TYPE_FLOAT},
      {eoDIV, [] { return BCD(0, 2); }, VORLEX_TYPE_BCD},
      {eoMOD, [] { return Int64(0); }, VORLEX_TYPE_INT64},
      {eoMOD, [] { return UInt16(0); }, VORLEX_TYPE_INT32},
  };
  for (const TCase& C : Cases) {
    // The unary plus turns each lambda into a plain function pointer. Without it the three lambdas
    // would have three different types and could not share one initializer list.
    for (TNode (*Dividend)() :
         {+[] { return Int32(7); }, +[] { return BCD(25000, 2); }, +[] { return Float(1.0); }}) {
      TNode L = Dividend(), R = C.Divisor();
      // MOD is tried with the integer dividend alone, which leaves 14 of the 18 combinations.
      if (C.Op == eoMOD && L->DataType != VORLEX_TYPE_INT32) continue;
      // A new node for each pair, since a NULL flag or bytes left by an earlier pair would hide a
      // missing write or a wrong one.
      TNode Out = Result(C.Type, 8);
      EvaluateBinary(C.Op, *L, *R, *Out, 0);
      EXPECT_TRUE(Out->ValueIsNull) << ExpOperatorName(C.Op) << " by type " << int(R->DataType);
      EXPECT_TRUE(Untouched(*Out, 8));
    }
  }
}

// Separates three outcomes: finite operands with a result too large for a double throw
// overflow_error, an undefined result throws domain_error, and an infinity that came in as an
// operand passes through. The temporary operands live until the end of each full expression, so
// dereferencing them in the call is valid.
TEST(FloatOverflow, ThrowsWhenFiniteOperandsGiveNoFiniteResult) {
  const double Max = std::numeric_limits<double>::max();
  const double Inf = std::numeric_limits<double>::infinity();
  TNode Out = Result(VORLEX_TYPE_FLOAT, 8);
  // 1e308 * 10 = 1e309 is beyond the largest double, about 1.798e308. The next three lines reach
  // the same limit by addition, by subtraction towards the negative side and by division.
  EXPECT_THROW(EvaluateBinary(eoMUL, *Float(1e308), *Float(10), *Out, 0), std::overflow_error);
  EXPECT_THROW(EvaluateBinary(eoADD, *Float(Max), *Float(Max), *Out, 0), std::overflow_error);
  EXPECT_THROW(EvaluateBinary(eoSUB, *Float(-Max), *Float(Max), *Out, 0), std::overflow_error);
  EXPECT_THROW(EvaluateBinary(eoDIV, *Float(1e308), *Float(1e-10), *Out, 0), std::overflow_error);
  // In extended precision the intermediate fits; only the stored float overflows.
  EXPECT_THROW(EvaluateBinary(eoMUL, *Int64(I64Max), *Float(1e300), *Out, 0), std::overflow_error);
  // Infinity minus infinity is not a number, which is a different error from a result that is too
  // large.
  EXPECT_THROW(EvaluateBinary(eoSUB, *Float(Inf), *Float(Inf), *Out, 0), std::domain_error);
  // An infinite operand is not an overflow of this operation.
  EvaluateBinary(eoADD, *Float(Inf), *Float(1), *Out, 0);
  EXPECT_EQ(Read<double>(*Out), Inf);
  // Underflow to zero is not an error.
  EvaluateBinary(eoMUL, *Float(1e-300), *Float(1e-300), *Out, 0);
  // The exact product 1e-600 is far below the smallest positive double, so it rounds to 0.
  EXPECT_EQ(Read<double>(*Out), 0.0);
}

// Fixed-point values are 64-bit integers scaled by 10,000, so the range ends near
// 922337203685477.5807. Each call leaves it in a different way.
TEST(FixedPointOverflow, ThrowsBeyondTheFixedPointRange) {
  TNode Out = Result(VORLEX_TYPE_BCD, 34, 2);
  const TCurrency Max = std::numeric_limits<TCurrency>::max();
  // The first operand is 900000000000000, and a hundred times that is 9e16, about a hundred times
  // the limit.
  EXPECT_THROW(EvaluateBinary(eoMUL, *BCD(9000000000000000000LL, 0), *Int32(100), *Out, 0),
               std::overflow_error);
  EXPECT_THROW(EvaluateBinary(eoADD, *BCD(Max, 4), *BCD(Max, 4), *Out, 0), std::overflow_error);
  // Dividing by 0.0001 multiplies by 10,000, so even a division can leave the range.
  EXPECT_THROW(EvaluateBinary(eoDIV, *BCD(Max, 4), *BCD(1, 4), *Out, 0), std::overflow_error);
  // The sum itself is harmless. The BCD zero forces the integer into fixed point, and scaling it
  // by 10,000 no longer fits.
  EXPECT_THROW(EvaluateBinary(eoADD, *Int64(I64Max), *BCD(0, 0), *Out, 0), std::overflow_error);
}

TEST(LogicalOperators, ReadTheDataWordsAndGiveZeroOrOne) {
  // The values tell logical operators from bitwise ones: 1 AND 2 is 0 bit by bit but has to give 1
  // here. 0xFFFF shows that a true operand is not copied into the result, which is 0 or 1.
  for (std::uint16_t L : {0, 1, 0xFFFF, 2})
    for (std::uint16_t R : {0, 1, 0xFFFF, 2}) {
      TNode Out = Result(VORLEX_TYPE_BOOL, 2);
      EvaluateBinary(eoAND, *Bool(L), *Bool(R), *Out, 0);
      EXPECT_EQ(Read<std::uint16_t>(*Out), (L != 0 && R != 0) ? 1 : 0);
      EvaluateBinary(eoOR, *Bool(L), *Bool(R), *Out, 0);
      EXPECT_EQ(Read<std::uint16_t>(*Out), (L != 0 || R != 0) ? 1 : 0);
    }
  // No NULL test: a NULL operand is its zero data.
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  EvaluateBinary(eoOR, *Null(VORLEX_TYPE_BOOL), *Bool(1), *Out, 0);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 1);
  EXPECT_FALSE(Out->ValueIsNull);
}

}  // namespace
}  // namespace vorlex
