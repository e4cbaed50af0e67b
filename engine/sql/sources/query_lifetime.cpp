// The making and freeing of a query: its source tables own cursors, database
// handles and joins that must go in order, so the query's lifetime is kept
// beside them.
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

TDataQuery::TDataQuery(TStatementContext* AStatement) : FStatement(AStatement) {}

TDataQuery::~TDataQuery() {
  FreeAll();
}

void TDataQuery::FreeAll() {
  FExportOptions.ColumnNames.reset();
  FTransactionTables.reset();
  FTextIndexOptions.StopWords.clear();
  FreeSourceTables();
  FreeItemsLastToFirst(FExtraTables);
  FreeItemsLastToFirst(FJoinExpressions);
  FreeResultFields();
  FreeItemsLastToFirst(FUpdateFields);
  FreeItemsLastToFirst(FUpdateValues);
  FreeItemsLastToFirst(FCreateFields);
  FreeItemsLastToFirst(FCreateIndexes);
  FTextIndex.reset();
  FreeItemsLastToFirst(FOrderByFields);
  FreeItemsLastToFirst(FGroupByFields);
  FWhere.reset();
  FHaving.reset();
  FreeItemsLastToFirst(FSubQueries);
  FreeItemsLastToFirst(FMergeQueries);
}

void TDataQuery::FreeSourceTables() {
  // A join drops its filter from its target's cursor: joins go before tables.
  for (auto It = FSourceTables.rbegin(); It != FSourceTables.rend(); ++It) (*It)->FreeJoins();
  FreeItemsLastToFirst(FSourceTables);
}

}  // namespace vorlex
