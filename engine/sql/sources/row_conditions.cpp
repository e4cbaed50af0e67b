/*
 * Binds two optional expression slots of a query once, then tests the current joined row against
 * both, stopping at the first that refuses it.
 */
#include "engine/sql/sources/row_conditions.h"

#include "engine/sql/sources/query_sources.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"

namespace vorlex {

TRowConditions::TRowConditions(TDataQuery& Query)
    : FQuery(Query),
      FScan(PreparedQuery(Query).ScanExpression()),
      FTempScan(QueryExecution(Query).TempScanExpression()) {}

bool TRowConditions::Pass() const {
  for (TExpToken* Scan : {FScan.get(), FTempScan.get()}) {
    if (Scan != nullptr && !EvaluateConditionForRows(FQuery, *Scan)) return false;
  }
  return true;
}

}  // namespace vorlex
