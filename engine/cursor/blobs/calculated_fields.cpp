// The calculated fields of a field mapping: each one's expression tree is
// evaluated against the record buffer, with this cursor's field reader, and
// the result stored in the field's slot after the stored record. The reader
// may open a memo, and the handle write of that open is itself a field write
// that asks for the calculated fields again: while a read runs, that second
// calculation is skipped.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// The evaluator hands back the cursor's 32-bit id; only a live cursor is
// read from.
bool ReadCalculatedField(std::intptr_t UserData, void* RecordBuffer, TExpToken& Token) {
  // UserData is the BLOB piece whose calculation runs.
  auto* Blobs = reinterpret_cast<TCursorBlobs*>(UserData);
  Blobs->EvaluateCalculatedFieldData(static_cast<std::uint8_t*>(RecordBuffer), Token);
  return true;
}

// Sets a flag for the life of a scope.
class TFlagScope {
 public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};

// Token's value holding Bytes, with a closing zero byte when Terminated.
void SetTokenValue(TExpToken& Token, const char* Bytes, std::int32_t Length, bool Terminated) {
  const std::int32_t Size = Length + (Terminated ? 1 : 0);
  Token.ResizeValueBuffer(std::max(Size, 1));
  std::memset(Token.ValueData, 0, static_cast<std::size_t>(Token.ValueBufferSize));
  if (Length > 0) std::memcpy(Token.ValueData, Bytes, static_cast<std::size_t>(Length));
}

}  // namespace

void TCursorBlobs::CalculateExpressionFields(std::uint8_t* Buffer) {
  if (!Records.GetHasCalculatedFields() || Calculating) return;
  const std::uint16_t Count = Records.GetFieldCount();
  for (std::uint16_t No = 1; No <= Count; ++No) {
    TFieldDefinition& Field = *Records.GetFieldDefinitionByPos(No);
    if (Field.Calculated == 0 || Field.ExpressionTree == nullptr) continue;
    TExpToken& Expression = *Field.ExpressionTree;
    EvaluateExpressionToken(Expression, Buffer, reinterpret_cast<std::intptr_t>(this),
                            ReadCalculatedField, Records.GetLocaleID());
    // A BLOB holds its value in a chain or an open buffer, neither of which
    // a calculation has: such a field stays NULL.
    if (Expression.ValueIsNull || Field.DataType == VORLEX_TYPE_BLOB) {
      Records.InternalPutField(&Field, Buffer, nullptr, true, false);
      continue;
    }
    const TExpToken* Result = &Expression;
    TExpToken Converted;
    if (Expression.DataType != Field.DataType) {
      // The tree's type was settled by the verifier; the field's own type
      // decides what is stored.
      Converted.DataType = Field.DataType;
      Converted.SubType = Field.SubType;
      Converted.SetDataSize(Field.PhysicalSize);
      Converted.Scale = Field.PhysicalDecimals;
      EvaluateExpression(Converted, Expression);
      if (Converted.ValueIsNull) {
        Records.InternalPutField(&Field, Buffer, nullptr, true, false);
        continue;
      }
      Result = &Converted;
    }
    // The field takes PhysicalSize bytes, which a value buffer may not hold;
    // a text keeps its closing zero byte.
    std::vector<char> Value(static_cast<std::size_t>(Field.PhysicalSize) + 1, '\0');
    std::memcpy(Value.data(), Result->ValueData,
                std::min<std::size_t>(Field.PhysicalSize,
                                      static_cast<std::size_t>(Result->ValueBufferSize)));
    Records.InternalPutField(&Field, Buffer, Value.data(), true, false);
  }
}

void TCursorBlobs::EvaluateCalculatedFieldData(std::uint8_t* Buffer, TExpToken& Token) {
  if (Calculating) return;
  TFlagScope Reading(Calculating);
  // The token's number names a field of the table: a field mapping lists
  // the result's columns in their own order, while the buffer keeps the
  // stored record image in front of the calculated values. A number past
  // the table's fields can only be a calculated field of the mapping.
  const bool Stored = Token.FieldNumber <= Records.GetPhysicalFieldCount();
  const TBlobFieldList List = Stored ? TBlobFieldList::Physical : TBlobFieldList::Logical;
  TFieldDefinition& Field = Stored ? *Records.GetPhysicalFieldDefinition(Token.FieldNumber)
                                   : *Records.GetFieldDefinition(Token.FieldNumber);
  bool IsNull = Buffer[Field.Offset] == 0;
  const bool Memo = Field.SubType == VORLEX_SUBTYPE_MEMO;
  if (Field.DataType == VORLEX_TYPE_BLOB) {
    if (IsNull) {
      Token.SetDataSize(Memo ? 1 : 0);
      SetTokenValue(Token, nullptr, 0, Memo);
    } else {
      const std::int32_t Length =
          OpenBlob(Token.FieldNumber, Buffer,
                   {.Mode = TBlobOpenMode::Read, .Fields = List, .Internal = true});
      try {
        std::vector<char> Bytes(static_cast<std::size_t>(Length));
        GetBlob(Token.FieldNumber, Buffer, 0, Bytes.data(), Length, List);
        Token.SetDataSize(Length + (Memo ? 1 : 0));
        SetTokenValue(Token, Bytes.data(), Length, Memo);
      } catch (...) {
        FreeBlob(Token.FieldNumber, Buffer, List);
        throw;
      }
      FreeBlob(Token.FieldNumber, Buffer, List);
    }
  } else if (Field.DataType == VORLEX_TYPE_ZSTRING) {
    const char* Text = reinterpret_cast<const char*>(Buffer + Field.Offset + 1);
    const auto Length =
        static_cast<std::int32_t>(std::find(Text, Text + Field.PhysicalSize, '\0') - Text);
    Token.SetDataSize(Length + 1);
    SetTokenValue(Token, Text, Length, true);
  } else {
    SetTokenValue(Token, reinterpret_cast<const char*>(Buffer + Field.Offset + 1),
                  Field.PhysicalSize, false);
  }
  Token.ValueIsNull = IsNull;
}

}  // namespace vorlex
