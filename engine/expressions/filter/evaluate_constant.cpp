// Folding a subtree into a constant of the compared column's type.
#include "engine/expressions/filter/evaluate_constant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/expressions/filter/constant_values.h"
#include "engine/expressions/filter/convert_constant.h"
#include "engine/expressions/values/value_bytes.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

namespace vb = value_bytes;
using constant_values::IntegerOf;
using constant_values::IsIntegerType;

// Evaluates an expression once and returns its value as a constant node, retyped for a column only
// if no comparison can change by it. EvaluateConstant lets ConvertConstant write a trial value
// into a local buffer, then SurvivesExactly compares that with the source. Only after both agree
// does TakeColumnType relabel the node and the trial bytes replace its value. Otherwise the node
// keeps its own type and value and is marked ValueClipped.
const unsigned char* Bytes(const void* P) {
  return static_cast<const unsigned char*>(P);
}

bool CurrencyOf(const void* Value, TCurrency& Result) {
  return TryTBCDToCurr(BCDFromBytes(Value), Result);
}

// Whether the converted value compares with every value of DestType as the
// source value compares, under the comparison rules of the operators:
// numbers by value (a BCD side as fixed point, the other side times 10,000),
// booleans with integers by truth, dates with timestamps at midnight.
bool SurvivesExactly(std::uint8_t SourceType, const void* Source, std::uint8_t DestType,
                     const void* Dest) {
  if (DestType == VORLEX_TYPE_BOOL) return IsIntegerType(SourceType);  // truth is kept
  if (DestType == VORLEX_TYPE_TIMESTAMP) return SourceType == VORLEX_TYPE_DATE;
  if (DestType == VORLEX_TYPE_DATE) {
    if (SourceType != VORLEX_TYPE_TIMESTAMP) return false;
    const long double Day = static_cast<long double>(vb::ReadSigned(Bytes(Dest), 4));
    // The unrounded source is compared, so 86,400,000 milliseconds passes as day 1, while
    // 86,400,000.4 also converts to day 1 but fails here.
    return Day * 86400000.0L == static_cast<long double>(constant_values::DoubleOf(Source));
  }
  const bool SourceInteger = IsIntegerType(SourceType);
  const bool DestInteger = IsIntegerType(DestType);
  // This catches the bit copy from signed to unsigned 16 bits: -1 was written as 65,535, and the
  // two values differ.
  if (SourceInteger && DestInteger)
    return IntegerOf(SourceType, Source) == IntegerOf(DestType, Dest);
  if (DestType == VORLEX_TYPE_BCD) {
    TCurrency Fixed = 0;
    // The number is read back from the written bytes, so whatever the column's scale did to it
    // takes part in the test.
    if (!CurrencyOf(Dest, Fixed)) return false;
    if (SourceInteger) {
      const std::int64_t Value = IntegerOf(SourceType, Source);
      return Fixed % CurrencyScale == 0 && Fixed / CurrencyScale == Value;
    }
    // A float passes only if scaling needed no rounding: 1.5 gives 15,000 on both sides, but
    // 0.03125 gives 312.5 against at most four stored decimals.
    if (SourceType == VORLEX_TYPE_FLOAT)
      return static_cast<long double>(Fixed) ==
             static_cast<long double>(constant_values::DoubleOf(Source)) * CurrencyScale;
    return false;
  }
  if (SourceType == VORLEX_TYPE_BCD) {
    // A BCD constant compares a float column in fixed point; only an integer
    // column keeps that comparison.
    TCurrency Fixed = 0;
    if (!DestInteger || !CurrencyOf(Source, Fixed)) return false;
    return Fixed % CurrencyScale == 0 && Fixed / CurrencyScale == IntegerOf(DestType, Dest);
  }
  const auto NumberOf = [](std::uint8_t Type, const void* Value) -> long double {
    if (IsIntegerType(Type)) return static_cast<long double>(IntegerOf(Type, Value));
    return constant_values::DoubleOf(Value);
  };
  const bool SourceNumber = SourceInteger || SourceType == VORLEX_TYPE_FLOAT;
  const bool DestNumber = DestInteger || DestType == VORLEX_TYPE_FLOAT;
  // Pairs without a numeric rule end here, such as a boolean source with an integer column, even
  // though ConvertConstant can convert that one.
  if (!SourceNumber || !DestNumber) return false;
  return NumberOf(SourceType, Source) == NumberOf(DestType, Dest);
}

// Overwrites the node's type, so it must run after the last use of the source type.
void TakeColumnType(TExpToken& Node, const TExpToken& Column) {
  Node.DataType = Column.DataType;
  Node.SubType = Column.SubType;
  Node.SetDataSize(Column.DataSize);
  Node.Scale = Column.Scale;
}

}  // namespace

TExpToken* EvaluateConstant(const TExpToken& Column, TExpToken& Expression, void* RecordBuffer,
                            std::intptr_t UserData, pEvaluateFieldCallback FieldCallback,
                            std::int32_t LocaleID) {
  // The holder frees the node if the evaluation throws; on success release() hands it to the
  // caller.
  auto Node = std::make_unique<TExpToken>();
  Node->TokenType = etCONST;
  Node->TokenOperator = eoCONST;
  EvaluateExpressionToken(Expression, RecordBuffer, UserData, FieldCallback, LocaleID);
  Node->CopyValue(&Expression);
  Node->ValueClipped = false;
  // Strings are returned as they are whatever the column's type, and a value already of that type
  // needs no conversion.
  if (Node->DataType == VORLEX_TYPE_ZSTRING || Node->DataType == Column.DataType)
    return Node.release();
  if (Node->ValueIsNull) {
    TakeColumnType(*Node, Column);
    // A null has no number to convert, so it just takes the column's type. The smaller of the two
    // sizes keeps the clearing inside the buffer.
    const std::int32_t Count = std::min(Node->DataSize, Node->ValueBufferSize);
    if (Count > 0) std::memset(Node->ValueData, 0, static_cast<std::size_t>(Count));
    return Node.release();
  }
  unsigned char Work[ConvertConstantDestSize] = {};
  bool Saturated = false;
  ConvertConstant(Node->DataType, Node->ValueData, Column.DataType, Column.Scale, Work, Saturated);
  // For a 32-bit column, float 2.0 becomes integer 2. 2.5 is cut to 2 and fails the exactness
  // test, and 3,000,000,000 saturates; both stay floats. The size test keeps the copy below within
  // Work.
  if (Saturated || Column.DataSize <= 0 || Column.DataSize > ConvertConstantDestSize ||
      !SurvivesExactly(Node->DataType, Node->ValueData, Column.DataType, Work)) {
    Node->ValueClipped = true;
    return Node.release();
  }
  TakeColumnType(*Node, Column);
  std::memcpy(Node->ValueData, Work, static_cast<std::size_t>(Column.DataSize));
  return Node.release();
}

}  // namespace vorlex
