// NOT, unary minus and plus.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/expressions/operators/evaluate_operators.h"
#include "tests/engine/expressions/operators/operand_fixture.h"

namespace vorlex {
namespace {

using namespace test;

// The operand counts as true if any bit of its 16-bit word is set, and the result is 0 or 1. A
// NULL operand is read as its zeroed data and gives 1, without passing the NULL flag on.
TEST(NotOperator, InvertsTheDataWordWithoutANullTest) {
  const struct {
    TNode (*Operand)();
    std::uint16_t Expected;
  } Cases[] = {
      {[] { return Bool(1); }, 0},
      {[] { return Bool(0); }, 1},
      {[] { return Bool(0xFFFF); }, 0},
      {[] { return Bool(0x0100); }, 0},  // the high byte counts
      {[] { return Null(VORLEX_TYPE_BOOL); }, 1},
  };
  for (const auto& C : Cases) {
    TNode Out = Result(VORLEX_TYPE_BOOL, 2);
    EvaluateUnary(eoNOT, *C.Operand(), *Out);
    EXPECT_EQ(Read<std::uint16_t>(*Out), C.Expected);
    EXPECT_FALSE(Out->ValueIsNull);
  }
}

TEST(SignOperators, NegateAndCopyByType) {
  // One 64-bit result node serves the whole test. The operand's type, not the result's, decides
  // how many bytes are written and how they have to be read back.
  TNode Out = Result(VORLEX_TYPE_INT64, 8);
  EvaluateUnary(eoMINUS, *UInt16(5), *Out);
  // -5 modulo 65536 is 65531, so an unsigned 16-bit operand stays unsigned after negation.
  EXPECT_EQ(Read<std::uint16_t>(*Out), 65531);
  // This check has to stay in front of the wider operands below, which overwrite byte 2 of the
  // shared buffer.
  EXPECT_EQ(static_cast<unsigned char>(Out->ValueData[2]), 0xAA) << "wrote beyond 16 bits";
  EvaluateUnary(eoMINUS, *Int16(-32768), *Out);
  // +32768 does not fit in 16 signed bits, so the smallest value wraps to itself. The 32-bit
  // minimum behaves the same way.
  EXPECT_EQ(Read<std::int16_t>(*Out), -32768);
  EvaluateUnary(eoMINUS, *Int32(std::numeric_limits<std::int32_t>::min()), *Out);
  EXPECT_EQ(Read<std::int32_t>(*Out), std::numeric_limits<std::int32_t>::min());
  EvaluateUnary(eoMINUS, *Int64(1LL << 40), *Out);
  EXPECT_EQ(Read<std::int64_t>(*Out), -(1LL << 40));
  // Dates and times are negated as 32-bit integers, and a timestamp further down as a double.
  EvaluateUnary(eoMINUS, *Date(738944), *Out);
  EXPECT_EQ(Read<std::int32_t>(*Out), -738944);
  EvaluateUnary(eoMINUS, *Time(1000), *Out);
  EXPECT_EQ(Read<std::int32_t>(*Out), -1000);
  EvaluateUnary(eoMINUS, *Float(1.5), *Out);
  EXPECT_EQ(Read<double>(*Out), -1.5);
  EvaluateUnary(eoMINUS, *Stamp(63844895107250.0), *Out);
  EXPECT_EQ(Read<double>(*Out), -63844895107250.0);
  EvaluateUnary(eoPLUS, *Int32(-7), *Out);
  EXPECT_EQ(Read<std::int32_t>(*Out), -7);
  EvaluateUnary(eoPLUS, *Float(-0.0), *Out);
  // The sign bit is tested because -0.0 == 0.0 holds, so a plain comparison would not notice a
  // lost sign.
  EXPECT_TRUE(std::signbit(Read<double>(*Out)));
}

TEST(SignOperators, RewriteBCDWithTheOperandScale) {
  TNode Out = Result(VORLEX_TYPE_BCD, 34, 4);
  EvaluateUnary(eoMINUS, *BCD(12500, 2), *Out);
  EXPECT_EQ(ReadCurr(*Out), -12500);
  // The node receiving the result has scale 4, yet two places are stored: the scale is that of the
  // operand.
  EXPECT_EQ(ReadPlaces(*Out), 2);
  // A value stored with four decimals whose node says two: rounded to two,
  // halves to even (1.2350 -> 1.24, 1.2250 -> 1.22).
  TNode Operand = BCD(12350, 4);
  // The bytes keep four decimals while the node now claims two, so the operator has to round even
  // for a unary plus. 1.2350 is a tie between 1.23 and 1.24 and goes to the even last digit, 4.
  Operand->Scale = 2;
  EvaluateUnary(eoPLUS, *Operand, *Out);
  EXPECT_EQ(ReadCurr(*Out), 12400);
  Operand = BCD(-12250, 4);
  Operand->Scale = 2;
  EvaluateUnary(eoPLUS, *Operand, *Out);
  EXPECT_EQ(ReadCurr(*Out), -12200);
  // The smallest 64-bit value has no positive counterpart. Fixed point reports this as an
  // overflow, where the integers above wrap.
  EXPECT_THROW(EvaluateUnary(eoMINUS, *BCD(std::numeric_limits<std::int64_t>::min(), 4), *Out),
               std::overflow_error);
}

TEST(SignOperators, PassNullOnAndLeaveOtherTypesAlone) {
  for (TExpOperator Op : {eoMINUS, eoPLUS}) {
    TNode Out = Result(VORLEX_TYPE_INT32, 8);
    EvaluateUnary(Op, *Null(VORLEX_TYPE_INT32), *Out);
    EXPECT_TRUE(Out->ValueIsNull);
    EXPECT_TRUE(Untouched(*Out, 8));  // data untouched
    // A text operand is neither negated nor copied, and the result is not flagged NULL either. It
    // needs a new node because the previous one already carries the NULL flag.
    Out = Result(VORLEX_TYPE_ZSTRING, 8);
    EvaluateUnary(Op, *Text("12"), *Out);
    EXPECT_FALSE(Out->ValueIsNull);
    EXPECT_TRUE(Untouched(*Out, 8));
  }
}

// A node whose value buffer was released (its data size set back to 0) holds
// no bytes: operands read as zero data and a result takes no write.
TEST(ReleasedValueBuffers, ReadAsZeroAndAreNeverWritten) {
  // Takes the node over, releases its buffer and hands the same node back. The caller's temporary
  // keeps it alive until the evaluation is done.
  const auto Released = [](TNode Token) {
    Token->SetDataSize(0);
    EXPECT_EQ(Token->ValueData, nullptr);
    return Token;
  };
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  // The word was 1 before the release. The result 1 shows that it is now read as 0.
  EvaluateUnary(eoNOT, *Released(Bool(1)), *Out);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 1);
  EvaluateBinary(eoOR, *Released(Bool(1)), *Bool(0), *Out, 0);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 0);

  Out = Result(VORLEX_TYPE_INT32, 4);
  // 0 + 7, not 5 + 7.
  EvaluateBinary(eoADD, *Released(Int32(5)), *Int32(7), *Out, 0);
  EXPECT_EQ(Read<std::int32_t>(*Out), 7);
  EvaluateUnary(eoMINUS, *Released(Int16(5)), *Out);
  // The result held 7 from the addition above, so a 0 here shows that the negation really wrote
  // its two bytes.
  EXPECT_EQ(Read<std::int16_t>(*Out), 0);

  Out = Result(VORLEX_TYPE_FLOAT, 8);
  EvaluateBinary(eoSUB, *Float(2.5), *Released(Float(1.0)), *Out, 0);
  EXPECT_EQ(Read<double>(*Out), 2.5);

  Out = Result(VORLEX_TYPE_BCD, 34, 2);
  EvaluateBinary(eoADD, *BCD(12300, 2), *Released(BCD(10000, 2)), *Out, 0);
  EXPECT_EQ(ReadCurr(*Out), 12300);

  // Results without a buffer: nothing is written, nothing breaks.
  TNode Gone = Released(Result(VORLEX_TYPE_INT32, 4));
  // The type of the bufferless result is changed between the calls, so that the integer, BCD and
  // boolean ways of storing a result each meet a null pointer.
  EvaluateBinary(eoMUL, *Int32(6), *Int32(7), *Gone, 0);
  Gone->DataType = VORLEX_TYPE_BCD;
  EvaluateUnary(eoMINUS, *BCD(10000, 2), *Gone);
  Gone->DataType = VORLEX_TYPE_BOOL;
  EvaluateBinary(eoEQ, *Int32(1), *Int32(1), *Gone, 0);
  EXPECT_EQ(Gone->ValueData, nullptr);
}

}  // namespace
}  // namespace vorlex
