// The evaluator's internal entry points for the built-in function groups and
// the small value helpers they share. Not for use outside the evaluator.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/operators/operand_values.h"

namespace vorlex::evaluator {

// Everything one evaluation passes down the tree.
struct TEvaluationContext {
  void* RecordBuffer;
  std::intptr_t UserData;
  pEvaluateFieldCallback FieldCallback;
  std::int32_t LocaleID;

  void Evaluate(TExpToken& Token) const {
    EvaluateExpressionToken(Token, RecordBuffer, UserData, FieldCallback, LocaleID);
  }
};

// The built-in function groups; each answers false when the operator is not
// one of its own.
bool EvaluateStringFunction(TExpToken& Token, const TEvaluationContext& Context);
bool EvaluateNumericFunction(TExpToken& Token, const TEvaluationContext& Context);
bool EvaluateDateFunction(TExpToken& Token, const TEvaluationContext& Context);
bool EvaluateTableFunction(TExpToken& Token, const TEvaluationContext& Context);

// The argument at Index (from 1); throws std::out_of_range when it is missing.
TExpToken& Argument(const TExpToken& Token, int Index);
int ArgumentCount(const TExpToken& Token);

// The text of a value: its bytes up to the first NUL, never past its buffer.
std::string_view TextOf(const TExpToken& Token);

// Makes the node's text end within its buffer (cutting its last byte when it
// fills the buffer), so that in-place C-string edits stay inside it.
void TerminateText(TExpToken& Token);

// Writers into a node's value buffer (little-endian).
void WriteInt16(TExpToken& Token, std::int16_t Value);
void WriteInt32(TExpToken& Token, std::int32_t Value);
void WriteInt64(TExpToken& Token, std::int64_t Value);
void WriteWord(TExpToken& Token, std::uint16_t Value);
void WriteDouble(TExpToken& Token, double Value);
void WriteBool(TExpToken& Token, bool Value);
// The 16-bit data word; 0 when the buffer holds fewer bytes.
inline std::uint16_t ReadWord(const TExpToken& Token) {
  return operand_values::WordOf(Token);
}
// Gives the node Size bytes of data and a buffer that holds them, also when
// the size was set before without growing the buffer.
void EnsureDataSize(TExpToken& Token, std::int32_t Size);
// The size of two texts joined (each size counts its terminator); raises
// std::length_error beyond what a node can hold.
std::int32_t JoinedSize(const TExpToken& First, const TExpToken& Second);
// Zeroes the node's value (its size, within its buffer).
void ZeroValue(TExpToken& Token);
// Makes the node NULL with zeroed data.
void SetNullZeroed(TExpToken& Token);

// A long double cut toward zero into 64 bits; values beyond the range (and
// NaN) saturate instead of being undefined.
std::int64_t TruncToInt64(long double Value);

}  // namespace vorlex::evaluator
