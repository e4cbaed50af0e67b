// Filter texts: parsing them (extended predicates allowed), verifying them
// against the table's fields, and putting the column of a lone comparison on
// its left, before filter preparation makes the executable tree.
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

constexpr const char* FilterContextName = "filter expression";

// Relies on the comparison operators standing together in TExpOperator, from eoEQ to eoLE; an
// operator inserted between them would count as a comparison here.
bool IsComparison(const TExpToken* Node) {
  return Node->TokenType == etBINARY && Node->TokenOperator >= eoEQ && Node->TokenOperator <= eoLE;
}

}  // namespace

// The parser is a member reused for each filter text, so its error code and context are set again
// before every parse. The tree returned is unverified: its columns are known by name until
// VerifyFilter resolves them.
TExpToken* TCursorFilters::ParseFilter(const std::string& Text) {
  Parser.ErrorCode = VORLEX_INVALIDFILTER;
  Parser.ContextDatabaseName = Identity.GetProperDataDirectoryName();
  Parser.ContextTableName = Identity.GetTableName();
  Parser.ContextName = FilterContextName;
  Parser.OwnerQuery = Identity.GetOwner();
  Parser.SetExpression(Text, 1, 1);
  Parser.NextToken();
  // What follows a complete condition is not examined.
  return Parser.ParseExpression1(ParseOption(pmAllowExtPredicates));
}

// Resolves the tree's columns through VerifyFilterFieldData, which receives the table as its user
// value. A null tree or one whose result is not boolean, such as a bare sum, raises the filter
// error.
void TCursorFilters::VerifyFilter(TExpToken* Root) {
  Verifier.ErrorCode = VORLEX_INVALIDFILTER;
  Verifier.ContextDatabaseName = Identity.GetProperDataDirectoryName();
  Verifier.ContextTableName = Identity.GetTableName();
  Verifier.ContextName = FilterContextName;
  Verifier.SetFieldCallback(Table(), VerifyFilterFieldData);
  Verifier.VerifyExpression(Root, true, true);
  if (Root == nullptr || Root->DataType != VORLEX_TYPE_BOOL)
    RaiseFilterError(VORLEX_INVALIDFILTER, "filter expression must be a boolean expression");
}

// Answers false for a name the table does not have. Otherwise the node takes the column's number
// and type; EvaluateFilterFieldData later finds the column by that number, not by its name.
bool TCursorFilters::VerifyFilterFieldData(void* UserValue, TExpToken* Node) {
  auto* Table = static_cast<TDataTable*>(UserValue);
  if (Table == nullptr) return false;
  const std::int16_t Number = Table->GetFieldNumber(Node->FieldName);
  if (Number <= 0) return false;
  const TFieldDefinition* Definition = Table->GetFieldDefinitionByPos(Number);
  if (Definition == nullptr) return false;
  Node->FieldNumber = static_cast<std::uint16_t>(Number);
  Node->TableName.clear();
  Node->DataType = Definition->DataType;
  Node->SubType = Definition->SubType;
  Node->SetDataSize(Definition->PhysicalSize);
  Node->Scale = Definition->PhysicalDecimals;
  return true;
}

// Looks through leading NOT, minus and plus nodes for a single comparison. For NOT 5 < Price it
// reaches 5 < Price, which becomes Price > 5 with the NOT still above it. A root such as AND is
// left alone.
void TCursorFilters::NormalizeFilter(TExpToken* Root) {
  TExpToken* Node = Root;
  while (Node != nullptr && Node->TokenType == etUNARY &&
         (Node->TokenOperator == eoNOT || Node->TokenOperator == eoMINUS ||
          Node->TokenOperator == eoPLUS))
    Node = Node->LeftToken;
  if (Node == nullptr || !IsComparison(Node) || Node->LeftToken == nullptr ||
      Node->RightToken == nullptr)
    return;
  // With columns on both sides, or on neither, there is nothing to gain from turning the
  // comparison round.
  if (!ContainsFields(Node->LeftToken) && ContainsFields(Node->RightToken))
    ReverseBinaryTokenOperator(Node);
}

}  // namespace vorlex
