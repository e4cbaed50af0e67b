/*
 * Resolves the target columns of INSERT and UPDATE against the table being changed and verifies
 * the values paired with them by index. VerifyUpdateFields writes the stored field's type and size
 * into each column's tree, and VerifyUpdateValues later checks the values against those trees, so
 * it has to run second. For INSERT ... SELECT, ProcessSubSelectUpdateValues must have filled the
 * value list before the columns are resolved, because resolving ends by comparing the two counts.
 * A shape remembered on each value, and a flag on the statement, let repeated executions skip
 * checks that already passed.
 */
#include "engine/sql/changes/update_columns.h"

#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/where/where_verification.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

TExpressionVerifier& Verifier(TDataQuery& Query) {
  return *Query.GetStatement()->GetVerifier();
}

const char* const kForeignColumn =
    "Only columns from the table being updated can be assigned a value";

// Gives the column (and its tree) the stored field Number of Table.
void TakeStoredField(TUpdateField& Field, TSourceTable& Table, std::uint16_t Number) {
  // Number is a physical field number of Table, counted from 1, and Field must already own its
  // tree, since the type details below are written through it.
  const TFieldDefinition& Definition = *Table.GetCursor()->GetPhysicalFieldDefinition(Number);
  Field.FieldName = Definition.Name;
  Field.TableQualifier = Table.GetCorrelationName();
  TExpToken& Node = *Field.Expression;
  Node.FieldName = Definition.Name;
  Node.TableName = Table.GetCorrelationName();
  Node.SourceTable = &Table;
  Node.FieldNumber = Number;
  Node.DataType = Definition.DataType;
  Node.SubType = Definition.SubType;
  Node.SetDataSize(Definition.PhysicalSize);
  Node.Scale = Definition.PhysicalDecimals;
}

// Replaces the "*" column at Index by all the master's columns; answers
// how many were inserted.
std::size_t ExpandStar(TDataQuery& Query, std::size_t Index) {
  auto& Fields = Query.UpdateFields();
  TExpToken* Node = Fields[Index]->Expression.get();
  std::uint16_t Unused = 0;
  // The lookup is made for its table only, so the field number it gives back is ignored; a
  // qualified star finds the table its qualifier names.
  TSourceTable* Table =
      FindSourceTableForField(Query, Fields[Index]->TableQualifier, "*", Unused, false);
  if (Table == nullptr) Verifier(Query).ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
  if (Table != PreparedQuery(Query).GetChangeTarget())
    Verifier(Query).GeneralError(Node, kForeignColumn);
  const std::int32_t Line = Node->SourceLine;
  const std::int32_t Column = Node->SourceColumn;
  const std::size_t Before = Fields.size();
  // Moving the column out keeps its tree alive until this function returns, while the slot it
  // leaves empty is erased.
  std::unique_ptr<TUpdateField> Star = std::move(Fields[Index]);
  Fields.erase(Fields.begin() + static_cast<std::ptrdiff_t>(Index));
  AddAllUpdateFields(Query, *Table, Index, Line, Column);
  // Before still counts the star, hence the minus one: a lone star over five assignable fields
  // goes from 1 column to 0 to 5, and 5 - (1 - 1) gives 5.
  return Fields.size() - (Before - 1);
}

void CheckCounts(TDataQuery& Query) {
  auto& Fields = Query.UpdateFields();
  const std::size_t Values = Query.UpdateValues().size();
  if (Fields.size() == Values) return;
  const char* const Message = "The number of columns must match match the number of values";
  TExpressionVerifier& V = Verifier(Query);
  if (Fields.empty()) V.GeneralError(0, 0, Message);
  // With 3 columns and 5 values the error stands at the third column; with 5 columns and 3 values
  // it stands at Fields[3], the fourth. An empty list has no column to point at, so it is reported
  // above at position 0, 0, and that call must not return.
  TUpdateField& At = Values > Fields.size() ? *Fields.back() : *Fields[Values];
  V.GeneralError(At.Expression.get(), Message);
}

}  // namespace

// Answers the first sub-query marked as the insert's SELECT; other sub-queries are passed over.
// The query keeps ownership of it.
TDataQuery* GetInsertSubSelect(const TDataQuery& Query) {
  for (const auto& Sub : Query.GetSubQueries()) {
    if (Sub->GetSubSelectType() == stInsertSelect) return Sub.get();
  }
  return nullptr;
}

void AddAllUpdateFields(TDataQuery& Query, TSourceTable& Table, std::size_t Position,
                        std::int32_t Line, std::int32_t Column) {
  TDataCursor& Cursor = *Table.GetCursor();
  auto& Fields = Query.UpdateFields();
  const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
  for (std::uint16_t Number = 1; Number <= Count; ++Number) {
    const TFieldDefinition& Definition = *Cursor.GetPhysicalFieldDefinition(Number);
    // The record ID and hash are kept by the engine, never assigned.
    if (Definition.FieldNo == RecordIDFieldNo || Definition.FieldNo == RecordHashFieldNo) continue;
    auto Field = std::make_unique<TUpdateField>(&Query);
    auto* Node = new TExpToken();
    Node->TokenType = etFIELD;
    Node->TokenOperator = eoFIELD;
    Node->SourceLine = Line;
    Node->SourceColumn = Column;
    // The tree has to be attached before TakeStoredField, which fills it in through the column.
    Field->Expression.reset(Node);
    Field->ExpressionText = Definition.Name;
    TakeStoredField(*Field, Table, Number);
    Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(Position), std::move(Field));
    // Moving on with each insertion keeps field order: from position 2, three fields land in slots
    // 2, 3 and 4, ahead of whatever followed the star.
    ++Position;
  }
}

void VerifyUpdateFields(TDataQuery& Query, TStarColumns Star) {
  auto& Fields = Query.UpdateFields();
  TExpressionVerifier& V = Verifier(Query);
  TSourceTable* Master = PreparedQuery(Query).GetChangeTarget();
  for (std::size_t I = 0; I < Fields.size();) {
    // Field and Node refer to the column object itself. ExpandStar destroys that object, so
    // neither may be used after it, and the loop goes straight on.
    TUpdateField& Field = *Fields[I];
    TExpToken* Node = Field.Expression.get();
    if (Field.FieldName == "*") {
      if (Star == TStarColumns::Refused) V.ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
      // The inserted columns are resolved already and are stepped over. The size is read afresh on
      // each pass because the list has changed.
      I += ExpandStar(Query, I);
      continue;
    }
    std::uint16_t Number = 0;
    TSourceTable* Table =
        FindSourceTableForField(Query, Field.TableQualifier, Field.FieldName, Number, false);
    // This test comes before the comparison with the master, so an unknown column gets the column
    // error and not the one about foreign tables.
    if (Table == nullptr || Number == 0) V.ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
    if (Table != Master) V.GeneralError(Node, kForeignColumn);
    TakeStoredField(Field, *Table, Number);
    ++I;
  }
  CheckCounts(Query);
  // Read from the resolved column types, so it can only be worked out after the loop, when stars
  // have been expanded too.
  bool Blobs = false;
  for (const auto& Field : Fields) Blobs = Blobs || Field->Expression->DataType == VORLEX_TYPE_BLOB;
  PreparedQuery(Query).SetUpdateBlobColumns(Blobs);
}

namespace {

// The shape of a value that is one constant of its column's own type (a
// parameter bound as the column is typed); no types for any other
// value. Such a value's verification depends on nothing else: no date or
// time text is converted, no field is looked up.
TVerifiedValueShape LoneConstantShape(const TExpToken& Column, const TExpToken& Value) {
  // Only a leaf qualifies: a constant with operands or arguments, or one whose type differs from
  // the column's, may still be converted or rewritten by verification, so passing once says
  // nothing about the next time.
  if (Value.TokenType != etCONST || Value.LeftToken != nullptr || Value.RightToken != nullptr ||
      !Value.Arguments.empty() || Value.DataType != Column.DataType) {
    return {};
  }
  // The top bit marks a shape seen.
  const std::uint64_t Types =
      (std::uint64_t{1} << 63) | (std::uint64_t{Value.ValueIsNull} << 48) |
      (std::uint64_t{Value.TokenType} << 40) | (std::uint64_t{Value.DataType} << 32) |
      (std::uint64_t{Value.SubType} << 24) | (std::uint64_t{Value.Scale} << 16) |
      (std::uint64_t{Column.DataType} << 8) | std::uint64_t{Column.SubType};
  // The size is compared along with the packed types, so a value bound again with another length
  // counts as a new shape.
  return {.Types = Types, .DataSize = Value.DataSize};
}

}  // namespace

void VerifyUpdateValues(TDataQuery& Query, TValueCheck Check) {
  TStatementContext& Statement = *Query.GetStatement();
  // Every value a constant that passed in the shape its marker is still
  // bound in: each would be passed over below.
  if (Check == TValueCheck::Final && Statement.GetBoundValuesVerified()) return;
  // Cleared before any check, so that an error raised halfway cannot leave the flag of an earlier
  // success standing.
  Statement.SetBoundValuesVerified(false);
  TExpressionVerifier& V = *Statement.GetVerifier();
  const bool FromSubSelect = GetInsertSubSelect(Query) != nullptr;
  auto& Fields = Query.UpdateFields();
  auto& Values = Query.UpdateValues();
  if (!FromSubSelect) {
    if (Query.GetKind() == skUpdate) {
      V.SetFieldCallback(&Query, VerifyExpressionFieldData);
    } else {
      V.SetFieldCallback(nullptr, nullptr);
    }
  }
  // Values of a sub-select are never remembered as constants, so they are checked again on each
  // call.
  bool AllConstant = !FromSubSelect;
  for (std::size_t I = 0; I < Fields.size() && I < Values.size(); ++I) {
    TExpToken* Column = Fields[I]->Expression.get();
    TExpToken* Value = Values[I]->Expression.get();
    TVerifiedValueShape& Verified = Values[I]->VerifiedShape;
    // Both checks verify alike; the final one sees bound parameters, and
    // one bound in the shape that passed unchanged last time passes again.
    const TVerifiedValueShape Shape =
        FromSubSelect ? TVerifiedValueShape{} : LoneConstantShape(*Column, *Value);
    AllConstant = AllConstant && Shape.Types != 0;
    // A parameter bound again with the same type and size is skipped. Bound to null the next time,
    // its null bit differs, the shapes no longer match and it is verified anew.
    if (Check == TValueCheck::Final && Shape.Types != 0 && Shape == Verified) continue;
    // Dropped first, so that a value failing below is not taken as verified on the next execution.
    Verified = {};
    if (!FromSubSelect) {
      // A value is no condition: its tree is never turned into a boolean.
      V.VerifyExpression(Value, false, true);
    }
    V.VerifyDateTimeLiteral(Column, Value);
    V.CheckArgumentTypes(Column, Value, true);
    // The shape is taken again because the calls above may have rewritten the value. It is
    // remembered only when it came through unchanged; otherwise the statement flag stays off and
    // the next final check visits the values again.
    if (Shape.Types != 0 && LoneConstantShape(*Column, *Value) == Shape) {
      Verified = Shape;
    } else {
      AllConstant = false;
    }
  }
  // Only the final check sees the markers as they are bound.
  if (Check == TValueCheck::Final) Statement.SetBoundValuesVerified(AllConstant);
}

// Appends to the value list without clearing it, so it must run once per preparation; a second run
// would double the values and fail the count check.
void ProcessSubSelectUpdateValues(TDataQuery& Query) {
  TDataQuery* Select = GetInsertSubSelect(Query);
  if (Select == nullptr) return;
  const bool Live = PreparedQuery(*Select).Select().LiveResult;
  auto& Values = Query.UpdateValues();
  for (const auto& Result : Select->ResultFields()) {
    // Hidden aggregates are not columns the user selected: three result fields with one hidden
    // give two values to pair with two target columns.
    if (Result->IsHiddenAggregate) continue;
    auto Value = std::make_unique<TUpdateValue>(&Query);
    Value->ExpressionText = Result->ExpressionText;
    const TExpToken* Tree = Result->Expression.get();
    if (Live) {
      // The value owns and frees its tree, so it needs its own copy; the sub-select keeps the
      // original.
      Value->Expression.reset(CopyExpressionTokens(Tree));
    } else {
      auto* Node = new TExpToken();
      Node->TokenType = etFIELD;
      Node->TokenOperator = eoFIELD;
      // The owner is how the insert finds the result cursor when it evaluates this node, and the
      // result field number set below picks the column in that cursor's record.
      Node->OwnerQuery = Select;
      Node->TableName = Result->TableQualifier;
      Node->FieldName = Result->ResultName;
      Node->FieldNumber = Result->ResultFieldNumber;
      Node->DataType = Result->ResultDataType;
      Node->SubType = Result->ResultSubType;
      Node->SetDataSize(Result->ResultDataSize);
      Node->Scale = Result->Scale;
      if (Tree != nullptr) {
        Node->SourceLine = Tree->SourceLine;
        Node->SourceColumn = Tree->SourceColumn;
      }
      Value->Expression.reset(Node);
    }
    Values.push_back(std::move(Value));
  }
}

}  // namespace vorlex
