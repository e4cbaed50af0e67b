#include "engine/sql/where/where_filters.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"

#include <string>
#include <utility>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/tree_ptr.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_read_locks.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/where/where_filter_rebind.h"
#include "engine/sql/where/where_filter_tree.h"

namespace vorlex {

namespace {

bool ContainsOperator(const TExpToken* Node, TExpOperator Operator) {
  if (Node == nullptr) return false;
  if ((Node->TokenType == etBINARY || Node->TokenType == etUNARY) &&
      Node->TokenOperator == Operator)
    return true;
  if (ContainsOperator(Node->LeftToken, Operator) || ContainsOperator(Node->RightToken, Operator))
    return true;
  for (const TExpToken* Argument : Node->Arguments)
    if (ContainsOperator(Argument, Operator)) return true;
  return false;
}

void PlanExpression(TDataQuery& Query, const TExpToken* Condition) {
  std::string Text;
  BuildExpressionLiteral(Condition, Text);
  Query.Plan("The expression:");
  Query.Plan("");
  Query.Plan(Text);
  Query.Plan("");
}

std::string TableText(const TSourceTable& Table) {
  return Table.GetTableName() + " table (" + Table.GetAlias() + ")";
}

void PlanOuterJoinLines(TDataQuery& Query, const TExpToken* Condition, const TSourceTable& Table) {
  if (!Query.GetGeneratePlan()) return;
  PlanExpression(Query, Condition);
  Query.Plan(
      "will be applied to each candidate row in the result set as the result set is generated "
      "due to the " +
      TableText(Table) + " being the target of an OUTER join");
  Query.Plan("");
}

void PlanCandidateRowLines(TDataQuery& Query, const TExpToken* Condition, const TSourceTable& Table,
                           TOptimizeLevel Level) {
  if (!Query.GetGeneratePlan()) return;
  PlanExpression(Query, Condition);
  Query.Plan("is " + GetOptimizeLevelText(Level) +
             " and will be applied to each candidate row in the " + TableText(Table) +
             " as the result set is generated");
  Query.Plan("");
}

void PlanFilterLines(TDataQuery& Query, const TExpToken* Condition, const TSourceTable& Table,
                     const TFilter& Filter) {
  if (!Query.GetGeneratePlan()) return;
  PlanExpression(Query, Condition);
  const TExpToken* Root = Filter.GetExpression();
  const std::string Level = GetOptimizeLevelText(Root != nullptr ? Root->OptimizeLevel : olNone);
  Query.Plan((Filter.GetRewritten() ? "has been rewritten and is " : "is ") + Level + ", covers " +
             std::to_string(Root != nullptr ? Root->EstimatedCount : 0) +
             " rows or index keys, costs " +
             std::to_string(Root != nullptr ? Root->EstimatedCost : 0) +
             " bytes, and will be applied to the " + TableText(Table) + " before any joins");
  Query.Plan("");
}

// Whether the filter's rating needs the key counts of the index. They only
// fill the plan's counts and costs and the filter cost that judges join
// filters, except below an AND, where they choose the operand the others
// are judged within; anywhere else the levels are the same without them,
// and a prepared statement run again skips their index descents.
bool NeedsEstimates(const TDataQuery& Query, const TExpToken* Tree) {
  return Query.GetGeneratePlan() || PreparedQuery(Query).GetJoinsPresent() ||
         ContainsOperator(Tree, eoAND);
}

// Adds Tree (ownership passes) as a filter on Table's cursor and records it.
TFilter* AddWhereFilter(const TDataQuery& Query, TSourceTable& Table, TExpToken* Tree) {
  TFilterSource Source;
  Source.Tree = Tree;
  TFilterOptions Options;
  Options.OwnsExpression = true;
  Options.EstimateCosts = NeedsEstimates(Query, Tree);
  try {
    return Table.GetCursor()->AddFilter(Source, Options);
  } catch (...) {
    FreeExpressionTokens(Tree);
    throw;
  }
}

// Computes the filter's set. One that the cursor's indexes answer alone
// reads index keys only and runs under the execution's hold of the tables;
// one that needs a record scan runs without it, so that the scan can let
// writers in between as it goes.
template <typename TCompute>
void ComputeWhereFilter(TDataQuery& Query, const TFilter& Filter, TCompute&& Compute) {
  const TExpToken* Root = Filter.GetExpression();
  if (Filter.GetOptimizeLevel() == olFull && ContainsFields(Root)) {
    Compute();
    return;
  }
  RunWithoutExecutionHold(Query, Compute);
}

void ActivateWhereFilter(TDataQuery& Query, TDataCursor& Cursor, TFilter& Filter) {
  ComputeWhereFilter(Query, Filter, [&] { Cursor.ActivateFilter(&Filter); });
}

void RecordFilter(TDataQuery& Query, TFilter& Filter) {
  TFilterState& State = QueryExecution(Query).FilterState();
  State.FiltersAdded = true;
  if (Filter.GetExpression() != nullptr) State.FilterCost += Filter.GetExpression()->EstimatedCost;
}

bool IsOuterTarget(TDataQuery& Query, const TSourceTable& Table) {
  return PreparedQuery(Query).GetJoinsPresent() && IsTargetOfOuterJoin(Query, jtLeftOuter, &Table);
}

// The condition tested per row: the filter tree keeps its source tables so
// that the rows' current records answer it.
void ToTempScan(TDataQuery& Query, TExpToken* Condition) {
  TExpToken* Copy = CopyExpressionTokens(Condition);
  AddTempScanTokens(Query, Copy);
}

// Whether the filter Query's whole WHERE became may stay on its table's
// cursor for the next execution, to be re-bound there: a main SELECT over
// one table, without joins (their filters are judged by estimated costs)
// and without a plan (which shows fresh estimates).
bool MayKeepWhereFilter(const TDataQuery& Query) {
  return Query.GetKind() == skSelect && Query.GetParentQuery() == nullptr &&
         Query.GetMergeType() == mtNone && Query.GetSubSelectType() == stNone &&
         Query.GetMergeQueries().empty() && PreparedQuery(Query).SourceTables().size() == 1 &&
         !PreparedQuery(Query).GetJoinsPresent() && !Query.GetGeneratePlan();
}

// The cursor of Query's one source table when Filter is still its only
// filter, active and made from a tree; else null.
TDataCursor* KeptFilterCursor(const TDataQuery& Query, const TFilter* Filter) {
  if (Filter == nullptr || !MayKeepWhereFilter(Query)) return nullptr;
  TDataCursor* Cursor = PreparedQuery(Query).SourceTables().front()->GetCursor();
  if (Cursor == nullptr || !Cursor->GetIsOpen() || Cursor->GetIsRemote()) return nullptr;
  TCursorFilters& Filters = Cursor->Filters();
  if (Filters.GetFilterCount() != 1 || Filters.GetFilter(0) != Filter) return nullptr;
  if (!Filter->GetActive() || Filter->GetIsCallbackFilter() || Filter->GetUsesPriorFilters() ||
      Filter->GetExpression() == nullptr) {
    return nullptr;
  }
  return Cursor;
}

// Gives Kept the constants of the WHERE as it stands now and computes its
// set again, when a filter made now would have Kept's structure (built,
// rated and rewritten as a new filter is). False leaves Kept untouched.
bool RebindWhereFilter(TDataQuery& Query, TFilter& Kept, TExpToken* Where) {
  TDataCursor* Cursor = KeptFilterCursor(Query, &Kept);
  if (Cursor == nullptr || Where == nullptr) return false;
  TFilterState& State = QueryExecution(Query).FilterState();
  if (State.OneTableWhere != Where) {
    std::string Aliases;
    if (ContainsMultipleDataSources(Query, Aliases, Where) ||
        FindSourceTable(Query, Aliases) != PreparedQuery(Query).GetDriver()) {
      return false;
    }
    State.OneTableWhere = Where;
  }
  TTreePtr Fresh(BuildWhereFilterTree(Query, Where));
  if (Fresh == nullptr || NeedsEstimates(Query, Fresh.get())) return false;
  TFilterOptimizer& Optimizer = Cursor->Optimizer();
  TOptimizeLevel Level = Optimizer.GetExpressionOptimizeLevel(Fresh.get(), false);
  if (Optimizer.RewriteExpression(Fresh.get(), false))
    Level = Optimizer.GetExpressionOptimizeLevel(Fresh.get(), false);
  if (Level != Kept.GetOptimizeLevel() || !SameFilterStructure(Kept.GetExpression(), Fresh.get()))
    return false;
  CopyFilterConstants(Kept.GetExpression(), Fresh.get());
  // The execution positions the cursor afresh once its filters stand (a
  // live result goes to its beginning, a canned one reads from its first
  // row), so where it stood is of no use: left there, the set's change
  // would have it found again key by key in the index, and then left.
  Cursor->ResetIndexPosition();
  Cursor->RefreshCurrentRecord(TReadDirection::None);
  ComputeWhereFilter(Query, Kept, [&] { Cursor->ResetFilter(&Kept, nullptr, 0, nullptr, 0); });
  RecordFilter(Query, Kept);
  State.WhereFilter = &Kept;
  return true;
}

void EvaluateNextWhereExpression(TDataQuery& Query, bool Optimised, TExpToken* Token) {
  if (Token == nullptr) return;
  std::string Aliases;
  const bool Multiple = ContainsMultipleDataSources(Query, Aliases, Token);
  const bool Unary = Token->TokenType == etUNARY && Token->TokenOperator == eoNOT;
  if (Multiple && Unary) {
    EvaluateNextWhereExpression(Query, Optimised, Token->LeftToken);
    return;
  }
  if (Multiple && Token->TokenType == etBINARY) {
    EvaluateNextWhereExpression(Query, Optimised, Token->LeftToken);
    EvaluateNextWhereExpression(Query, Optimised, Token->RightToken);
    return;
  }
  if (Multiple) Query.ExecuteError("Internal error: table filter error");
  TSourceTable* Table = FindSourceTable(Query, Aliases);
  if (Table == nullptr) {
    Query.ExecuteError("Internal error: table correlation name " + Aliases +
                       " referenced in WHERE clause is not defined in the FROM clause");
  }
  BuildWhereFilter(Query, Optimised, Token, *Table);
}

}  // namespace

TOptimizeLevel ExpressionOptimizeLevel(TDataCursor& Cursor, TExpToken* Tree) {
  if (Tree == nullptr) return olNone;
  // A remote cursor's server rates its own copy of a filter; here the tree
  // keeps the level it carries.
  if (!Cursor.GetIsOpen() || Cursor.GetIsRemote()) return Tree->OptimizeLevel;
  // The rating without estimates is cheap (no key counts). Estimates only
  // lower levels, and only below an AND (a dear operand judged within the
  // cheap one's records), so a tree without AND keeps its level; one with
  // AND is rated again with them.
  TFilterOptimizer& Optimizer = Cursor.Optimizer();
  const TOptimizeLevel Level = Optimizer.GetExpressionOptimizeLevel(Tree, false);
  if (Level == olNone || !ContainsOperator(Tree, eoAND)) return Level;
  return Optimizer.GetExpressionOptimizeLevel(Tree, true);
}

void GenerateWherePlan(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  Query.Plan("WHERE Clause Execution");
  Query.Plan("----------------------");
  Query.Plan("");
  const TExpToken* Where = PreparedQuery(Query).WhereExpression().get();
  if (ContainsTextSearch(Where)) {
    Query.Plan(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
        "for any I/O costs");
    Query.Plan("");
  }
  if (ContainsNots(Where)) {
    Query.Plan(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
        "due to the need for an additional record scan to remove deleted records");
    Query.Plan("");
  }
}

void EvaluateWhereExpression(TDataQuery& Query, bool Optimised) {
  TExpToken* Where = PreparedQuery(Query).WhereExpression().get();
  TFilterState& State = QueryExecution(Query).FilterState();
  if (Optimised) {
    // The filter the last execution kept is re-bound, or goes before the
    // WHERE is evaluated afresh.
    if (TFilter* Kept = std::exchange(State.WhereFilter, nullptr)) {
      if (RebindWhereFilter(Query, *Kept, Where)) return;
      if (TDataCursor* Cursor = KeptFilterCursor(Query, Kept)) Cursor->DropFilter(Kept);
    }
  } else if (State.WhereFilter != nullptr && MayKeepWhereFilter(Query)) {
    // The whole WHERE is one filter already: nothing is left for the
    // second pass.
    return;
  }
  EvaluateNextWhereExpression(Query, Optimised, Where);
}

void BuildWhereFilter(TDataQuery& Query, bool Optimised, TExpToken* Condition,
                      TSourceTable& Table) {
  TDataCursor& Cursor = *Table.GetCursor();
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  if (Decided.LiveResult || Decided.SimpleFunction) {
    // Added once, in the optimised pass.
    if (!Optimised) return;
    TFilter* Filter = AddWhereFilter(Query, Table, BuildWhereFilterTree(Query, Condition));
    RecordFilter(Query, *Filter);
    QueryExecution(Query).FilterState().WhereFilter = Filter;
    PlanFilterLines(Query, Condition, Table, *Filter);
    ActivateWhereFilter(Query, Cursor, *Filter);
    return;
  }
  TExpToken* Tree = BuildWhereFilterTree(Query, Condition);
  const TOptimizeLevel Level = ExpressionOptimizeLevel(Cursor, Tree);
  if (Level != olNone) {
    if (!Optimised) {
      FreeExpressionTokens(Tree);
      return;
    }
    if (IsOuterTarget(Query, Table)) {
      FreeExpressionTokens(Tree);
      ToTempScan(Query, Condition);
      PlanOuterJoinLines(Query, Condition, Table);
      return;
    }
    TFilter* Filter = AddWhereFilter(Query, Table, Tree);
    RecordFilter(Query, *Filter);
    // The whole WHERE as one filter may be kept for the next execution.
    if (Condition == PreparedQuery(Query).WhereExpression().get())
      QueryExecution(Query).FilterState().WhereFilter = Filter;
    PlanFilterLines(Query, Condition, Table, *Filter);
    ActivateWhereFilter(Query, Cursor, *Filter);
    return;
  }
  if (Optimised) {
    FreeExpressionTokens(Tree);
    return;
  }
  if (IsOuterTarget(Query, Table)) {
    FreeExpressionTokens(Tree);
    ToTempScan(Query, Condition);
    PlanOuterJoinLines(Query, Condition, Table);
    return;
  }
  if (!PreparedQuery(Query).GetJoinsPresent()) {
    FreeExpressionTokens(Tree);
    ToTempScan(Query, Condition);
    PlanCandidateRowLines(Query, Condition, Table, Level);
    return;
  }
  TFilter* Filter = AddWhereFilter(Query, Table, Tree);
  const TFilterState& State = QueryExecution(Query).FilterState();
  const std::int64_t Cost =
      Filter->GetExpression() != nullptr ? Filter->GetExpression()->EstimatedCost : 0;
  if (State.FiltersAdded && Cost > State.FilterCost) {
    Cursor.DropFilter(Filter);
    ToTempScan(Query, Condition);
    PlanCandidateRowLines(Query, Condition, Table, Level);
    return;
  }
  RecordFilter(Query, *Filter);
  PlanFilterLines(Query, Condition, Table, *Filter);
  ActivateWhereFilter(Query, Cursor, *Filter);
}

void ResetAllSourceFilters(TDataQuery& Query) {
  TFilterState& State = QueryExecution(Query).FilterState();
  TFilter* Kept = State.WhereFilter;
  if (KeptFilterCursor(Query, Kept) == nullptr) Kept = nullptr;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    for (const auto& Join : Table->Joins()) {
      Join->FreeJoinFilterHandle();
      Join->ClearScanPlanWritten();
    }
  }
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    // Dropping re-reads the cursor's sets over the whole table: a cursor
    // without filters has nothing to drop, and a statement executed once
    // per row must not pay a table's worth of work for it.
    TDataCursor* Cursor = Table->GetCursor();
    // The kept WHERE filter stays (the cursor's only one) until the WHERE is
    // evaluated: re-bound there, or dropped.
    const bool Keeps = Kept != nullptr && KeptFilterCursor(Query, Kept) == Cursor;
    if (Cursor != nullptr && !Keeps && Cursor->Filters().GetFilterCount() > 0)
      Cursor->DropFilter(nullptr);
    Table->ClearAtEOF();
  }
  const TExpToken* OneTableWhere = State.OneTableWhere;
  State = TFilterState{};
  State.WhereFilter = Kept;
  State.OneTableWhere = OneTableWhere;
  QueryExecution(Query).TempScanExpression().reset();
}

}  // namespace vorlex
