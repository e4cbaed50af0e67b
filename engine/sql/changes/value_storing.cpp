#include "engine/sql/changes/value_storing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/changes/scratch_bytes.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/parameter_block.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

// The most bytes of a value that a non-BLOB column takes.
constexpr std::size_t MaxStoredValueSize = 513;
// Room a conversion may write beyond both sizes (the longest text).
constexpr std::size_t ConversionSlack = 64;

// The working bytes of one value: on the stack for every column up to the
// largest stored value, which covers all but the widest strings.
using TValueBytes = TScratchBytes<MaxStoredValueSize + ConversionSlack>;

// The range of an integer column type; false for other types.
bool IntegerRange(std::uint8_t Type, double& Low, double& High) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
      Low = -32768.0;
      High = 32767.0;
      return true;
    case VORLEX_TYPE_UINT16:
      Low = 0.0;
      High = 65535.0;
      return true;
    case VORLEX_TYPE_INT32:
      Low = -2147483648.0;
      High = 2147483647.0;
      return true;
    case VORLEX_TYPE_INT64:
      // 2^63 is the first value past the top; doubles hold both ends exactly.
      Low = -9223372036854775808.0;
      High = std::nextafter(9223372036854775808.0, 0.0);
      return true;
    default:
      return false;
  }
}

bool IsNumberSource(std::uint8_t Type) {
  switch (Type) {
    case VORLEX_TYPE_ZSTRING:
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_INT64:
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_BCD:
      return true;
    default:
      return false;
  }
}

// A number that an integer column cannot hold: the conversion would wrap
// it silently, so it is refused like a value that does not convert.
// Bytes holds the value in its first Used bytes, the rest of them zero.
bool OutOfIntegerRange(const TExpToken& Value, const TFieldDefinition& Column, TValueBytes& Bytes,
                       std::size_t Used) {
  double Low = 0;
  double High = 0;
  if (!IntegerRange(Column.DataType, Low, High) || !IsNumberSource(Value.DataType)) return false;
  TValueBytes Scratch(Bytes.Size(), Used);
  std::memcpy(Scratch.Data(), Bytes.Data(), Used);
  if (!ConvertExpression(Value.DataType, static_cast<std::uint16_t>(Value.DataSize), Value.Scale,
                         VORLEX_TYPE_FLOAT, sizeof(double), 0, Scratch.Data())) {
    return false;  // the conversion itself decides
  }
  double Number = 0;
  std::memcpy(&Number, Scratch.Data(), sizeof(Number));
  return std::isnan(Number) || Number < Low || Number > High;
}

[[noreturn]] void TypeMismatch(TDataQuery& Query, const TFieldDefinition& Column,
                               const TUpdateValue& Value, TStoreMode Mode) {
  Query.ExecuteError("Internal error: type mismatch between column " + Column.Name +
                     " and constant value " + Value.ExpressionText + " in " +
                     (Mode == TStoreMode::Insert ? "INSERT" : "UPDATE") + " statement");
}

// Value's bytes lie at Bytes.
void StoreBlob(TDataCursor& Cursor, std::uint8_t* Record, std::uint16_t Number,
               const TExpToken* Value, const char* Bytes, TStoreMode Mode) {
  // The statement's own open: the post that writes the record frees the
  // buffer (ReleaseStoredBlobs does for a row that fails), so no row leaves
  // one behind for the next; a cursor holds only so many.
  TBlobOpenOptions Options;
  Options.Mode = TBlobOpenMode::ReadWrite;
  Options.Fields = TBlobFieldList::Physical;
  Options.Internal = true;
  Cursor.OpenBlob(Number, Record, Options);
  if (Mode == TStoreMode::Update) Cursor.TruncateBlob(Number, Record, 0, TBlobFieldList::Physical);
  if (Value == nullptr) return;
  std::int32_t Length = Value->DataSize;
  const bool Text = Value->DataType == VORLEX_TYPE_ZSTRING ||
                    (Value->DataType == VORLEX_TYPE_BLOB && Value->SubType == VORLEX_SUBTYPE_MEMO);
  if (Text && Length > 0) Length = static_cast<std::int32_t>(strnlen(Bytes, Length));
  if (Length > 0) {
    Cursor.PutBlob(Number, Record, 0, Bytes, Length, TBlobFieldList::Physical);
  }
}

// Stores Value (null: NULL) in Column's place of Record, through the
// definition in hand rather than looking the column up again by number.
void PutColumn(TDataCursor& Cursor, const TFieldDefinition& Column, std::uint8_t* Record,
               const void* Value) {
  Cursor.Records().InternalPutField(&Column, Record, Value, false, false);
}

// Brings Tree's value up to date for the row. A constant (a bound parameter
// or a literal) holds its value already, and its evaluation would only clear
// the clipped mark: that is done here without a call per value and row.
void EvaluateValue(TDataQuery& Query, TExpToken& Tree, const TValueSource& Source) {
  if (Tree.TokenType == etCONST || Tree.TokenType == etNULL) {
    Tree.ValueClipped = false;
    return;
  }
  EvaluateExpressionToken(
      Tree, Source.RecordBuffer, Source.UserData,
      Source.FieldCallback != nullptr ? Source.FieldCallback : EvaluateExpressionFieldData,
      QueryLocaleID(Query));
}

// The target column's definition, looked up the first time a value is
// stored through Cursor and kept in Field for the rows after.
const TFieldDefinition& TargetColumn(TDataCursor& Cursor, TUpdateField& Field) {
  const std::uint16_t Number = Field.Expression->FieldNumber;
  if (Field.ColumnCursor != &Cursor || Field.ColumnNumber != Number) {
    Field.Column = Cursor.GetPhysicalFieldDefinition(Number);
    Field.ColumnCursor = &Cursor;
    Field.ColumnNumber = Number;
  }
  return *Field.Column;
}

// Stores a value that is not of the column's own type, or does not fill
// it, through a working copy converted to the column's type. A function of
// its own: the working area's stack frame would otherwise be set up for
// every value stored in its column's own shape as well. Tree's bytes lie at
// Data.
[[gnu::noinline]] void StoreConverted(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                                      const TFieldDefinition& Column, const TExpToken& Tree,
                                      const char* Data, const TUpdateValue& Value,
                                      TStoreMode Mode) {
  const std::size_t Size =
      std::clamp<std::size_t>(static_cast<std::size_t>(Tree.DataSize), 0, MaxStoredValueSize);
  // Zero as far as anything reads: a conversion reads the value and writes
  // at most the slack beyond both sizes, the column takes its own size. The
  // rest of the area is never read, and clearing it all costs more than
  // storing a small value.
  const std::size_t Room =
      std::max<std::size_t>(MaxStoredValueSize, Column.PhysicalSize) + ConversionSlack;
  const std::size_t Used =
      std::min(Room, std::max<std::size_t>(Size, Column.PhysicalSize) + ConversionSlack);
  TValueBytes Bytes(Room, Used);
  if (Data != nullptr) std::memcpy(Bytes.Data(), Data, Size);
  if (Tree.DataType != Column.DataType) {
    if (OutOfIntegerRange(Tree, Column, Bytes, Used) ||
        !ConvertExpression(Tree.DataType, static_cast<std::uint16_t>(Size), Tree.Scale,
                           Column.DataType, Column.PhysicalSize, Column.PhysicalDecimals,
                           Bytes.Data())) {
      TypeMismatch(Query, Column, Value, Mode);
    }
  }
  PutColumn(Cursor, Column, Record, Bytes.Data());
}

// Whether Tree's value goes into Column just as it lies at Data: NULL into
// any column but a BLOB, or a value of the column's own type that fills the
// column (a parameter bound as the column is typed), whose working copy
// would hold the same bytes for as far as the column reads.
bool StoredAsItLies(const TExpToken& Tree, const TFieldDefinition& Column, const char* Data) {
  if (Column.DataType == VORLEX_TYPE_BLOB) return false;
  if (Tree.ValueIsNull) return true;
  return Tree.DataType == Column.DataType && Data != nullptr && Tree.DataSize >= 0 &&
         static_cast<std::size_t>(Tree.DataSize) >= Column.PhysicalSize &&
         Column.PhysicalSize <= MaxStoredValueSize;
}

// Stores Value's tree, evaluated, into its column; the tree's bytes lie at
// Data (in the tree, or in the parameter block of a value read in place).
[[gnu::noinline]] void StoreValue(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                                  TUpdateField& Field, TUpdateValue& Value, TStoreMode Mode,
                                  const char* Data) {
  const TExpToken& Tree = *Value.Expression;
  const TFieldDefinition& Column = TargetColumn(Cursor, Field);
  if (StoredAsItLies(Tree, Column, Data)) {
    PutColumn(Cursor, Column, Record, Tree.ValueIsNull ? nullptr : Data);
    return;
  }
  if (Column.DataType == VORLEX_TYPE_BLOB) {
    if (Tree.ValueIsNull && Mode == TStoreMode::Insert) {
      PutColumn(Cursor, Column, Record, nullptr);
      return;
    }
    StoreBlob(Cursor, Record, Field.Expression->FieldNumber, Tree.ValueIsNull ? nullptr : &Tree,
              Data, Mode);
    return;
  }
  StoreConverted(Query, Cursor, Record, Column, Tree, Data, Value, Mode);
}

}  // namespace

void StoreUpdateValue(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                      TUpdateField& Field, TUpdateValue& Value, TStoreMode Mode,
                      const TValueSource& Source) {
  if (!Source.Evaluated) EvaluateValue(Query, *Value.Expression, Source);
  StoreValue(Query, Cursor, Record, Field, Value, Mode, Value.Expression->ValueData);
}

void ReleaseStoredBlobs(TDataCursor& Cursor) noexcept {
  try {
    Cursor.FreeAllBlobs(TBlobsToFree::InternalOnly);
  } catch (...) {
    // A local cursor frees its buffers without a failure; there is nothing
    // else to let go.
  }
}

void EvaluateUpdateValues(TDataQuery& Query, const TValueSource& Source) {
  for (auto& Value : Query.UpdateValues()) EvaluateValue(Query, *Value->Expression, Source);
}

void StoreUpdateValues(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                       TStoreMode Mode, const TValueSource& Source) {
  auto& Fields = Query.UpdateFields();
  auto& Values = Query.UpdateValues();
  if (const TStatementParameters* Block = Source.ValuesInBlock) {
    // Each value is its own marker, a constant: nothing to evaluate.
    // Counted once: the stores below could otherwise be taken to change the
    // lists' lengths.
    const std::size_t Count = std::min(Fields.size(), Values.size());
    for (std::size_t I = 0; I < Count; ++I) {
      TUpdateField& Field = *Fields[I];
      TUpdateValue& Value = *Values[I];
      TExpToken& Tree = *Value.Expression;
      Tree.ValueClipped = false;
      const char* Data = Block->Buffer + Block->Definitions[I].Offset + 1;
      const TFieldDefinition& Column = TargetColumn(Cursor, Field);
      if (StoredAsItLies(Tree, Column, Data)) {
        PutColumn(Cursor, Column, Record, Tree.ValueIsNull ? nullptr : Data);
      } else {
        StoreValue(Query, Cursor, Record, Field, Value, Mode, Data);
      }
    }
    return;
  }
  for (std::size_t I = 0; I < Fields.size() && I < Values.size(); ++I) {
    StoreUpdateValue(Query, Cursor, Record, *Fields[I], *Values[I], Mode, Source);
  }
}

}  // namespace vorlex
