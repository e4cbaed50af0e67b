// Preparation of INSERT, UPDATE and DELETE: the target (the query's first
// source table) and the other source tables opened writable, the joins and
// WHERE set up and reduced as for a SELECT, the target columns and values
// checked against each other, and the tables of LASTAUTOINC and
// IDENT_CURRENT opened. Errors are parse errors (11949) at the item.
#pragma once

namespace vorlex {

class TDataQuery;

void PrepareInsertQuery(TDataQuery& Query);
void PrepareUpdateQuery(TDataQuery& Query);
void PrepareDeleteQuery(TDataQuery& Query);

}  // namespace vorlex
