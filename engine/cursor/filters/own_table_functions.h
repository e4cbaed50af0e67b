// Table functions of a filter that name the filter's own table. LASTAUTOINC
// and IDENT_CURRENT answer the last auto-increment value of the table they
// name; in a cursor's filter the name of the cursor's own table means the
// cursor itself, which answers for it through the evaluator's table services.
#pragma once

namespace vorlex {

class TCursorIdentity;
class TExpToken;

// Gives the LASTAUTOINC and IDENT_CURRENT nodes of a filter tree that name
// Cursor's own table (path and extension aside) the cursor as their table,
// so that they answer its last auto-increment value. Nodes naming another
// table, or bound already, are left as they are (they answer 0 without a
// table).
void BindOwnTableFunctions(TExpToken* Root, const TCursorIdentity& Cursor);

}  // namespace vorlex
