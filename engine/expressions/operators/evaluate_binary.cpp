/*
 * Computes one binary operator over two operand nodes whose values are ready. EvaluateBinary sends
 * the operator to comparison, logic or arithmetic, and the value classes of both operands then
 * choose the rule. A comparison settles NULLs first, reduces the operands to a three-way order and
 * lets ComparisonHolds turn that into a boolean. Arithmetic handles strings, then NULLs, then
 * numbers or dates and times. Results go into the caller's Result node, which must already be
 * typed and sized; a combination without a rule writes no value to it.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/expressions/operators/comparison_rules.h"
#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/operators/operand_values.h"
#include "engine/foundation/literals/date_time_value.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

using namespace operand_values;
using C = TValueClass;

// A BCD operand and an integer or BCD operand as exact fixed-point values.
TWideInt FixedOf(const TExpToken& Token) {
  // An integer is scaled up to match: 5 becomes 50,000, the same as a BCD 5.00. The cast comes
  // before the multiplication so that the product is formed in the wide type and not in 64 bits.
  if (ClassOf(Token) == C::BCD) return CurrOf(Token);
  return static_cast<TWideInt>(IntegerOf(Token)) * CurrencyScale;
}

// Picks the representation that loses least. Two integers are compared as integers, so large
// 64-bit values that differ by 1 stay different, and BCD against BCD or integer is exact as well.
// Floating point is used only when one side is a float.
int CompareNumbers(const TExpToken& Left, const TExpToken& Right) {
  const C LeftClass = ClassOf(Left);
  const C RightClass = ClassOf(Right);
  if (LeftClass == C::Integer && RightClass == C::Integer)
    return ThreeWay(IntegerOf(Left), IntegerOf(Right));
  if (LeftClass == C::BCD || RightClass == C::BCD) {
    if (LeftClass == C::Float || RightClass == C::Float) {
      // The float side multiplied by 10,000 against the fixed-point side.
      const auto Side = [](const TExpToken& Token) {
        return ClassOf(Token) == C::BCD ? static_cast<long double>(CurrOf(Token))
                                        : static_cast<long double>(DoubleOf(Token)) * CurrencyScale;
      };
      return ThreeWay(Side(Left), Side(Right));
    }
    return ThreeWay(FixedOf(Left), FixedOf(Right));
  }
  return ThreeWay(ExtendedOf(Left), ExtendedOf(Right));
}

// Brings a day number to the unit of a timestamp, so that a date compares as the timestamp of its
// midnight. The cast comes first because the product outgrows 32 bits.
long double DateMSecs(const TExpToken& Token) {
  return static_cast<long double>(Int32Of(Token)) * MSecsPerDay;
}

// CompareValues' answer for a pair the operator does not compare. A plain
// int rather than an optional: the comparison runs for every record a
// filter judges, and the optional came back through memory.
constexpr int NotCompared = std::numeric_limits<int>::min();

// The three-way comparison of two operands that are not decided by a NULL
// rule; NotCompared for a pair the operator does not compare.
int CompareValues(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                  std::int32_t LocaleID) {
  const C LeftClass = ClassOf(Left);
  const C RightClass = ClassOf(Right);
  // Booleans and byte values have no order here, so their rules further down apply only to these
  // two operators.
  const bool Equality = Operator == eoEQ || Operator == eoNE;
  if (IsNumeric(LeftClass) && IsNumeric(RightClass)) return CompareNumbers(Left, Right);
  if (LeftClass == C::String && RightClass == C::String)
    return OSCompareStrings(LocaleID, TextOf(Left), TextOf(Right), 0, false);
  // An untyped right operand is read as text for these two operators only. EvaluateComparison
  // leaves the same pair out of its NULL test, so the two conditions must change together.
  if (LeftClass == C::String && RightClass == C::Untyped && (Operator == eoGE || Operator == eoLE))
    return OSCompareStrings(LocaleID, TextOf(Left), TextOf(Right), 0, false);
  if (LeftClass == C::Date && RightClass == C::Date) return ThreeWay(Int32Of(Left), Int32Of(Right));
  if (LeftClass == C::Date && RightClass == C::TimeStamp)
    return ThreeWay(DateMSecs(Left), static_cast<long double>(DoubleOf(Right)));
  if (LeftClass == C::TimeStamp && RightClass == C::Date)
    return ThreeWay(static_cast<long double>(DoubleOf(Left)), DateMSecs(Right));
  if (LeftClass == C::TimeStamp && RightClass == C::TimeStamp)
    return ThreeWay(DoubleOf(Left), DoubleOf(Right));
  if (LeftClass == C::Time && RightClass == C::Time) return ThreeWay(Int32Of(Left), Int32Of(Right));
  // What follows answers only equal or unequal; its 1 stands for unequal and says nothing about
  // which side is greater.
  if (!Equality) return NotCompared;
  // Compares truth, not numbers: an integer 5 equals TRUE, because both are nonzero.
  const auto Truth = [](const TExpToken& Token) {
    return ClassOf(Token) == C::Boolean ? WordOf(Token) != 0 : IntegerOf(Token) != 0;
  };
  if ((LeftClass == C::Boolean && (RightClass == C::Boolean || RightClass == C::Integer)) ||
      (RightClass == C::Boolean && LeftClass == C::Integer))
    return Truth(Left) == Truth(Right) ? 0 : 1;
  if (LeftClass == C::Bytes && RightClass == C::Bytes)
    // Over the left operand's size, never past either value buffer.
    return CompareBytes(Left.ValueData, Right.ValueData,
                        std::min({Left.DataSize, Left.ValueBufferSize, Right.ValueBufferSize}),
                        false);
  return NotCompared;
}

// Writes a definite TRUE or FALSE for NULLs, without a third, unknown outcome: a column = NULL
// holds exactly when the column is NULL. Two strings under an ordering operator skip the NULL test
// and are ordered by their text.
void EvaluateComparison(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result, std::int32_t LocaleID) {
  const bool LeftString = ClassOf(Left) == C::String;
  const bool RightString = ClassOf(Right) == C::String;
  bool NullTested = true;
  if (Operator == eoGT || Operator == eoLT)
    NullTested = !(LeftString && RightString);
  else if (Operator == eoGE || Operator == eoLE)
    NullTested = !(LeftString && (RightString || ClassOf(Right) == C::Untyped));
  // With both operands NULL, >= and <= hold as = does, while > and < do not. With one NULL only <>
  // holds.
  if (NullTested && (Left.ValueIsNull || Right.ValueIsNull)) {
    const bool BothNull = Left.ValueIsNull && Right.ValueIsNull;
    switch (Operator) {
      case eoEQ:
      case eoGE:
      case eoLE:
        WriteBool(Result, BothNull);
        break;
      case eoNE:
        WriteBool(Result, !BothNull);
        break;
      default:
        WriteBool(Result, false);
        break;
    }
    return;
  }
  // NotCompared lies outside the results -2 to 1, so it cannot be taken for one. Such a pair
  // leaves Result unwritten, whereas a failed comparison (-2) does get an answer: NaN <> 1 is TRUE
  // and NaN = 1 is FALSE.
  if (const int Order = CompareValues(Operator, Left, Right, LocaleID); Order != NotCompared)
    WriteBool(Result, ComparisonHolds(Operator, Order));
}

// Left text followed by right text; the evaluator has sized the result for
// both, and the result never runs past its value buffer.
void Concatenate(const TExpToken& Left, const TExpToken& Right, TExpToken& Result) {
  if (Result.ValueData == nullptr || Result.ValueBufferSize <= 0) return;
  // One byte is kept for the closing NUL. With a 6-byte buffer, abcd and xyz give abcdx: the left
  // text is served first and the right one gets what remains, which cannot go below zero.
  const std::size_t Capacity = static_cast<std::size_t>(Result.ValueBufferSize) - 1;
  const std::string_view LeftText = TextOf(Left);
  const std::string_view RightText = TextOf(Right);
  const std::size_t LeftCount = std::min(LeftText.size(), Capacity);
  const std::size_t RightCount = std::min(RightText.size(), Capacity - LeftCount);
  std::memmove(Result.ValueData, LeftText.data(), LeftCount);
  std::memmove(Result.ValueData + LeftCount, RightText.data(), RightCount);
  Result.ValueData[LeftCount + RightCount] = '\0';
}

// Each class is tested in its own representation. For BCD that is the same fixed-point value
// EvaluateFixedPoint divides by, so the test and the division cannot disagree.
bool IsZeroDivisor(const TExpToken& Token) {
  switch (ClassOf(Token)) {
    case C::Integer:
      return IntegerOf(Token) == 0;
    case C::Float:
      return DoubleOf(Token) == 0.0;
    case C::BCD:
      return CurrOf(Token) == 0;
    default:
      return false;
  }
}

// The divisor must not be zero for division and remainder; EvaluateNumbers has turned that case
// into NULL before calling.
void EvaluateIntegers(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                      TExpToken& Result) {
  const std::int64_t A = IntegerOf(Left);
  const std::int64_t B = IntegerOf(Right);
  // Sums, differences and products are formed unsigned, where overflow wraps around; in signed
  // arithmetic it would be undefined behaviour.
  const auto UA = static_cast<std::uint64_t>(A);
  const auto UB = static_cast<std::uint64_t>(B);
  std::uint64_t Value = 0;
  switch (Operator) {
    case eoADD:
      Value = UA + UB;
      break;
    case eoSUB:
      Value = UA - UB;
      break;
    case eoMUL:
      Value = UA * UB;
      break;
    // Dividing two integers gives a float, not a truncated integer: 7 / 2 is 3.5. This is why the
    // case writes its own result and returns.
    case eoDIV:
      WriteFloat(Result, static_cast<long double>(A) / static_cast<long double>(B),
                 {static_cast<long double>(A)});
      return;
    case eoMOD:
      // The remainder of truncating division; -1 divides everything evenly
      // (and the 64-bit minimum by -1 would not be representable).
      Value = B == -1 ? 0 : static_cast<std::uint64_t>(A % B);
      break;
    default:
      return;
  }
  // One 64-bit operand is enough to make the result 64 bits wide.
  if (Is64Bit(Left) || Is64Bit(Right))
    WriteInt64(Result, Value);
  else
    WriteInt32(Result, Value);
}

// Takes any numeric pair with a float in it, a BCD partner included. The remainder never gets
// here, as EvaluateNumbers accepts it for integers only.
void EvaluateFloats(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                    TExpToken& Result) {
  const long double A = ExtendedOf(Left);
  const long double B = ExtendedOf(Right);
  switch (Operator) {
    case eoADD:
      WriteFloat(Result, A + B, {A, B});
      break;
    case eoSUB:
      WriteFloat(Result, A - B, {A, B});
      break;
    case eoMUL:
      WriteFloat(Result, A * B, {A, B});
      break;
    case eoDIV:
      WriteFloat(Result, A / B, {A, B});
      break;
    default:
      break;
  }
}

// BCD with an integer or a BCD: exact fixed-point arithmetic, written with
// the BCD operand's scale (the left one's when both are BCD).
void EvaluateFixedPoint(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result) {
  const bool LeftBCD = ClassOf(Left) == C::BCD;
  const bool RightBCD = ClassOf(Right) == C::BCD;
  const std::uint8_t Scale = LeftBCD ? Left.Scale : Right.Scale;
  const TWideInt A = FixedOf(Left);
  const TWideInt B = FixedOf(Right);
  switch (Operator) {
    case eoADD:
      WriteCurr(Result, A + B, Scale);
      break;
    case eoSUB:
      WriteCurr(Result, A - B, Scale);
      break;
    case eoMUL:
      // Two scaled values carry the factor 10,000 twice, so one has to be divided out: 1.5 * 2.0
      // is 15,000 * 20,000 = 300,000,000, which becomes 30,000, that is 3. An integer operand is
      // used unscaled instead, so 15,000 * 2 is right at once, without rounding.
      if (LeftBCD && RightBCD)
        WriteCurr(Result, DivideRounded(A * B, CurrencyScale), Scale);
      else if (LeftBCD)
        WriteCurr(Result, A * IntegerOf(Right), Scale);
      else
        WriteCurr(Result, IntegerOf(Left) * B, Scale);
      break;
    case eoDIV:
      // The division cancels the scale, so the dividend is scaled once more beforehand: 3 / 1.5 is
      // 30,000 * 10,000 / 15,000 = 20,000, that is 2.
      WriteCurr(Result, DivideRounded(A * CurrencyScale, B), Scale);
      break;
    default:
      break;
  }
}

void EvaluateNumbers(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                     TExpToken& Result) {
  const C LeftClass = ClassOf(Left);
  const C RightClass = ClassOf(Right);
  // Comes before the zero test, so a remainder with a float or BCD operand writes nothing, not
  // even the NULL of a zero divisor.
  if (Operator == eoMOD && (LeftClass != C::Integer || RightClass != C::Integer)) return;
  if ((Operator == eoDIV || Operator == eoMOD) && IsZeroDivisor(Right)) {
    Result.ValueIsNull = true;  // data untouched
    return;
  }
  // A float on either side takes precedence over BCD, so exact fixed-point arithmetic is left for
  // pairs without one.
  if (LeftClass == C::Integer && RightClass == C::Integer)
    EvaluateIntegers(Operator, Left, Right, Result);
  else if (LeftClass == C::Float || RightClass == C::Float)
    EvaluateFloats(Operator, Left, Right, Result);
  else
    EvaluateFixedPoint(Operator, Left, Right, Result);
}

// Date, time and timestamp arithmetic with integers and with each other.
void EvaluateMoments(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                     TExpToken& Result) {
  const C LeftClass = ClassOf(Left);
  const C RightClass = ClassOf(Right);
  // A 32-bit day number or time of day and an integer (a 64-bit integer
  // contributes its low 32 bits to the 32-bit result).
  const auto Low32 = [](const TExpToken& Token) {
    // The conversion to unsigned keeps the low 32 bits of a negative value intact, so day 100 plus
    // -3 still comes out as 97 once the result is cut to 32 bits.
    return ClassOf(Token) == C::Integer ? static_cast<std::uint64_t>(IntegerOf(Token))
                                        : static_cast<std::uint64_t>(Int32Of(Token));
  };
  // Puts every operand in the unit of a timestamp. Only a date is multiplied; a time of day and an
  // integer count as milliseconds already, so adding 1000 to a timestamp moves it by one second.
  const auto Stamp = [](const TExpToken& Token) -> long double {
    switch (ClassOf(Token)) {
      case C::TimeStamp:
        return DoubleOf(Token);
      case C::Date:
        return DateMSecs(Token);
      case C::Time:
        return Int32Of(Token);
      default:
        return static_cast<long double>(IntegerOf(Token));
    }
  };
  const bool IntegerLeft = LeftClass == C::Integer;
  const bool IntegerRight = RightClass == C::Integer;
  if (Operator == eoADD) {
    // Addition accepts the integer on either side. Two dates, or a date and a time, have no sum
    // here and write nothing.
    if (((LeftClass == C::Date || LeftClass == C::Time) && IntegerRight) ||
        ((RightClass == C::Date || RightClass == C::Time) && IntegerLeft)) {
      WriteInt32(Result, Low32(Left) + Low32(Right));
    } else if ((LeftClass == C::TimeStamp && IntegerRight) ||
               (RightClass == C::TimeStamp && IntegerLeft)) {
      const long double A = Stamp(Left);
      const long double B = Stamp(Right);
      WriteFloat(Result, A + B, {A, B});
    }
    return;
  }
  if (Operator != eoSUB) return;
  // Subtraction needs the date or time on the left: date minus integer is a date value, date minus
  // date a number of days, and integer minus date has no rule.
  if ((LeftClass == C::Date && (RightClass == C::Date || IntegerRight)) ||
      (LeftClass == C::Time && (RightClass == C::Time || IntegerRight))) {
    WriteInt32(Result, Low32(Left) - Low32(Right));
  } else if (LeftClass == C::TimeStamp && (RightClass == C::TimeStamp || RightClass == C::Date ||
                                           RightClass == C::Time || IntegerRight)) {
    const long double A = Stamp(Left);
    const long double B = Stamp(Right);
    WriteFloat(Result, A - B, {A, B});
  }
}

void EvaluateArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result) {
  const bool LeftString = ClassOf(Left) == C::String;
  const bool RightString = ClassOf(Right) == C::String;
  // Must stay ahead of the NULL test below, which would otherwise make a concatenation NULL as
  // soon as one string is. A string plus anything but a string writes nothing.
  if (Operator == eoADD && (LeftString || RightString)) {
    // Strings concatenate as they stand: a NULL string reads as the empty text.
    if (LeftString && RightString) Concatenate(Left, Right, Result);
    return;
  }
  if (Left.ValueIsNull || Right.ValueIsNull) {
    SetNullZeroed(Result);
    return;
  }
  if (IsNumeric(ClassOf(Left)) && IsNumeric(ClassOf(Right)))
    EvaluateNumbers(Operator, Left, Right, Result);
  else
    EvaluateMoments(Operator, Left, Right, Result);
}

}  // namespace

void EvaluateBinary(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                    TExpToken& Result, std::int32_t LocaleID) {
  // Lives until the function returns, so what it does at its end meets the Result the chosen
  // branch has left, whichever way that branch returned.
  TBooleanResultGuard Normalise(Result);
  switch (Operator) {
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      EvaluateComparison(Operator, Left, Right, Result, LocaleID);
      break;
    case eoAND:
      // Both operands have their values by now, so skipping the right one when the left decides
      // would have to happen in the caller. The NULL flags are not tested here.
      WriteBool(Result, WordOf(Left) != 0 && WordOf(Right) != 0);
      break;
    case eoOR:
      WriteBool(Result, WordOf(Left) != 0 || WordOf(Right) != 0);
      break;
    case eoADD:
    case eoSUB:
    case eoMUL:
    case eoDIV:
    case eoMOD:
      EvaluateArithmetic(Operator, Left, Right, Result);
      break;
    default:
      break;
  }
}

}  // namespace vorlex
