// Where a query's preparation and execution hand over the statements that
// define and maintain tables: CREATE and ALTER TABLE, CREATE and DROP
// INDEX and the table maintenance statements.
#pragma once

namespace vorlex {

class TDataQuery;

// Prepares the query when its kind is one of those statements and answers
// whether it was.
bool PrepareDefinitionQuery(TDataQuery& Query);
// Runs the query when its kind is one of those statements, timing it, and
// answers whether it was. Rows affected start at 0.
bool ExecuteDefinitionQuery(TDataQuery& Query);

}  // namespace vorlex
