// One execution of a prepared SELECT: the reset of the state the last run
// left, the live road (the driver's cursor with its WHERE filters) and the
// canned road (result table emptied, WHERE filters in two passes around the
// join optimisation, one executor, the merges), with their plan sections.
#pragma once

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TRowConditions;

// Runs the SELECT; Result receives the result cursor. False when the
// progress callback aborted the run (the rows written so far stay).
bool ExecuteSelect(TDataQuery& Query, TDataCursor*& Result);

// The per-execution set-up alone (reset, refresh, WHERE filters, joins) and
// the joined rows that pass the scan expressions after it: for reading the
// joined rows without filling a result. Conditions are the query's, made
// once for the whole reading. First starts from the driver's first row;
// false at the end.
void StartSelectExecution(TDataQuery& Query);
bool ReadSelectRow(TDataQuery& Query, const TRowConditions& Conditions, bool First);

}  // namespace vorlex
