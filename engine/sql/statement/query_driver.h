// The stage driver of a parsed query: preparation hands the query to the
// stage of its kind (definitions and maintenance, data changes, SELECT) after
// its sub-queries and merged queries; execution runs the sub-queries and
// merged queries first, then the statement itself with the plan's header and
// footer and the execution time. The stages work on the query; this is the
// one place that knows them all.
#pragma once

#include <string>

namespace vorlex {

class TDataCursor;
class TDataQuery;

// Prepares Query for execution: a definition or maintenance statement by its
// own stage; otherwise the sub-queries and merged queries first, then a data
// change by its stage and a SELECT by the SELECT preparation (source tables,
// result columns, a live or a canned result, joins).
void PrepareQuery(TDataQuery& Query);
// Runs Query. Result receives the result cursor of a SELECT (null for other
// kinds). False when the progress callback aborted a SELECT; the rows
// written so far stay. Kinds without an execution raise 11950.
bool ExecuteQuery(TDataQuery& Query, TDataCursor*& Result);
// Copies the query's result cursor's visible records and columns into the
// named table of the named database (a path locally), replacing a table of
// that name, with the result's indexes; the statement's progress callback
// hears the copy when ReportProgress. 11950 for a query without a result.
void SaveResultToTable(TDataQuery& Query, const std::string& DatabaseName,
                       const std::string& TableName, bool ReportProgress);

}  // namespace vorlex
