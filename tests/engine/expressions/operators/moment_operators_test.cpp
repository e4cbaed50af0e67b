// Date, time and timestamp arithmetic. Day numbers were computed with
// python3's date.toordinal() (0001-01-01 is 1), timestamps as day number x
// 86,400,000 + milliseconds of the day.
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/expressions/operators/evaluate_operators.h"
#include "tests/engine/expressions/operators/operand_fixture.h"

namespace vorlex {
namespace {

using namespace test;

// February 28 and March 1 of 2024 are two apart because the leap day 738945 lies between them.
constexpr std::int32_t k20240228 = 738944;
constexpr std::int32_t k20241231 = 739251;
constexpr std::int32_t k20240301 = 738946;
constexpr std::int32_t k20230301 = 738580;
// Day 738945 x 86,400,000 is 63,844,848,000,000, and 13:05:07.250 adds 47,107,250. Such whole
// numbers lie far below 2^53, so a double holds them exactly.
constexpr double kStamp20240229 = 63844895107250.0;  // 2024-02-29 13:05:07.250
constexpr double kStamp20231231 = 63839750399999.0;  // 2023-12-31 23:59:59.999

// Operands are given as functions, not nodes, so each run builds fresh ones. Lambdas without
// captures convert to these pointers; one with a capture would not compile.
struct TWholeCase {
  TExpOperator Op;
  TNode (*Left)();
  TNode (*Right)();
  std::int32_t Expected;
  const char* Name;
};

// GoogleTest calls this to describe a parameter, so a failing case shows its name instead of raw
// bytes.
void PrintTo(const TWholeCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class DateAndTimeArithmetic : public ::testing::TestWithParam<TWholeCase> {};

TEST_P(DateAndTimeArithmetic, GivesA32BitResult) {
  const TWholeCase& C = GetParam();
  TNode Out = Result(VORLEX_TYPE_INT32, 4);
  // The temporary operand nodes live until the end of this full expression, so they outlast the
  // evaluation.
  EvaluateBinary(C.Op, *C.Left(), *C.Right(), *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  EXPECT_EQ(Read<std::int32_t>(*Out), C.Expected);
  // The byte right after the four-byte result must still hold the filler 0xAA, which catches a
  // 64-bit write into a 32-bit result.
  EXPECT_EQ(static_cast<unsigned char>(Out->ValueData[4]), 0xAA) << "wrote beyond 32 bits";
}

// Whole-number results are plain 32-bit arithmetic on day numbers or milliseconds. Of 2^32 + 2
// only the low half counts, so 738944 becomes 738946. Times are not folded back into one day:
// 86399999 + 1 stays 86400000, and 500 - 1000 is -500. The lowest 32-bit value is written as
// -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateAndTimeArithmetic,
    ::testing::Values(TWholeCase{eoADD, [] { return Date(k20240228); }, [] { return Int16(1); },
                                 738945, "2024-02-28 + 1 is the leap day"},
                      TWholeCase{eoADD, [] { return UInt16(1); }, [] { return Date(k20241231); },
                                 739252, "1 + 2024-12-31 is the new year"},
                      TWholeCase{eoADD, [] { return Date(k20240228); },
                                 [] { return Int64((1LL << 32) + 2); }, 738946,
                                 "a 64-bit integer adds its low 32 bits"},
                      TWholeCase{eoADD, [] { return Int64((1LL << 32) + 2); },
                                 [] { return Date(k20240228); }, 738946, "so does one on the left"},
                      TWholeCase{eoSUB, [] { return Date(k20240301); },
                                 [] { return Date(k20230301); }, 366, "days across a leap day"},
                      TWholeCase{eoSUB, [] { return Date(k20230301); },
                                 [] { return Date(k20240301); }, -366, "a negative difference"},
                      TWholeCase{eoSUB, [] { return Date(k20240301); }, [] { return Int32(2); },
                                 738944, "date - 2"},
                      TWholeCase{eoSUB, [] { return Date(k20240301); },
                                 [] { return Int64((1LL << 32) + 2); }, 738944,
                                 "date - a 64-bit integer"},
                      TWholeCase{eoADD, [] { return Time(36000000); }, [] { return Int32(1000); },
                                 36001000, "10:00 + 1000 ms"},
                      TWholeCase{eoADD, [] { return Time(86399999); }, [] { return Int32(1); },
                                 86400000, "no wrap at midnight"},
                      TWholeCase{eoSUB, [] { return Time(36000000); },
                                 [] { return Time(45000000); }, -9000000, "10:00 - 12:30"},
                      TWholeCase{eoSUB, [] { return Time(500); }, [] { return Int16(1000); }, -500,
                                 "time - integer below zero"},
                      TWholeCase{eoADD, [] { return Time(2147483647); }, [] { return Int32(1); },
                                 -2147483647 - 1, "wraps at 32 bits"}));

// Expected is a double here because millisecond counts from timestamps outgrow 32 bits; even the
// difference of 5,144,707,251 does.
struct TStampCase {
  TExpOperator Op;
  TNode (*Left)();
  TNode (*Right)();
  double Expected;
  const char* Name;
};

void PrintTo(const TStampCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class TimeStampArithmetic : public ::testing::TestWithParam<TStampCase> {};

TEST_P(TimeStampArithmetic, GivesMillisecondsAsAFloat) {
  const TStampCase& C = GetParam();
  TNode Out = Result(VORLEX_TYPE_FLOAT, 8);
  EvaluateBinary(C.Op, *C.Left(), *C.Right(), *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  // Exact comparison is right here, since operands and results are whole milliseconds that a
  // double represents without rounding.
  EXPECT_EQ(Read<double>(*Out), C.Expected);
}

// A date operand is first scaled to the midnight of its day: 738945 x 86,400,000 taken from the
// timestamp leaves 47,107,250, the milliseconds since that midnight. Times and integers are used
// as milliseconds unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeStampArithmetic,
    ::testing::Values(
        TStampCase{eoSUB, [] { return Stamp(kStamp20240229); },
                   [] { return Stamp(kStamp20231231); }, 5144707251.0, "timestamp - timestamp"},
        TStampCase{eoSUB, [] { return Stamp(kStamp20240229); }, [] { return Date(738945); },
                   47107250.0, "timestamp - its date"},
        TStampCase{eoSUB, [] { return Stamp(kStamp20240229); }, [] { return Time(43200000); },
                   63844851907250.0, "timestamp - 12:00"},
        TStampCase{eoSUB, [] { return Stamp(kStamp20240229); }, [] { return Int32(250); },
                   63844895107000.0, "timestamp - integer"},
        TStampCase{eoADD, [] { return Stamp(kStamp20231231); }, [] { return Int32(1); },
                   63839750400000.0, "one millisecond into the new year"},
        TStampCase{eoADD, [] { return Int64(86400000); }, [] { return Stamp(kStamp20231231); },
                   63839836799999.0, "integer + timestamp"}));

TEST(MomentArithmetic, RejectedPairsWriteNothing) {
  struct TCase {
    TExpOperator Op;
    TNode (*Left)();
    TNode (*Right)();
  };
  // Subtraction depends on the order of its operands: date - integer is evaluated, integer - date
  // is not. Addition of an integer works either way round, but two dates cannot be added.
  const TCase Cases[] = {
      {eoADD, [] { return Date(5); }, [] { return Date(5); }},
      {eoADD, [] { return Date(5); }, [] { return Float(1); }},
      {eoSUB, [] { return Int32(5); }, [] { return Date(5); }},
      {eoSUB, [] { return Int32(5); }, [] { return Time(5); }},
      {eoSUB, [] { return Date(5); }, [] { return Stamp(5); }},
      {eoSUB, [] { return Time(5); }, [] { return Stamp(5); }},
      {eoMUL, [] { return Date(5); }, [] { return Int32(2); }},
  };
  for (const TCase& C : Cases) {
    // Eight bytes are reserved and checked although the type is 32-bit, so a stray write of a
    // double would show as well.
    TNode Out = Result(VORLEX_TYPE_INT32, 8);
    EvaluateBinary(C.Op, *C.Left(), *C.Right(), *Out, 0);
    // A rejected pair is not reported as NULL; the result node simply keeps what it held.
    EXPECT_FALSE(Out->ValueIsNull);
    EXPECT_TRUE(Untouched(*Out, 8));
  }
}

TEST(NullArithmetic, GivesAZeroedNull) {
  struct TCase {
    TExpOperator Op;
    TNode (*Left)();
    TNode (*Right)();
  };
  // One NULL operand on either side is enough, whatever its type, and the untyped literal counts
  // too. NULL / 0 also gives NULL, so the zero divisor does not matter there.
  const TCase Cases[] = {
      {eoADD, [] { return Int32(1); }, [] { return Null(VORLEX_TYPE_INT32); }},
      {eoADD, [] { return Null(VORLEX_TYPE_DATE); }, [] { return Int32(1); }},
      {eoSUB, [] { return Stamp(5); }, [] { return Null(VORLEX_TYPE_TIMESTAMP); }},
      {eoMUL, [] { return Null(VORLEX_TYPE_BCD, 34); }, [] { return BCD(10000, 2); }},
      {eoDIV, [] { return Null(VORLEX_TYPE_FLOAT); }, [] { return Float(0); }},
      {eoMOD, [] { return Int32(7); }, [] { return Null(0); }},
      {eoSUB, [] { return Null(0); }, [] { return Null(0); }},
  };
  for (const TCase& C : Cases) {
    TNode Out = Result(VORLEX_TYPE_INT64, 8);
    EvaluateBinary(C.Op, *C.Left(), *C.Right(), *Out, 0);
    EXPECT_TRUE(Out->ValueIsNull) << ExpOperatorName(C.Op);
    // The data is cleared along with setting the flag, so code that reads the value without
    // testing for NULL sees 0. The clearing covers exactly the eight bytes of the result, and the
    // ninth keeps its filler.
    EXPECT_EQ(Read<std::int64_t>(*Out), 0);
    EXPECT_EQ(static_cast<unsigned char>(Out->ValueData[8]), 0xAA) << "zeroed beyond its size";
  }
}

}  // namespace
}  // namespace vorlex
