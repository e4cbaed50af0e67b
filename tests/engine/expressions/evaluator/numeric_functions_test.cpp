// The numeric functions against python3's math module, their NULL rules,
// the guarded floating-point errors and the ones that end the evaluation.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/literals/bcd.h"
#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

// Builds one function node at a time in a TTree, evaluates it and compares the node's NULL flag
// and value with literals. F declares the result as an 8-byte float, so tests of integer and
// fixed-point results call T.Func themselves and then read the value back with the C++ type that
// fits. Domain and range errors come out in two ways, as a NULL result or as a C++ exception, and
// separate tests pin which function does which. The random function has no fixed answer, so only
// its range is checked, over repeated evaluations.
TExpToken* F(TTree& T, TExpOperator Op, std::initializer_list<TExpToken*> Args) {
  return T.Func(Op, VORLEX_TYPE_FLOAT, 8, Args);
}

struct TFloatCase {
  const char* Name;
  // Takes the tree as an argument because the loop makes a new TTree for each case; the nodes
  // cannot be built in the table itself.
  std::function<TExpToken*(TTree&)> Build;
  std::optional<double> Expected;  // nullopt: NULL
  // A relative bound: the quotient of result and expected value must lie this close to 1. A case
  // that sets it therefore needs a non-zero Expected, and the rows expecting 0.0 leave it at 0.
  double Tolerance = 0;            // 0: within four units in the last place
};

// Arguments outside the domain of ACOS, ASIN, COT, LOG and LOG10, and an EXP that overflows, must
// give NULL here, whereas SQRT(-1) and an overflowing POWER throw in the next test.
TEST(NumericFunctions, FloatResultsMatchTheMathLibrary) {
  const TFloatCase Cases[] = {
      {"ACOS(0.5)", [](TTree& T) { return F(T, eoACOS, {T.Float(0.5)}); }, 1.0471975511965979},
      {"ASIN(-0.5)", [](TTree& T) { return F(T, eoASIN, {T.Float(-0.5)}); }, -0.5235987755982989},
      {"ACOS(2)", [](TTree& T) { return F(T, eoACOS, {T.Float(2)}); }, std::nullopt},
      {"ASIN(-1.5)", [](TTree& T) { return F(T, eoASIN, {T.Float(-1.5)}); }, std::nullopt},
      {"ATAN(1)", [](TTree& T) { return F(T, eoATAN, {T.Int32(1)}); }, 0.7853981633974483},
      {"ATAN2(1,-1)",
       [](TTree& T) {
         // The first operand is y and the second x: (1, -1) lies in the second quadrant, 3*pi/4.
         // Swapped operands would give -pi/4.
         return F(T, eoATAN2, {T.Int32(1), T.Float(-1)});
       },
       2.356194490192345},
      {"ATAN2(NULL,1)",
       [](TTree& T) {
         return F(T, eoATAN2, {T.Null(VORLEX_TYPE_FLOAT, 8), T.Float(1)});
       },
       std::nullopt},
      {"COS(1)", [](TTree& T) { return F(T, eoCOS, {T.Float(1)}); }, 0.5403023058681398},
      {"SIN(2)", [](TTree& T) { return F(T, eoSIN, {T.Int16(2)}); }, 0.9092974268256817},
      {"SIN(2^63)", [](TTree& T) { return F(T, eoSIN, {T.Float(9223372036854775808.0)}); }, 0.0},
      {"TAN(0.5)", [](TTree& T) { return F(T, eoTAN, {T.Float(0.5)}); }, 0.5463024898437905},
      {"COT(0.5)", [](TTree& T) { return F(T, eoCOT, {T.Float(0.5)}); }, 1.830487721712452},
      {"COT(0)", [](TTree& T) { return F(T, eoCOT, {T.Float(0)}); }, std::nullopt},
      {"DEGREES(1)", [](TTree& T) { return F(T, eoDEGREES, {T.Float(1)}); }, 57.29577951308232},
      {"RADIANS(180)", [](TTree& T) { return F(T, eoRADIANS, {T.Int32(180)}); }, 3.141592653589793},
      {"EXP(1.5)", [](TTree& T) { return F(T, eoEXP, {T.Float(1.5)}); }, 4.4816890703380645},
      {"EXP(1e6)", [](TTree& T) { return F(T, eoEXP, {T.Float(1e6)}); }, std::nullopt},
      {"LOG(10)", [](TTree& T) { return F(T, eoLOG, {T.Int32(10)}); }, 2.302585092994046},
      {"LOG(0)", [](TTree& T) { return F(T, eoLOG, {T.Float(0)}); }, std::nullopt},
      {"LOG10(1000)", [](TTree& T) { return F(T, eoLOG10, {T.Float(1000)}); }, 3.0},
      {"LOG10(-1)", [](TTree& T) { return F(T, eoLOG10, {T.Float(-1)}); }, std::nullopt},
      {"SQRT(2)", [](TTree& T) { return F(T, eoSQRT, {T.Float(2)}); }, 1.4142135623730951},
      {"SQRT(NULL)", [](TTree& T) { return F(T, eoSQRT, {T.Null(VORLEX_TYPE_FLOAT, 8)}); },
       std::nullopt},
      {"PI", [](TTree& T) { return F(T, eoPI, {}); }, 3.141592653589793},
      {"POWER(2,10)",
       [](TTree& T) {
         return F(T, eoPOWER, {T.Float(2), T.Int32(10)});
       },
       1024.0},
      {"POWER(2,-2)",
       [](TTree& T) {
         // A negative whole exponent gives the reciprocal, 1 / 2^2 = 0.25.
         return F(T, eoPOWER, {T.Float(2), T.Int32(-2)});
       },
       0.25},
      {"POWER(2,0.5)",
       [](TTree& T) {
         return F(T, eoPOWER, {T.Float(2), T.Float(0.5)});
       },
       1.4142135623730951},
      {"POWER(-2,3)",
       [](TTree& T) {
         // A negative base is accepted with a whole exponent; with a fractional one it throws, as
         // the next test shows.
         return F(T, eoPOWER, {T.Float(-2), T.Int32(3)});
       },
       -8.0},
      {"POWER(0,0)",
       [](TTree& T) {
         return F(T, eoPOWER, {T.Float(0), T.Float(0)});
       },
       1.0},
      {"POWER(0,5)",
       [](TTree& T) {
         return F(T, eoPOWER, {T.Float(0), T.Float(5)});
       },
       0.0},
      {"POWER(1.0000001,2e9)",
       [](TTree& T) {
         // The result is close to e^200. A relative rounding error in the exponent grows about 200
         // times in the result, so this row compares with a relative tolerance instead of the last
         // few bits.
         return F(T, eoPOWER, {T.Float(1.0000001), T.Float(2e9)});
       },
       7.22590235254749e+86, 1e-9},
      {"POWER(NULL,2)",
       [](TTree& T) {
         return F(T, eoPOWER, {T.Null(VORLEX_TYPE_FLOAT, 8), T.Float(2)});
       },
       std::nullopt},
      {"ROUND(2.5)", [](TTree& T) { return F(T, eoROUND, {T.Float(2.5)}); }, 3.0},
      {"ROUND(-2.5)", [](TTree& T) { return F(T, eoROUND, {T.Float(-2.5)}); }, -3.0},
      {"ROUND(1.2345,2)",
       [](TTree& T) {
         return F(T, eoROUND, {T.Float(1.2345), T.Int32(2)});
       },
       1.23},
      {"ROUND(1.25,1)",
       [](TTree& T) {
         // 1.25 is exact in binary, so this is a true tie: half away from zero gives 1.3, half to
         // even would give 1.2.
         return F(T, eoROUND, {T.Float(1.25), T.Int32(1)});
       },
       1.3},
      {"TRUNCATE(-1.789,2)",
       [](TTree& T) {
         // Truncation goes towards zero, to -1.78; rounding down would give -1.79.
         return F(T, eoTRUNCATE, {T.Float(-1.789), T.Int32(2)});
       },
       -1.78},
      {"ABS(-3.5)", [](TTree& T) { return F(T, eoABS, {T.Float(-3.5)}); }, 3.5},
  };
  for (const TFloatCase& C : Cases) {
    TTree T;
    TExpToken* Node = C.Build(T);
    T.Evaluate(Node);
    // A fatal check, so a mismatch ends the whole test and the later rows do not run. It also
    // keeps the code below from reading a value that one side says is NULL.
    ASSERT_EQ(Node->ValueIsNull, !C.Expected.has_value()) << C.Name;
    if (!C.Expected) continue;
    const double Got = Read<double>(Node);
    if (C.Tolerance > 0)
      EXPECT_NEAR(Got / *C.Expected, 1.0, C.Tolerance) << C.Name;
    else
      EXPECT_DOUBLE_EQ(Got, *C.Expected) << C.Name;
  }
}

// These errors must leave the evaluator as exceptions, with the type telling a domain error from
// an overflow; a NULL result would fail the test.
TEST(NumericFunctions, UnguardedErrorsEndTheEvaluation) {
  TTree T;
  EXPECT_THROW(T.Evaluate(F(T, eoSQRT, {T.Float(-1)})), std::domain_error);
  // The exponent is the double nearest to one third, not a whole number, so a negative base has no
  // real result, even though -2 is the cube root of -8.
  EXPECT_THROW(T.Evaluate(F(T, eoPOWER, {T.Float(-8), T.Float(1.0 / 3)})), std::domain_error);
  EXPECT_THROW(T.Evaluate(F(T, eoPOWER, {T.Float(10), T.Float(400)})), std::overflow_error);
  // One radian is about 57.3 degrees, so 1e307 becomes about 5.7e308, past the largest double of
  // about 1.8e308.
  EXPECT_THROW(T.Evaluate(F(T, eoDEGREES, {T.Float(1e307)})), std::overflow_error);
}

TEST(NumericFunctions, CeilingFloorAndSignAreIntegers) {
  struct TCase {
    TExpOperator Op;
    double Value;
    std::int64_t Expected;
  };
  const TCase Cases[] = {
      {eoCEILING, -1.5, -1},
      {eoFLOOR, -1.5, -2},
      {eoCEILING, 3.2, 4},
      {eoFLOOR, 3.2, 3},
      {eoCEILING, 5.0, 5},
      {eoFLOOR, -5.0, -5},
      {eoCEILING, 0.25, 1},
      {eoFLOOR, -0.25, -1},
      // The whole part keeps all 64 bits, also past 2^31 and 2^32.
      {eoCEILING, 3000000000.5, 3000000001},
      {eoFLOOR, 4294967298.5, 4294967298},
      {eoFLOOR, -3000000000.5, -3000000001},
      {eoCEILING, 2147483647.5, 2147483648},
      // Beyond the 64-bit range the result saturates instead of wrapping.
      {eoCEILING, 1e30, std::numeric_limits<std::int64_t>::max()},
      {eoFLOOR, -1e30, std::numeric_limits<std::int64_t>::min()},
  };
  for (const TCase& C : Cases) {
    TTree T;
    // Declared as a 64-bit integer although the operand is a float; a 32-bit result could not hold
    // rows such as 3000000001.
    TExpToken* Node = T.Func(C.Op, VORLEX_TYPE_INT64, 8, {T.Float(C.Value)});
    T.Evaluate(Node);
    EXPECT_EQ(Read<std::int64_t>(Node), C.Expected) << ExpOperatorName(C.Op) << " " << C.Value;
  }
  // Only the first pair names its type, from which the list's element type is deduced. Negative
  // zero counts as zero, and 1e-300 must still count as positive rather than be taken for zero.
  for (const auto& [Value, Expected] : {std::pair{-0.0, 0}, {-7.5, -1}, {0.0, 0}, {1e-300, 1}}) {
    TTree T;
    TExpToken* Node = T.Func(eoSIGN, VORLEX_TYPE_INT32, 4, {T.Float(Value)});
    T.Evaluate(Node);
    EXPECT_EQ(Read<std::int32_t>(Node), Expected) << Value;
  }
}

TEST(NumericFunctions, AbsRoundAndTruncateKeepIntegerAndFixedPointTypes) {
  TTree T;
  TExpToken* Abs16 = T.Func(eoABS, VORLEX_TYPE_INT16, 2, {T.Int16(-7)});
  // The smallest 32-bit integer has no positive counterpart in its type, so the expected result is
  // the operand unchanged, -2147483648.
  TExpToken* AbsMin =
      T.Func(eoABS, VORLEX_TYPE_INT32, 4, {T.Int32(std::numeric_limits<std::int32_t>::min())});
  TExpToken* Abs64 = T.Func(eoABS, VORLEX_TYPE_INT64, 8, {T.Int64(-1234567890123)});
  // Fixed-point amounts are given in ten-thousandths: -123400 is -12.34, and its absolute value
  // reads back as 123400.
  TExpToken* AbsBCD = T.Func(eoABS, VORLEX_TYPE_BCD, 34, {T.BCD(-123400, 2)});
  // On an integer operand the digit count has no effect: 17 rounded to -1 digits stays 17 and does
  // not become 20.
  TExpToken* RoundInt = T.Func(eoROUND, VORLEX_TYPE_INT32, 4, {T.Int32(17), T.Int32(-1)});
  TExpToken* RoundBCD = T.Func(eoROUND, VORLEX_TYPE_BCD, 34, {T.BCD(-12350, 4), T.Int32(2)});
  RoundBCD->Scale = 2;
  TExpToken* TruncBCD = T.Func(eoTRUNCATE, VORLEX_TYPE_BCD, 34, {T.BCD(19999, 4), T.Int32(2)});
  for (TExpToken* Node : {Abs16, AbsMin, Abs64, AbsBCD, RoundInt, RoundBCD, TruncBCD})
    T.Evaluate(Node);
  EXPECT_EQ(Read<std::int16_t>(Abs16), 7);
  EXPECT_EQ(Read<std::int32_t>(AbsMin), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Read<std::int64_t>(Abs64), 1234567890123);
  EXPECT_EQ(TBCDToCurr(BCDFromBytes(AbsBCD->ValueData)), 123400);
  EXPECT_EQ(Read<std::int32_t>(RoundInt), 17);
  // -1.235 rounds half away from zero to -1.24; 1.9999 truncates to 1.99.
  EXPECT_EQ(TBCDToCurr(BCDFromBytes(RoundBCD->ValueData)), -12400);
  // Rounding instead of truncating would give 2.00, that is 20000.
  EXPECT_EQ(TBCDToCurr(BCDFromBytes(TruncBCD->ValueData)), 19900);
}

TEST(NumericFunctions, ModAndRandStayInRange) {
  TTree T;
  TExpToken* Mod = T.Func(eoMOD, VORLEX_TYPE_INT32, 4, {T.Int32(17), T.Int32(5)});
  T.Evaluate(Mod);
  EXPECT_EQ(Read<std::int32_t>(Mod), 2);
  TExpToken* Fraction = F(T, eoRAND, {});
  // With an integer limit of 6 the result is one of the whole numbers 0 to 5, still delivered as a
  // float.
  TExpToken* Whole = F(T, eoRAND, {T.Int32(6)});
  TExpToken* FloatLimit = F(T, eoRAND, {T.Float(6)});
  // A NULL limit behaves like no limit: a fraction from 0 up to but not including 1.
  TExpToken* NullLimit = F(T, eoRAND, {T.Null(VORLEX_TYPE_INT32, 4)});
  // The same four nodes are evaluated again in each round, so the bounds are tested on 200 draws
  // rather than on one lucky value.
  for (int K = 0; K < 200; ++K) {
    for (TExpToken* Node : {Fraction, Whole, FloatLimit, NullLimit}) T.Evaluate(Node);
    const double R = Read<double>(Fraction);
    EXPECT_TRUE(R >= 0 && R < 1) << R;
    const double W = Read<double>(Whole);
    EXPECT_TRUE(W >= 0 && W < 6 && W == std::floor(W)) << W;
    EXPECT_EQ(Read<double>(FloatLimit), 0.0);  // a float limit reads as 0
    const double N = Read<double>(NullLimit);
    EXPECT_TRUE(N >= 0 && N < 1) << N;
  }
}

}  // namespace
}  // namespace vorlex
