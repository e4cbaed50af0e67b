/*
 * Answers an IN test by putting an equality filter on the sub-query's result cursor and looking at
 * the number of rows left. The first call builds a comparison tree, hands it to the cursor as a
 * filter and remembers that filter in the query's execution state; later calls relink its
 * constants and reset it. The remembered pointer is used only while the cursor still lists the
 * filter, otherwise a new one is built.
 */
#include "engine/sql/subquery/sub_select_filter.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"

#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/filters/filter.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/strings/plan_texts.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The code after the check relies on ExecuteError not returning: the cursor is dereferenced here,
// and callers take the front of the result fields without testing for an empty list.
TDataCursor& ResultCursorOf(TDataQuery& SubQuery, const TQueryExecution& Execution) {
  TDataCursor* Cursor = Execution.GetResultCursor();
  if (Cursor == nullptr || SubQuery.ResultFields().empty()) {
    SubQuery.ExecuteError("Internal error: the IN sub-query has no result set");
  }
  return *Cursor;
}

TExpToken& OuterValueOf(TDataQuery& SubQuery, const TExpToken& Node) {
  TExpToken* Outer = Node.GetArgumentExpToken(0);
  if (Outer == nullptr) SubQuery.ExecuteError("Internal error: the IN sub-query has no value");
  return *Outer;
}

// The sub-query's single column as its result cursor stores it: a column
// of the result table, or of the driver's table for a live result.
TExpToken* ResultColumnNode(TDataQuery& SubQuery, TDataCursor& Cursor) {
  const TResultField& First = *SubQuery.ResultFields().front();
  const std::uint16_t Number = PreparedQuery(SubQuery).Select().LiveResult
                                   ? First.SourceFieldNumber
                                   : First.ResultFieldNumber;
  TDataTable* Table = Cursor.GetTable();
  const TFieldDefinition* Definition =
      Table != nullptr ? Table->GetFieldDefinitionByPos(static_cast<std::int16_t>(Number))
                       : nullptr;
  auto* Column = new TExpToken;
  Column->TokenType = etFIELD;
  Column->TokenOperator = eoFIELD;
  if (Definition != nullptr) Column->FieldName = Definition->Name;
  // The field is verified by name, so its number is then compared with the wanted one, and a
  // mismatch counts as a missing column. The node is freed before the error is raised because
  // nothing else owns it yet.
  if (Definition == nullptr || !TCursorFilters::VerifyFilterFieldData(Table, Column) ||
      Column->FieldNumber != Number) {
    FreeExpressionTokens(Column);
    SubQuery.ExecuteError("Internal error: the IN sub-query's column is not in its result set");
  }
  return Column;
}

// UPPER on one side and LOWER on the other gives false, as the operators must be equal too.
bool SameCaseMapping(const TExpToken* A, const TExpToken* B) {
  return IsCaseInsensitiveField(A) && IsCaseInsensitiveField(B) &&
         A->TokenOperator == B->TokenOperator;
}

// Every linked constant of the filter follows Outer: the node evaluated now
// may be another copy of the IN node than the one the filter was built from.
void LinkConstants(TExpToken* Tree, TExpToken& Outer) {
  if (Tree == nullptr) return;
  // Constants without a link are left alone and keep their fixed value.
  if (Tree->TokenType == etCONST && Tree->LinkedToken != nullptr) Tree->LinkedToken = &Outer;
  LinkConstants(Tree->LeftToken, Outer);
  LinkConstants(Tree->RightToken, Outer);
  for (TExpToken* Argument : Tree->Arguments) LinkConstants(Argument, Outer);
}

// Whether Filter is still one of the cursor's filters.
bool HoldsFilter(TDataCursor& Cursor, const TFilter* Filter) {
  // Filter is compared by address only, so the pointer may belong to a filter the cursor has since
  // dropped.
  TCursorFilters& Filters = Cursor.Filters();
  for (int Index = 0; Index < Filters.GetFilterCount(); ++Index) {
    if (Filters.GetFilter(Index) == Filter) return true;
  }
  return false;
}

// Called only when a filter has just been built, so the plan gets these lines once per filter and
// not once per outer row. A filter without an expression is reported at level olNone with cost 0.
void PlanSubSelectFilter(TDataQuery& SubQuery, const TExpToken& Node, const TFilter& Filter) {
  if (!SubQuery.GetGeneratePlan()) return;
  std::string Text;
  BuildExpressionLiteral(&Node, Text);
  const TExpToken* Root = Filter.GetExpression();
  const std::string Level = GetOptimizeLevelText(Root != nullptr ? Root->OptimizeLevel : olNone);
  const std::int64_t Cost = Root != nullptr ? Root->EstimatedCost : 0;
  SubQuery.Plan("Sub-Query Execution");
  SubQuery.Plan("-------------------");
  SubQuery.Plan("");
  SubQuery.Plan("The expression:");
  SubQuery.Plan("");
  SubQuery.Plan(Text);
  SubQuery.Plan("");
  SubQuery.Plan((Filter.GetRewritten() ? "has been rewritten and is " : "is ") + Level +
                " and is estimated to cost " + std::to_string(Cost) + " bytes per candidate row");
  SubQuery.Plan("");
}

}  // namespace

TExpToken* BuildNextSubSelectFilter(TExpToken& Node, TDataQuery& SubQuery, const TOuterRow& Row) {
  TDataCursor& Cursor = ResultCursorOf(SubQuery, QueryExecution(SubQuery));
  TExpToken& Outer = OuterValueOf(SubQuery, Node);
  auto* Compare = new TExpToken;
  Compare->TokenType = etCOMPARE;
  Compare->TokenOperator = eoEQ;
  Compare->DataType = VORLEX_TYPE_BOOL;
  Compare->SetDataSize(2);
  Compare->CaseInsensitive =
      SameCaseMapping(&Outer, SubQuery.ResultFields().front()->Expression.get());
  // The column is attached to Compare before the constant is evaluated, so freeing Compare in the
  // handler also frees the column when that evaluation throws.
  try {
    TExpToken* Column = ResultColumnNode(SubQuery, Cursor);
    Compare->LeftToken = Column;
    Column->ParentToken = Compare;
    TExpToken* Constant = EvaluateConstant(*Column, Outer, Row.RecordBuffer, Row.UserData,
                                           Row.FieldCallback, Row.LocaleID);
    // The link also marks this constant for LinkConstants, which passes over constants that have
    // none.
    Constant->LinkedToken = &Outer;
    Compare->RightToken = Constant;
    Constant->ParentToken = Compare;
  } catch (...) {
    FreeExpressionTokens(Compare);
    throw;
  }
  return Compare;
}

namespace {

// The filter step with the sub-query's execution state looked up once: it
// runs for every outer row.
void BuildFilter(TDataQuery& SubQuery, TQueryExecution& Execution, TExpToken& Node,
                 const TOuterRow& Row) {
  TDataCursor& Cursor = ResultCursorOf(SubQuery, Execution);
  TFilterState& State = Execution.FilterState();
  if (State.SubSelectFilter != nullptr && HoldsFilter(Cursor, State.SubSelectFilter)) {
    // Relinking has to come before the reset, which takes the constant's new value through the
    // link.
    LinkConstants(State.SubSelectFilter->GetExpression(), OuterValueOf(SubQuery, Node));
    Cursor.ResetFilter(State.SubSelectFilter, Row.RecordBuffer, Row.UserData, Row.FieldCallback,
                       Row.LocaleID);
    return;
  }
  // Cleared before the build, so that an exception on the way leaves no stale pointer and the next
  // call builds again.
  State.SubSelectFilter = nullptr;
  TExpToken* Tree = BuildNextSubSelectFilter(Node, SubQuery, Row);
  TFilterSource Source;
  Source.Tree = Tree;
  TFilterOptions Options;
  Options.OwnsExpression = true;
  Options.EstimateCosts = true;
  TFilter* Filter = nullptr;
  try {
    // OwnsExpression passes the tree to the filter once this call succeeds; when it throws, the
    // handler treats the tree as still its own and frees it.
    Filter = Cursor.AddFilter(Source, Options);
  } catch (...) {
    FreeExpressionTokens(Tree);
    throw;
  }
  State.SubSelectFilter = Filter;
  Cursor.ActivateFilter(Filter);
  PlanSubSelectFilter(SubQuery, Node, *Filter);
}

}  // namespace

void BuildSubSelectFilter(TDataQuery& SubQuery, TExpToken& Node, const TOuterRow& Row) {
  BuildFilter(SubQuery, QueryExecution(SubQuery), Node, Row);
}

bool SubSelectHasRows(TDataQuery& SubQuery, TExpToken& Node, const TOuterRow& Row) {
  TQueryExecution& Execution = QueryExecution(SubQuery);
  BuildFilter(SubQuery, Execution, Node, Row);
  // With 3, 5 and 5 in the sub-query's column, an outer value of 5 leaves two rows and gives true,
  // while 4 leaves none and gives false.
  return ResultCursorOf(SubQuery, Execution).GetRecordCount() > 0;
}

}  // namespace vorlex
