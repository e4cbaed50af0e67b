// The minimal road from a prepared SELECT to rows, in place until the
// executors take over execution: the per-execution filter set-up (source
// filters reset, tables refreshed, WHERE filters in both passes around the
// join optimisation) and the reading of the joined rows that pass the scan
// expressions. A live result is the driver's cursor after the set-up.
#pragma once

namespace vorlex {

class TDataQuery;

// Sets up one execution of a prepared SELECT.
void StartSelectExecution(TDataQuery& Query);
// The next joined row that passes the scan and temporary scan expressions;
// First starts from the driver's first row. False at the end.
bool ReadSelectRow(TDataQuery& Query, bool First);

class TDataCursor;

// Runs the IN sub-queries, then fills the canned result table with the
// joined rows (columns evaluated per row, at most TOP rows) and returns it.
// Grouped, aggregated, DISTINCT and merged SELECTs and an ordered TOP wait
// for the executors and are refused with 11950.
TDataCursor* ExecuteCannedSelect(TDataQuery& Query);

}  // namespace vorlex
