// The comparison operators: the two-valued NULL rules, comparisons of
// numbers across integer, float and BCD, of dates, times and timestamps, of
// booleans and bytes.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/operators/evaluate_operators.h"
#include "tests/engine/expressions/operators/operand_fixture.h"

namespace vorlex {
namespace {

using namespace test;

constexpr TExpOperator kComparisons[] = {eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE};

// The boolean result of Left Op Right. The result starts as the word 0x0555,
// which reads as 1 when the operator writes nothing.
int Compare(TExpOperator Op, const TExpToken& Left, const TExpToken& Right,
            std::int32_t LocaleID = 0) {
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  Out->ValueData[0] = 0x55;  // a non-boolean word: normalised to 1 when left alone
  Out->ValueData[1] = 0x05;
  EvaluateBinary(Op, Left, Right, *Out, LocaleID);
  EXPECT_FALSE(Out->ValueIsNull);
  const std::uint16_t Word = Read<std::uint16_t>(*Out);
  EXPECT_TRUE(Word == 0 || Word == 1) << Word;
  return Word;
}

// Results of the six comparisons in the order EQ, NE, GT, LT, GE, LE.
std::string Row(const TExpToken& Left, const TExpToken& Right, std::int32_t LocaleID = 0) {
  std::string Bits;
  for (TExpOperator Op : kComparisons) Bits += Compare(Op, Left, Right, LocaleID) ? '1' : '0';
  return Bits;
}

TEST(NullComparisons, FollowTheTwoValuedRules) {
  //                        EQ NE GT LT GE LE
  EXPECT_EQ(Row(*Null(VORLEX_TYPE_INT32), *Null(VORLEX_TYPE_INT32)), "100011");
  EXPECT_EQ(Row(*Int32(1), *Null(VORLEX_TYPE_INT32)), "010000");
  EXPECT_EQ(Row(*Null(VORLEX_TYPE_INT32), *Int32(1)), "010000");
  // A NULL that reads as the same zero data is still told apart from 0.
  EXPECT_EQ(Row(*Int32(0), *Null(VORLEX_TYPE_INT32)), "010000");
  // The untyped NULL literal.
  EXPECT_EQ(Row(*Null(0), *Null(VORLEX_TYPE_DATE)), "100011");
  EXPECT_EQ(Row(*Date(738944), *Null(0)), "010000");
  EXPECT_EQ(Row(*Null(VORLEX_TYPE_FLOAT), *Float(0)), "010000");
}

TEST(NullComparisons, OfStringsCompareTheEmptyTextWhereNotTested) {
  // = and <> test NULL; > and < between strings do not, >= and <= do not when
  // the left is a string: a NULL string reads as the empty text.
  //                        EQ NE GT LT GE LE
  EXPECT_EQ(Row(*Text("b"), *Null(VORLEX_TYPE_ZSTRING)), "011010");
  EXPECT_EQ(Row(*Null(VORLEX_TYPE_ZSTRING), *Text("b")), "010101");
  EXPECT_EQ(Row(*Text(""), *Null(VORLEX_TYPE_ZSTRING)), "010011");
  EXPECT_EQ(Row(*Null(VORLEX_TYPE_ZSTRING), *Null(VORLEX_TYPE_BLOB)), "100011");
  // >= and <= against the untyped literal compare with its empty text.
  EXPECT_EQ(Compare(eoGE, *Text("b"), *Null(0)), 1);
  EXPECT_EQ(Compare(eoLE, *Text("b"), *Null(0)), 0);
  EXPECT_EQ(Compare(eoLE, *Text(""), *Null(0)), 1);
  // The untyped literal on the left is tested like any NULL.
  EXPECT_EQ(Compare(eoLE, *Null(0), *Text("")), 0);
}

TEST(Comparisons, LeaveANormalisedResultForAPairTheyDoNotCompare) {
  // Booleans are only compared for (in)equality: > writes nothing, and the
  // result word it held is normalised (0x0555 to 1, 0 stays 0).
  EXPECT_EQ(Compare(eoGT, *Bool(1), *Bool(0)), 1);
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  Out->ValueData[0] = 0;
  Out->ValueData[1] = 0;
  EvaluateBinary(eoGT, *Bool(1), *Bool(0), *Out, 0);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 0);
  // > and < between a string and the untyped literal: the literal is NULL,
  // so the NULL rule answers false.
  EXPECT_EQ(Compare(eoGT, *Text("b"), *Null(0)), 0);
  EXPECT_EQ(Compare(eoLT, *Text("b"), *Null(0)), 0);
}

struct TRowCase {
  TNode (*Left)();
  TNode (*Right)();
  const char* Expected;  // EQ NE GT LT GE LE
  const char* Name;
};

void PrintTo(const TRowCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class ValueComparisons : public ::testing::TestWithParam<TRowCase> {};

TEST_P(ValueComparisons, OrderByValue) {
  const TRowCase& C = GetParam();
  EXPECT_EQ(Row(*C.Left(), *C.Right()), C.Expected);
}

constexpr std::int64_t kDay = 86400000;

INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueComparisons,
    ::testing::Values(
        TRowCase{[] { return UInt16(65535); }, [] { return Int16(-1); }, "011010",
                 "unsigned 16-bit is not negative"},
        TRowCase{[] { return Int64(-9223372036854775807LL); },
                 [] { return Int64(9223372036854775807LL); }, "010101", "64-bit extremes"},
        TRowCase{[] { return Int64(9007199254740993LL); }, [] { return Float(9007199254740992.0); },
                 "011010", "2^53+1 against the float 2^53 in extended precision"},
        TRowCase{[] { return Float(-0.0); }, [] { return Int32(0); }, "100011", "-0.0 = 0"},
        TRowCase{[] { return BCD(10001, 4); }, [] { return Int32(1); }, "011010", "BCD 1.0001 > 1"},
        TRowCase{[] { return Int64(922337203685478LL); },
                 [] { return BCD(9223372036854775807LL, 4); }, "011010",
                 "an integer beyond the fixed-point range"},
        TRowCase{[] { return BCD(5000, 1); }, [] { return Float(0.5); }, "100011", "BCD 0.5 = 0.5"},
        TRowCase{[] { return Float(0.25); }, [] { return BCD(2501, 4); }, "010101",
                 "0.25 < BCD 0.2501"},
        TRowCase{[] { return BCD(-12300, 2); }, [] { return BCD(-12300, 4); }, "100011",
                 "scales do not matter"}));

INSTANTIATE_TEST_SUITE_P(
    Moments, ValueComparisons,
    ::testing::Values(
        TRowCase{[] { return Date(738944); }, [] { return Date(738945); }, "010101", "dates"},
        TRowCase{[] { return Date(738944); }, [] { return Stamp(738944.0 * kDay); }, "100011",
                 "a date is midnight of its day"},
        TRowCase{[] { return Stamp(738944.0 * kDay + 1); }, [] { return Date(738944); }, "011010",
                 "a millisecond after midnight"},
        TRowCase{[] { return Date(738945); }, [] { return Stamp(738944.0 * kDay + kDay - 1); },
                 "011010", "the next day"},
        TRowCase{[] { return Stamp(1.5); }, [] { return Stamp(2.0); }, "010101", "timestamps"},
        TRowCase{[] { return Time(36000000); }, [] { return Time(35999999); }, "011010", "times"}));

TEST(EqualityOnly, ComparesTruthValuesAndBytes) {
  struct TCase {
    TNode (*Left)();
    TNode (*Right)();
    bool Equal;
  };
  const TCase Cases[] = {
      {[] { return Bool(1); }, [] { return Bool(0xFFFF); }, true},
      {[] { return Bool(0); }, [] { return Int32(0); }, true},
      {[] { return Int64(1LL << 40); }, [] { return Bool(1); }, true},
      {[] { return Bool(1); }, [] { return Int16(0); }, false},
      {[] { return Bytes("ab\0c"); }, [] { return Bytes("ab\0c"); }, true},
      {[] { return Bytes(std::string("ab\0c", 4)); }, [] { return Bytes(std::string("ab\0d", 4)); },
       false},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Compare(eoEQ, *C.Left(), *C.Right()), C.Equal ? 1 : 0);
    EXPECT_EQ(Compare(eoNE, *C.Left(), *C.Right()), C.Equal ? 0 : 1);
  }
  // Bytes compare over the left operand's size.
  TNode Short = Bytes("ab"), Long = Bytes("abc");
  EXPECT_EQ(Compare(eoEQ, *Short, *Long), 1);
  EXPECT_EQ(Compare(eoEQ, *Long, *Short), 0);
}

}  // namespace
}  // namespace vorlex
