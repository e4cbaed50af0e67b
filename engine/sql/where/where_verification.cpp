/*
 * Ties column names in conditions and column expressions to source or result columns and has the
 * expressions type-checked. The Verify functions for WHERE, scan, join and HAVING conditions go
 * through VerifyCondition, which hands the statement's verifier a field callback and the query as
 * its user value. For a column the callback fills in number, table name and type on the token, or
 * returns false when the name cannot be resolved. Which callback is set decides whether names are
 * looked up in the source tables or among the result columns.
 */
#include "engine/sql/where/where_verification.h"
#include "engine/sql/state/prepared_query.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/where/result_names.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

TExpressionVerifier& Verifier(TDataQuery& Query) {
  return *Query.GetStatement()->GetVerifier();
}

TDataQuery& OwnerOf(void* UserValue, const TExpToken* Column) {
  // A column may belong to another query than the one being verified, such as a sub-query; one
  // without an owner belongs to the verified query.
  return Column->OwnerQuery != nullptr ? *static_cast<TDataQuery*>(Column->OwnerQuery)
                                       : *static_cast<TDataQuery*>(UserValue);
}

// Verifies Token with Callback and requires a boolean condition.
void VerifyCondition(TDataQuery& Query, TExpToken* Token, TVerifierFieldCallback Callback,
                     bool Transform) {
  if (Token == nullptr) return;
  TExpressionVerifier& V = Verifier(Query);
  // The verifier is the statement's, not this call's, so the callback is set anew before it is
  // used. The boolean check comes last because it needs the types that verifying fills in.
  V.SetFieldCallback(&Query, Callback);
  V.VerifyExpression(Token, Transform, true);
  V.CheckBooleanTypes(Token, false);
}

// The source column behind Column in Query: source table, number, alias
// and the stored field's type.
bool ResolveSourceColumn(TDataQuery& Query, TExpToken* Column) {
  std::uint16_t Number = 0;
  TSourceTable* Source =
      FindSourceTableForField(Query, Column->TableName, Column->FieldName, Number, false);
  if (Source == nullptr) return false;
  // "*" (COUNT(*)) stands for the table's first column.
  if (Column->FieldName == "*") Number = 1;
  if (Number == 0) return false;
  const TFieldDefinition* Definition = Source->GetCursor()->GetPhysicalFieldDefinition(Number);
  // Nothing is written to the token before both checks above have passed, so a failed lookup
  // leaves it as it was.
  Column->SourceTable = Source;
  Column->FieldNumber = Number;
  Column->TableName = Source->GetCorrelationName();
  Column->DataType = Definition->DataType;
  Column->SubType = Definition->SubType;
  Column->SetDataSize(Definition->PhysicalSize);
  Column->Scale = Definition->PhysicalDecimals;
  return true;
}

void TakeResultColumnType(TExpToken* Column, const TResultField& Field) {
  // The number here counts result columns, not fields of a source table, and SourceTable is left
  // alone.
  Column->FieldNumber = Field.ResultFieldNumber;
  Column->TableName = Field.TableQualifier;
  Column->DataType = Field.ResultDataType;
  Column->SubType = Field.ResultSubType;
  Column->SetDataSize(Field.ResultDataSize);
  Column->Scale = Field.Scale;
}

bool IsAggregateArgument(const TExpToken* Column) {
  // Reads the parent link, which therefore has to be set before the verifier calls back.
  const TExpToken* Parent = Column->ParentToken;
  return Parent != nullptr && Parent->TokenType == etFUNC &&
         IsAggregateOperator(Parent->TokenOperator);
}

}  // namespace

bool VerifyExpressionFieldData(void* UserValue, TExpToken* Column) {
  return ResolveSourceColumn(OwnerOf(UserValue, Column), Column);
}

bool VerifyWhereExpressionFieldData(void* UserValue, TExpToken* Column) {
  auto& Query = *static_cast<TDataQuery*>(UserValue);
  TDataQuery& Owner = OwnerOf(UserValue, Column);
  if (&Owner == &Query || Owner.GetSubSelectType() != stSubSelect) {
    return ResolveSourceColumn(Owner, Column);
  }
  // From here the column stands for what an IN sub-query yields. For "x IN (SELECT id AS k FROM
  // t)" a live result is read through source field id, a canned one through result column k.
  if (Owner.ResultFields().empty()) return false;
  const TResultField& First = *Owner.ResultFields().front();
  if (PreparedQuery(Owner).Select().LiveResult) {
    Column->FieldName = First.SourceFieldName;
    return ResolveSourceColumn(Owner, Column);
  }
  // The single result column of a canned IN sub-query.
  Column->FieldName = First.ResultName;
  TakeResultColumnType(Column, First);
  return true;
}

bool VerifyHavingExpressionFieldData(void* UserValue, TExpToken* Column) {
  // Columns outside an aggregate are accepted unresolved here; they are looked up when HAVING is
  // verified against the result columns.
  if (!IsAggregateArgument(Column)) return true;
  return VerifyExpressionFieldData(UserValue, Column);
}

bool VerifyHavingExpressionResultFieldData(void* UserValue, TExpToken* Column) {
  auto& Query = *static_cast<TDataQuery*>(UserValue);
  std::uint16_t Number = 0;
  const TResultField* Field =
      FindResultField(Query, true, Column->FieldName, Number, Column->TableName);
  // An aggregate found only inside a column expression reads its hidden column.
  for (const auto& Hidden : Query.HiddenResultFields()) {
    // Hidden columns are tried only for an unqualified name that no visible result column matched,
    // and the first hit stays.
    if (Field == nullptr && Column->TableName.empty() && Hidden->ResultName == Column->FieldName) {
      Field = Hidden.get();
    }
  }
  if (Field == nullptr) return false;
  TakeResultColumnType(Column, *Field);
  return true;
}

void VerifyWhereExpression(TDataQuery& Query, bool Transform) {
  VerifyCondition(Query, PreparedQuery(Query).WhereExpression().get(),
                  VerifyWhereExpressionFieldData, Transform);
}

void VerifyScanExpression(TDataQuery& Query, bool Transform) {
  VerifyCondition(Query, PreparedQuery(Query).ScanExpression().get(),
                  VerifyWhereExpressionFieldData, Transform);
}

void VerifyJoinExpression(TDataQuery& Query, TExpToken* Token, bool Transform) {
  VerifyCondition(Query, Token, VerifyWhereExpressionFieldData, Transform);
}

// With ResultColumns false the aggregates' arguments are resolved in the source tables; with true
// every column must be a result column, which suits HAVING once ReduceHavingExpression has
// replaced its aggregates.
void VerifyHavingExpression(TDataQuery& Query, bool ResultColumns) {
  VerifyCondition(
      Query, Query.HavingExpression().get(),
      ResultColumns ? VerifyHavingExpressionResultFieldData : VerifyHavingExpressionFieldData,
      true);
}

void VerifyColumnExpression(TDataQuery& Query, TExpToken* Token) {
  // There is no boolean check here, since a column expression may have any type.
  TExpressionVerifier& V = Verifier(Query);
  V.SetFieldCallback(&Query, VerifyExpressionFieldData);
  V.VerifyExpression(Token, false, true);
}

void VerifyJoins(TSourceTable& Table, bool Transform) {
  for (const auto& Join : Table.Joins()) {
    // A join may carry no condition. Only the joins Table owns are visited, not those of its
    // targets.
    if (Join->GetJoinTokens() != nullptr)
      VerifyJoinExpression(*Table.GetQuery(), Join->GetJoinTokens(), Transform);
  }
}

}  // namespace vorlex
