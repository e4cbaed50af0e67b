// The numeric functions. ACOS, ASIN, COT, EXP, LOG and LOG10 turn a
// floating-point error into NULL; in every other function such an error
// (an invalid operation or an overflow) ends the evaluation with
// std::domain_error or std::overflow_error, as the operators do.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/expressions/values/value_readers.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/numeric_rounding.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::evaluator {

namespace {

// The magnitude from which COS and SIN answer 0 instead of calling the library.
constexpr long double TwoTo63 = 9223372036854775808.0L;
// Whole exponents up to this many are multiplied out one by one; larger ones
// by squaring, which keeps POWER bounded in time.
constexpr unsigned LinearPowerLimit = 1024;

long double ExtendedOf(const TExpToken& Token) {
  return ConvertToExtended(Token.DataType, Token.ValueData);
}

// Evaluates argument Index; a NULL argument makes the node NULL (false).
bool EvaluateOperand(TExpToken& Token, int Index, const TEvaluationContext& Context) {
  TExpToken& Operand = Argument(Token, Index);
  Context.Evaluate(Operand);
  if (Operand.ValueIsNull) {
    Token.ValueIsNull = true;
    return false;
  }
  return true;
}

// An unguarded result: a NaN is an invalid operation, an infinity an overflow.
double Checked(long double Value) {
  // Narrowing to double comes before the tests, so a finite long double beyond the range of
  // double, such as 1e400, turns into an infinity and is caught as an overflow.
  const double Result = static_cast<double>(Value);
  if (std::isnan(Result)) throw std::domain_error("invalid floating-point operation");
  if (std::isinf(Result)) throw std::overflow_error("floating-point overflow");
  return Result;
}

// A guarded result: any floating-point error makes the node NULL.
void WriteGuarded(TExpToken& Token, long double Value) {
  // Narrowed first as in Checked, so a value too large for double also ends as NULL; the buffer is
  // written only for a finite result.
  const double Result = static_cast<double>(Value);
  if (!std::isfinite(Result))
    Token.ValueIsNull = true;
  else
    WriteDouble(Token, Result);
}

TCurrency CurrencyOf(const TExpToken& Token) {
  TCurrency Value = 0;
  // A BCD value that can't be converted to TCurrency counts as 0 here; no error is raised.
  if (!TryTBCDToCurr(BCDFromBytes(Token.ValueData), Value)) return 0;
  return Value;
}

void WriteCurrency(TExpToken& Token, TCurrency Value, std::uint8_t Scale) {
  TBCD Stored;
  CurrToTBCD(Value, Scale, Stored);
  BCDToBytes(Stored, Token.ValueData);
}

bool IsIntegerType(std::uint8_t Type) {
  return Type == VORLEX_TYPE_INT16 || Type == VORLEX_TYPE_INT32 || Type == VORLEX_TYPE_INT64 ||
         Type == VORLEX_TYPE_UINT16;
}

void Abs(TExpToken& Token, const TExpToken& Operand) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Operand.ValueData);
  switch (Operand.DataType) {
    case VORLEX_TYPE_INT16: {
      const auto Value = static_cast<std::int16_t>(value_bytes::ReadSigned(Bytes, 2));
      // The smallest value has no positive counterpart in its type, so it is returned unchanged:
      // -32768 stays -32768, while -5 becomes 5.
      WriteInt16(Token, Value == std::numeric_limits<std::int16_t>::min()
                            ? Value
                            : static_cast<std::int16_t>(Value < 0 ? -Value : Value));
      break;
    }
    case VORLEX_TYPE_INT32: {
      const auto Value = static_cast<std::int32_t>(value_bytes::ReadSigned(Bytes, 4));
      // Negating the smallest 32-bit value would be signed overflow, which is undefined, so it is
      // tested before the minus sign is applied. The 64-bit case does the same.
      WriteInt32(Token, Value == std::numeric_limits<std::int32_t>::min()
                            ? Value
                            : (Value < 0 ? -Value : Value));
      break;
    }
    case VORLEX_TYPE_INT64: {
      const std::int64_t Value = value_bytes::ReadSigned(Bytes, 8);
      WriteInt64(Token, Value == std::numeric_limits<std::int64_t>::min()
                            ? Value
                            : (Value < 0 ? -Value : Value));
      break;
    }
    case VORLEX_TYPE_UINT16:
      WriteWord(Token, static_cast<std::uint16_t>(value_bytes::ReadUnsigned(Bytes, 2)));
      break;
    case VORLEX_TYPE_BCD: {
      const TCurrency Value = CurrencyOf(Operand);
      WriteCurrency(Token, Value < 0 ? -Value : Value, Operand.Scale);
      break;
    }
    default:
      // The remaining types are read as long double and written as a double, so a NaN or an
      // infinity in the operand throws.
      WriteDouble(Token, Checked(std::fabs(ExtendedOf(Operand))));
      break;
  }
}

// ROUND and TRUNCATE: integers unchanged, floats and BCD values to Decimals.
void RoundOrTruncate(TExpToken& Token, const TEvaluationContext& Context) {
  // On a NULL operand EvaluateOperand has already marked the node NULL, and the second argument is
  // not evaluated.
  if (!EvaluateOperand(Token, 1, Context)) return;
  const TExpToken& Operand = Argument(Token, 1);
  // Stays 0 when there is no second argument, so the value is then cut or rounded to a whole
  // number.
  std::uint8_t Decimals = 0;
  if (ArgumentCount(Token) >= 2) {
    TExpToken& Places = Argument(Token, 2);
    Context.Evaluate(Places);
    Decimals =
        static_cast<std::uint8_t>(ConvertToInteger(Places.DataType, Places.ValueData) & 0xFF);
  }
  const bool Round = Token.TokenOperator == eoROUND;
  if (IsIntegerType(Operand.DataType)) {
    // The copy is bounded by the operand's data and by this node's buffer, whichever is smaller;
    // the test below keeps a zero or negative size away from memcpy.
    const std::int32_t Count = std::min(Operand.DataSize, Token.ValueBufferSize);
    if (Count > 0) std::memcpy(Token.ValueData, Operand.ValueData, static_cast<std::size_t>(Count));
  } else if (Operand.DataType == VORLEX_TYPE_BCD) {
    const TCurrency Value = CurrencyOf(Operand);
    if (Round)
      WriteCurrency(Token, RoundCurr(Value, Decimals), Token.Scale);
    else
      WriteCurrency(Token, TruncateCurr(Value, Decimals), Operand.Scale);
  } else {
    const long double Value = ExtendedOf(Operand);
    WriteDouble(Token,
                Checked(Round ? RoundFloat(Value, Decimals) : TruncateFloat(Value, Decimals)));
  }
}

// CEILING and FLOOR: the whole part in all 64 bits (saturated beyond them),
// moved up or down by one. Cutting it to 32 bits would wrap every value past
// 2^31 (CEILING(3000000000.5) must be 3000000001).
void CeilingOrFloor(TExpToken& Token, long double Value) {
  // Truncation goes toward zero, so the sign of Fraction tells whether a step is needed. For 2.1
  // the whole part is 2 and the fraction positive: CEILING gives 3, FLOOR 2. For -2.1 the whole
  // part is -2 and the fraction negative: CEILING gives -2, FLOOR -3.
  const long double Whole = std::truncl(Value);
  std::int64_t Result = TruncToInt64(Whole);
  const long double Fraction = Value - Whole;
  if (Token.TokenOperator == eoCEILING && Fraction > 0 &&
      Result < std::numeric_limits<std::int64_t>::max())
    ++Result;
  if (Token.TokenOperator == eoFLOOR && Fraction < 0 &&
      Result > std::numeric_limits<std::int64_t>::min())
    --Result;
  WriteInt64(Token, Result);
}

long double WholePower(long double Base, std::uint64_t Count) {
  if (Count <= LinearPowerLimit) return PowerFloat(Base, static_cast<unsigned>(Count));
  long double Result = 1.0L;
  // Each pass squares Base and multiplies it in where the lowest bit of Count is set. For 1025
  // (1024 + 1) that happens in the first and the eleventh pass, giving Base^1 * Base^1024.
  while (Count > 0) {
    if ((Count & 1) != 0) Result *= Base;
    Base *= Base;
    Count >>= 1;
  }
  return Result;
}

long double Power(long double X, long double Y) {
  // Tested before the zero base, so 0 to the power 0 is 1.
  if (Y == 0) return 1.0L;
  if (X == 0 && Y > 0) return 0.0L;
  // Whole exponents are multiplied out, which is what lets a negative base work: -2 to the power 3
  // is -8. The bound also keeps the cast to an integer within range.
  if (Y == std::truncl(Y) && std::fabs(Y) <= 2147483647.0L) {
    const long double Product = WholePower(X, static_cast<std::uint64_t>(std::fabs(Y)));
    // A negative exponent is worked out as its positive twin and inverted: 2 to the power -2 gives
    // 4, then 0.25. A zero product, from a zero base or from underflow, can't be inverted and
    // throws.
    if (Y > 0) return Product;
    if (Product == 0) throw std::domain_error("floating-point division by zero");
    return 1.0L / Product;
  }
  if (X < 0) throw std::domain_error("invalid floating-point operation");
  // X is not negative here. For X = 0 with a negative fractional Y the logarithm is minus
  // infinity, the result is infinite, and Checked in the caller raises the overflow.
  return std::exp(Y * std::log(X));
}

long double RandomFraction() {
  // The divisor is one more than the largest rand() value, so the fraction stays below 1. The
  // addition is done in long double because RAND_MAX + 1 may overflow an int.
  return static_cast<long double>(std::rand()) / (static_cast<long double>(RAND_MAX) + 1.0L);
}

}  // namespace

// Works in two switches. The first finishes the functions that handle their own arguments and
// answers false for foreign operators before anything is evaluated; the second serves the
// functions of one operand, which is evaluated once and known not to be NULL.
bool EvaluateNumericFunction(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpOperator Operator = Token.TokenOperator;
  switch (Operator) {
    case eoPI:
      WriteDouble(Token, 3.141592653589793);
      return true;
    case eoRAND: {
      if (ArgumentCount(Token) >= 1) {
        TExpToken& Limit = Argument(Token, 1);
        Context.Evaluate(Limit);
        // A NULL limit is treated like a missing one and falls through to the plain fraction.
        if (!Limit.ValueIsNull) {
          const std::int32_t N = ConvertToInteger(Limit.DataType, Limit.ValueData);
          // With a limit the result is a whole number from 0 to N - 1: a fraction of 0.57 and N =
          // 10 give 5.
          WriteDouble(Token, N <= 0 ? 0.0 : std::floor(static_cast<double>(RandomFraction() * N)));
          return true;
        }
      }
      WriteDouble(Token, static_cast<double>(RandomFraction()));
      return true;
    }
    case eoMOD: {
      TExpToken& Left = Argument(Token, 1);
      TExpToken& Right = Argument(Token, 2);
      Context.Evaluate(Left);
      Context.Evaluate(Right);
      // NULL operands are not tested here; they are passed on to EvaluateBinary as they are.
      EvaluateBinary(eoMOD, Left, Right, Token, Context.LocaleID);
      return true;
    }
    case eoATAN2:
    case eoPOWER: {
      TExpToken& First = Argument(Token, 1);
      TExpToken& Second = Argument(Token, 2);
      Context.Evaluate(First);
      Context.Evaluate(Second);
      if (First.ValueIsNull || Second.ValueIsNull) {
        Token.ValueIsNull = true;
        return true;
      }
      const long double X = ExtendedOf(First);
      const long double Y = ExtendedOf(Second);
      // The first argument is the y coordinate of atan2, so ATAN2(1, 0) is half of pi. Power can
      // throw by itself before Checked sees a result.
      WriteDouble(Token, Checked(Operator == eoATAN2 ? std::atan2(X, Y) : Power(X, Y)));
      return true;
    }
    case eoROUND:
    case eoTRUNCATE:
      RoundOrTruncate(Token, Context);
      return true;
    case eoABS:
    case eoACOS:
    case eoASIN:
    case eoATAN:
    case eoCEILING:
    case eoCOS:
    case eoSIN:
    case eoTAN:
    case eoCOT:
    case eoDEGREES:
    case eoRADIANS:
    case eoEXP:
    case eoLOG:
    case eoLOG10:
    case eoFLOOR:
    case eoSIGN:
    case eoSQRT:
      break;
    default:
      return false;
  }
  // Answers true although nothing was computed: the operator belongs to this group, and its result
  // is NULL.
  if (!EvaluateOperand(Token, 1, Context)) return true;
  const TExpToken& Operand = Argument(Token, 1);
  const long double X = ExtendedOf(Operand);
  switch (Operator) {
    case eoABS:
      // Abs reads the operand's bytes again instead of using X, so integers keep their own type
      // and BCD values their scale.
      Abs(Token, Operand);
      break;
    case eoACOS:
    case eoASIN: {
      // Outside -1 to 1 the root below would be taken of a negative number. A NaN passes both
      // comparisons and becomes NULL in WriteGuarded.
      if (X < -1 || X > 1) {
        Token.ValueIsNull = true;
        break;
      }
      // Both angles come from the point (X, Root) on the unit circle: for X = 0 the root is 1, so
      // ACOS gives half of pi and ASIN gives 0.
      const long double Root = std::sqrt(1 - X * X);
      WriteGuarded(Token, Operator == eoACOS ? std::atan2(Root, X) : std::atan2(X, Root));
      break;
    }
    case eoATAN:
      WriteDouble(Token, Checked(std::atan(X)));
      break;
    case eoCEILING:
    case eoFLOOR:
      CeilingOrFloor(Token, X);
      break;
    case eoCOS:
    case eoSIN:
      // This also catches infinities, for which the library would return NaN and Checked would
      // throw.
      if (std::fabs(X) >= TwoTo63)
        WriteDouble(Token, 0.0);
      else
        WriteDouble(Token, Checked(Operator == eoCOS ? std::cos(X) : std::sin(X)));
      break;
    case eoTAN:
      WriteDouble(Token, Checked(std::tan(X)));
      break;
    case eoCOT: {
      const long double Tangent = std::tan(X);
      if (Tangent == 0)
        Token.ValueIsNull = true;
      else
        WriteGuarded(Token, 1.0L / Tangent);
      break;
    }
    case eoDEGREES:
      WriteDouble(Token, Checked(X * 57.29577951308232L));
      break;
    case eoRADIANS:
      WriteDouble(Token, Checked(X * 0.017453292519943295L));
      break;
    case eoEXP:
      // EXP(1000) is too large for a double and becomes NULL; EXP(-1000) underflows to 0, which is
      // an ordinary result.
      WriteGuarded(Token, std::exp(X));
      break;
    case eoLOG:
    case eoLOG10:
      if (X <= 0)
        Token.ValueIsNull = true;
      else
        WriteGuarded(Token, Operator == eoLOG ? std::log(X) : std::log10(X));
      break;
    case eoSIGN:
      WriteInt32(Token, X < 0 ? -1 : (X > 0 ? 1 : 0));
      break;
    case eoSQRT:
      // A negative operand ends the evaluation here, whereas LOG turns one into NULL.
      if (X < 0) throw std::domain_error("invalid floating-point operation");
      WriteDouble(Token, Checked(std::sqrt(X)));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace vorlex::evaluator
