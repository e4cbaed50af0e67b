// Where a query's preparation and execution hand over the statements that
// change rows: INSERT (with VALUES or a SELECT), UPDATE and DELETE.
#pragma once

namespace vorlex {

class TDataQuery;
class TQueryExecution;

// Prepares the query when it is one of those statements (its sub-queries
// are prepared already) and answers whether it was.
bool PrepareDataChangeQuery(TDataQuery& Query);
// Runs the query when it is one of those statements and prepared, timing
// it, and answers whether it was. An abort through the progress callback is no
// error: rows affected (in Execution, the query's) then tells what stayed
// changed.
bool ExecuteDataChangeQuery(TDataQuery& Query, TQueryExecution& Execution);

}  // namespace vorlex
