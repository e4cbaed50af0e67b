// The five SELECT executors. Each fills the query's (emptied, opened)
// result table from the joined rows and returns false when the progress
// callback aborted it; the rows already written then stay.
#pragma once

namespace vorlex {

class TDataQuery;

// One grouped row: COUNT(*), MIN and MAX of a single table answered from
// the record count or one end of an index, else every row merged into one.
bool ExecuteSingleRowSelectQuery(TDataQuery& Query);
// Every row; in ORDER BY order by the driver's index when one answers it.
bool ExecuteSelectQuery(TDataQuery& Query);
// Rows merged per group through the "GroupBy" index, then AVG, STDDEV,
// RUNSUM, aggregate expressions and HAVING over the groups.
bool ExecuteGroupedSelectQuery(TDataQuery& Query);
// Every row whose record hash the "Distinct" index does not hold yet.
bool ExecuteDistinctSelectQuery(TDataQuery& Query);
// One row: the session's last generated autoincrement value.
bool ExecuteIdentityQuery(TDataQuery& Query);

}  // namespace vorlex
