// The executors of INSERT, INSERT ... SELECT, UPDATE and DELETE over a
// prepared query whose tables are refreshed. Each leaves rows affected on
// the query's execution state and answers false when the progress callback aborted it.
#pragma once

namespace vorlex {

class TDataQuery;
class TPreparedQuery;
class TQueryExecution;

// One row from the VALUES list; no transaction, progress or interval.
// Prepared and Execution are the query's own: a prepared INSERT runs here
// once per row.
bool ExecuteInsertQuery(TDataQuery& Query, const TPreparedQuery& Prepared,
                        TQueryExecution& Execution);
// Every row of the executed sub-select, under the statement's transaction.
bool ExecuteSubSelectInsertQuery(TDataQuery& Query);
// Every joined row that passes WHERE updates the master's record, each
// master record once (for the first joined row that reaches it), and only
// the records WHERE selects as they stood when the statement began: when a
// change could move a record within the reading (a changed column that
// WHERE reads) or show it to the reading again (joins, sub-queries), the
// rows are all read before the first record changes, and the records are
// then changed by their physical record numbers.
bool ExecuteUpdateQuery(TDataQuery& Query);
// Every joined row that passes WHERE deletes the master's record; reading
// continues from the record after it. When the reading could show the
// statement rows it has deleted (joins, sub-queries: a joined table may be
// the changed one), the rows are all read before the first record goes,
// and the records are then deleted by their physical record numbers.
bool ExecuteDeleteQuery(TDataQuery& Query);

}  // namespace vorlex
