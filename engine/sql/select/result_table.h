// The canned result of a SELECT: a new engine table, temporary in the
// session's private directory or the INTO target, with one field per result
// column, the hidden helper fields of AVG and STDDEV, a primary index in
// ORDER BY order (record ID last) and the "GroupBy" or "Distinct" index.
#pragma once

namespace vorlex {

class TDataQuery;

// Opens the database the result goes to and makes the (closed) result
// cursor: a fresh temporary name in the private directory (by default the
// per-user temporary directory), or the INTO table. On a server session the
// INTO database needs the read and the create right.
void AssignResultTableParams(TDataQuery& Query);
// Defines, creates and opens the result table on the result cursor.
void CreateResultTable(TDataQuery& Query);

}  // namespace vorlex
