/*
 * Moves values between source rows, the result record and expression nodes while a SELECT runs. A
 * TResultFiller settles once, when it is built, how each result column gets its value; Fill then
 * repeats those steps for each row from the sources' current records. Expression columns come
 * afterwards: EvaluateResultFields computes them from the source rows, while expressions over
 * aggregates and HAVING read the result record itself through EvaluateResultFieldData. A stored
 * column is a null flag byte, 0 for NULL, followed by its value, and the copying, evaluating and
 * comparing code all depends on that layout.
 */
#include "engine/sql/execution/result_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/field_node_value.h"
#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/foundation/types/short_copy.h"
#include "engine/sql/execution/aggregates.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

// The node whose value an aggregate column takes for a row: the argument.
TExpToken* ArgumentNode(const TResultField& Field) {
  TExpToken* Tree = Field.Expression.get();
  // A function token gives its first argument, so SUM(Price * 2) yields the node of Price * 2. Any
  // other token, or a function without arguments, is taken itself, and a missing tree stays null
  // for Add to drop.
  if (Tree != nullptr && Tree->TokenType == etFUNC) {
    if (TExpToken* Argument = Tree->GetArgumentExpToken(0)) return Argument;
  }
  return Tree;
}

// Writes a BLOB value of Size bytes into the result column.
void PutWholeBlob(TDataCursor& Result, std::uint16_t FieldNumber, std::uint8_t* Record,
                  const void* Data, std::int32_t Size) {
  TBlobOpenOptions Options;
  Options.Mode = TBlobOpenMode::ReadWrite;
  Options.Fields = TBlobFieldList::Physical;
  Options.Internal = true;
  // The BLOB has to be open on the record before PutBlob can fill it, and it is still open on the
  // record when this returns.
  Result.OpenBlob(FieldNumber, Record, Options);
  Result.PutBlob(FieldNumber, Record, 0, Data, Size, TBlobFieldList::Physical);
}

// Writes an evaluated node's value into a (non-aggregate) result column.
void PutNodeValue(TDataCursor& Result, std::uint16_t FieldNumber, std::uint8_t* Record,
                  const TExpToken& Node) {
  // NULL writes nothing, so the column must already be NULL. A caller whose record may hold an
  // older value has to store the NULL itself, as EvaluateAggregateResultFields does.
  if (Node.ValueIsNull) return;
  const TFieldDefinition& Definition = *Result.GetPhysicalFieldDefinition(FieldNumber);
  if (Definition.DataType == VORLEX_TYPE_BLOB) {
    std::int32_t Size = Node.DataSize;
    if (Node.DataType == VORLEX_TYPE_ZSTRING || Definition.SubType == VORLEX_SUBTYPE_MEMO) {
      // Text is cut at its terminator but never read past DataSize: "abc" with its null and a
      // DataSize of 4 is stored as 3 bytes.
      Size = static_cast<std::int32_t>(strnlen(Node.ValueData, static_cast<std::size_t>(Size)));
    }
    PutWholeBlob(Result, FieldNumber, Record, Node.ValueData, Size);
    return;
  }
  Result.PutPhysicalField(FieldNumber, Record, Node.ValueData, false);
}

void EvaluateForRows(TDataQuery& Query, TExpToken& Tree) {
  // No record is passed: field nodes get their values from the callback, which is why the same
  // tree can be evaluated again for each row.
  EvaluateExpressionToken(Tree, nullptr, 0, EvaluateExpressionFieldData, QueryLocaleID(Query));
}

template <typename T>
T Load(const void* Data) {
  T Value;
  // Stored values follow a one-byte flag and may be unaligned, so they are copied out rather than
  // read through a cast pointer.
  std::memcpy(&Value, Data, sizeof(T));
  return Value;
}

template <typename T>
int Order(T A, T B) {
  // Gives -1, 0 or 1. Testing both directions instead of subtracting avoids overflow; a NaN is
  // neither less nor greater and so counts as equal.
  return A < B ? -1 : (A > B ? 1 : 0);
}

int CompareStored(TDataQuery& Query, const TFieldDefinition& Definition, const std::uint8_t* A,
                  const std::uint8_t* B) {
  // REQUIRES: both values are not NULL and the pointers are already past the flag byte. Types that
  // share a stored form share a case, such as BOOL with INT16, and DATE and TIME with INT32.
  switch (Definition.DataType) {
    case VORLEX_TYPE_ZSTRING:
      return OSCompareStrings(QueryLocaleID(Query), reinterpret_cast<const char*>(A),
                              reinterpret_cast<const char*>(B), 0, Query.Flags().OrderByNoCase);
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_BOOL:
      return Order(Load<std::int16_t>(A), Load<std::int16_t>(B));
    case VORLEX_TYPE_UINT16:
      return Order(Load<std::uint16_t>(A), Load<std::uint16_t>(B));
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
      return Order(Load<std::int32_t>(A), Load<std::int32_t>(B));
    case VORLEX_TYPE_INT64:
      return Order(Load<std::int64_t>(A), Load<std::int64_t>(B));
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP:
      return Order(Load<double>(A), Load<double>(B));
    case VORLEX_TYPE_BCD: {
      TCurrency X = 0;
      TCurrency Y = 0;
      TryTBCDToCurr(BCDFromBytes(A), X);
      TryTBCDToCurr(BCDFromBytes(B), Y);
      return Order(X, Y);
    }
    default:
      // Types without a case of their own are ordered by their raw bytes, compared as unsigned,
      // over the column's full size.
      return std::memcmp(A, B, Definition.PhysicalSize);
  }
}

}  // namespace

// REQUIRES: the result cursor exists. The columns keep pointers to the fields, sources,
// definitions and argument nodes, so the filler must not outlive the query's prepared state.
TResultFiller::TResultFiller(TDataQuery& Query)
    : FQuery(Query), FResult(*QueryExecution(Query).GetResultCursor()) {
  // Made for every run: one allocation, not one for each doubling.
  FColumns.reserve(Query.ResultFields().size() + Query.HiddenResultFields().size());
  for (const auto& Field : Query.ResultFields()) Add(*Field);
  for (const auto& Field : Query.HiddenResultFields()) Add(*Field);
}

void TResultFiller::Add(const TResultField& Field) {
  // Non-aggregate expressions get no entry here; they are computed after Fill by the two Evaluate
  // functions for result fields.
  if (Field.Calculation == rcNone && Field.IsExpression) return;
  TSourceTable* Source = Field.SourceTable;
  const bool Plain = !Field.IsExpression && Source != nullptr && Source->GetCursor() != nullptr;
  TColumn Column;
  Column.Source = Source;
  // The lookup follows Source, which may be null, so it is wrapped up and called only once Plain
  // is known to hold.
  const auto SourceDefinition = [&] {
    return Source->GetCursor()->GetPhysicalFieldDefinition(Field.SourceFieldNumber);
  };
  if (Field.Calculation == rcNone) {
    if (!Plain) return;
    Column.From = SourceDefinition();
    Column.To = FResult.GetPhysicalFieldDefinition(Field.ResultFieldNumber);
    Column.Kind = TKind::Convert;
    // BLOB is tested first, since two BLOB columns of equal size would otherwise pass for plain
    // bytes and skip CopyBlobField.
    if (Column.From->DataType == VORLEX_TYPE_BLOB) {
      Column.Kind = TKind::Blob;
    } else if (Column.From->DataType == Column.To->DataType &&
               Column.From->PhysicalSize == Column.To->PhysicalSize) {
      Column.Kind = TKind::Copy;
      Column.FromOffset = Column.From->Offset;
      Column.ToOffset = Column.To->Offset;
      // The extra byte is the null flag, copied along with the value: an INT32 takes 1 + 4 = 5
      // bytes.
      Column.Bytes = 1u + Column.From->PhysicalSize;
    }
    // Plain columns do not go through ResolveAggregateSlots, yet FillColumn takes the source and
    // result field numbers from this pointer.
    Column.Slots.Field = &Field;
    FColumns.push_back(Column);
    return;
  }
  Column.Slots = ResolveAggregateSlots(FResult, Field);
  // Tested before the others because counting all rows has no argument to read or evaluate.
  if (Field.CountAll) {
    Column.Kind = TKind::CountAll;
  } else if (Plain) {
    Column.From = SourceDefinition();
    Column.Kind = TKind::Aggregate;
  } else {
    Column.Argument = ArgumentNode(Field);
    if (Column.Argument == nullptr) return;
    Column.Kind = TKind::Evaluated;
  }
  FColumns.push_back(Column);
}

void TResultFiller::Copy(const TColumn& Column, std::uint8_t* Record) {
  const std::uint8_t* Stored = Column.Source->GetCurRecordBuffer() + Column.FromOffset;
  // A NULL leaves the initialised column as it is.
  if (Stored[0] == 0) return;
  std::uint8_t* To = Record + Column.ToOffset;
  // Most columns are a few bytes (an integer and its null flag).
  CopyShort(To, Stored, Column.Bytes);
}

void TResultFiller::FillColumn(const TColumn& Column, std::uint8_t* Record) const {
  switch (Column.Kind) {
    case TKind::Copy:
      Copy(Column, Record);
      return;
    case TKind::Convert:
    case TKind::Blob: {
      std::uint8_t* SourceRecord = Column.Source->GetCurRecordBuffer();
      const std::uint8_t* Stored = SourceRecord + Column.From->Offset;
      if (Stored[0] == 0) return;
      const TResultField& Field = *Column.Slots.Field;
      if (Column.Kind == TKind::Blob) {
        CopyBlobField(*Column.Source->GetCursor(), SourceRecord, Field.SourceFieldNumber, FResult,
                      Record, Field.ResultFieldNumber);
      } else {
        // Skips the flag byte, as PutPhysicalField is given the bare value; types or sizes differ
        // here, so the bytes cannot simply be copied.
        FResult.PutPhysicalField(Field.ResultFieldNumber, Record, Stored + 1, false);
      }
      return;
    }
    case TKind::CountAll:
      PutAggregateValue(Column.Slots, {VORLEX_TYPE_INT32, nullptr}, Record);
      return;
    case TKind::Aggregate: {
      const std::uint8_t* Stored = Column.Source->GetCurRecordBuffer() + Column.From->Offset;
      // Unlike the plain kinds, a NULL does not return early: it reaches the aggregate as a null
      // data pointer, which keeps the decision about NULLs in one place.
      PutAggregateValue(Column.Slots,
                        {Column.From->DataType, Stored[0] != 0 ? Stored + 1 : nullptr}, Record);
      return;
    }
    case TKind::Evaluated: {
      TExpToken& Argument = *Column.Argument;
      // The evaluation fills the node's type, null mark and value, so it has to run before they
      // are handed on.
      EvaluateForRows(FQuery, Argument);
      PutAggregateValue(Column.Slots,
                        {Argument.DataType, Argument.ValueIsNull ? nullptr : Argument.ValueData},
                        Record);
      return;
    }
  }
}

void TResultFiller::Fill(std::uint8_t* Record) const {
  for (const TColumn& Column : FColumns) FillColumn(Column, Record);
}

void PopulateResultRecord(TDataQuery& Query, std::uint8_t* Record) {
  // Decides every column anew for a single record. A loop over many rows should keep one
  // TResultFiller and call Fill on it.
  TResultFiller(Query).Fill(Record);
}

void EvaluateResultFields(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record) {
  for (const auto& Field : Query.ResultFields()) {
    // Expressions over aggregates are passed over, because their inputs are values of the result
    // record and not of the source row. As PutNodeValue leaves NULLs unwritten, the record must
    // come in initialised.
    if (!Field->IsExpression || Field->Calculation != rcNone ||
        Field->ExpressionContainsAggregates || Field->Expression == nullptr) {
      continue;
    }
    EvaluateForRows(Query, *Field->Expression);
    PutNodeValue(Result, Field->ResultFieldNumber, Record, *Field->Expression);
  }
}

void EvaluateAggregateResultFields(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record) {
  for (const auto& Field : Query.ResultFields()) {
    if (Field->Calculation != rcNone || !Field->ExpressionContainsAggregates ||
        Field->Expression == nullptr) {
      continue;
    }
    EvaluateOverResultRecord(Query, *Field->Expression, Result, Record);
    if (Field->Expression->ValueIsNull) {
      // Stored explicitly, since PutNodeValue would leave whatever value the column already holds.
      Result.PutPhysicalField(Field->ResultFieldNumber, Record, nullptr, false);
    } else {
      PutNodeValue(Result, Field->ResultFieldNumber, Record, *Field->Expression);
    }
  }
}

bool HavingRecord(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record) {
  TExpToken* Having = Query.HavingExpression().get();
  if (!Query.Flags().HavingPresent || Having == nullptr) return true;
  EvaluateOverResultRecord(Query, *Having, Result, Record);
  // The null mark is tested before the value is read as a 16-bit boolean, so a condition that
  // comes out NULL rejects the row just as false does.
  return !Having->ValueIsNull && Load<std::int16_t>(Having->ValueData) != 0;
}

bool EvaluateResultFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node) {
  static_cast<void>(UserData);
  // The buffer is not a raw record but the cursor and record pair that EvaluateOverResultRecord
  // passes in.
  const auto* Ref = static_cast<const TResultRecordRef*>(RecordBuffer);
  const TFieldDefinition* Definition =
      Ref != nullptr && Ref->Cursor != nullptr && Node.FieldNumber != 0
          ? Ref->Cursor->GetPhysicalFieldDefinition(Node.FieldNumber)
          : nullptr;
  if (Definition == nullptr || Ref->Record == nullptr) {
    // A field that cannot be resolved becomes an empty NULL value, with room for its terminator,
    // and does not stop the evaluation.
    EnsureNodeRoom(Node, 1);
    Node.ValueData[0] = '\0';
    Node.ValueIsNull = true;
    return true;
  }
  const std::uint8_t* Stored = Ref->Record + Definition->Offset;
  if (Definition->DataType != VORLEX_TYPE_BLOB) {
    CopyStoredFieldValue(*Definition, Stored, Node);
    return true;
  }
  Node.ValueIsNull = Stored[0] == 0;
  if (Node.ValueIsNull) {
    PutEmptyBlobValue(*Definition, Node);
    return true;
  }
  // The BLOB calls take a writable record. What is opened on it here is freed again on both the
  // normal and the failing path.
  auto* Record = const_cast<std::uint8_t*>(Ref->Record);
  TBlobOpenOptions Options;
  Options.Fields = TBlobFieldList::Physical;
  Options.Internal = true;
  const std::int32_t Size = Ref->Cursor->OpenBlob(Definition->FieldNo, Record, Options);
  try {
    // One byte more than the BLOB leaves room for the terminator written below, also when Size is
    // 0 and nothing is read.
    EnsureNodeRoom(Node, Size + 1);
    const std::int32_t Read =
        Size > 0 ? Ref->Cursor->GetBlob(Definition->FieldNo, Record, 0, Node.ValueData, Size,
                                        TBlobFieldList::Physical)
                 : 0;
    Node.ValueData[Read] = '\0';
    // A memo counts its terminator and other BLOBs do not: 5 bytes read give a DataSize of 6 for a
    // memo and 5 otherwise. PutNodeValue drops the terminator again when it stores the text.
    Node.DataSize = Definition->SubType == VORLEX_SUBTYPE_MEMO ? Read + 1 : Read;
  } catch (...) {
    Ref->Cursor->FreeBlob(Definition->FieldNo, Record, TBlobFieldList::Physical);
    throw;
  }
  Ref->Cursor->FreeBlob(Definition->FieldNo, Record, TBlobFieldList::Physical);
  return true;
}

void EvaluateOverResultRecord(TDataQuery& Query, TExpToken& Tree, TDataCursor& Cursor,
                              const std::uint8_t* Record) {
  // Lives on the stack, so the pointer given to the evaluator is good only during this call.
  TResultRecordRef Ref{&Cursor, Record};
  EvaluateExpressionToken(Tree, &Ref, 0, EvaluateResultFieldData, QueryLocaleID(Query));
}

int CompareByOrderBy(TDataQuery& Query, TDataCursor& Result, const std::uint8_t* A,
                     const std::uint8_t* B) {
  for (const auto& Item : Query.OrderByFields()) {
    // An item with field number 0 has no result column to compare and does not affect the order.
    if (Item->FieldNumber == 0) continue;
    const TFieldDefinition& Definition = *Result.GetPhysicalFieldDefinition(Item->FieldNumber);
    const std::uint8_t* X = A + Definition.Offset;
    const std::uint8_t* Y = B + Definition.Offset;
    int Outcome = 0;
    if (X[0] == 0 || Y[0] == 0) {
      // NULL sorts below every value: NULL against 5 gives Order(false, true) = -1. Two NULLs give
      // 0, and the next column decides.
      Outcome = Order(X[0] != 0, Y[0] != 0);
    } else {
      Outcome = CompareStored(Query, Definition, X + 1, Y + 1);
    }
    // The first column that differs settles the order. Descending flips the sign for NULLs too, so
    // they come last there.
    if (Outcome != 0) return Item->Descending ? -Outcome : Outcome;
  }
  return 0;
}

void CopyBlobField(TDataCursor& Source, std::uint8_t* SourceRecord, std::uint16_t From,
                   TDataCursor& Target, std::uint8_t* Record, std::uint16_t To) {
  TBlobOpenOptions Options;
  Options.Fields = TBlobFieldList::Physical;
  Options.Internal = true;
  const std::int32_t Size = Source.OpenBlob(From, SourceRecord, Options);
  // The whole value passes through memory; a negative size is treated as empty.
  std::vector<char> Value(static_cast<std::size_t>(std::max(Size, 0)));
  try {
    if (Size > 0)
      Source.GetBlob(From, SourceRecord, 0, Value.data(), Size, TBlobFieldList::Physical);
  } catch (...) {
    Source.FreeBlob(From, SourceRecord, TBlobFieldList::Physical);
    throw;
  }
  // The source BLOB is released before the target is written, so a failure in that write leaves
  // nothing open on the source side.
  Source.FreeBlob(From, SourceRecord, TBlobFieldList::Physical);
  PutWholeBlob(Target, To, Record, Value.data(), static_cast<std::int32_t>(Value.size()));
}

void FreeSourceBlobs(TDataQuery& Query, const TSelectDecisions& Decided) {
  // Spares the walk over the source tables, which the reading loop would otherwise make for each
  // row. Call this only once the row's BLOB values have been copied.
  if (!Decided.BlobColumns) return;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    if (TDataCursor* Cursor = Table->GetCursor()) Cursor->FreeAllBlobs(TBlobsToFree::All);
  }
}

}  // namespace vorlex
