// The database a table name in a statement points to. A name may carry a
// database part before its last "\" or "/" ("db\table", "db/table", or a
// directory path); without one the table is in the statement's own
// database. Both the tables a query reads and the table a definition or
// maintenance statement works on are found this way.
#pragma once

#include <string>

namespace vorlex {

class TDataDirectory;
class TDataQuery;

// The name the session knows the database by: for a written DatabaseName on
// a server session the name without backslashes, locally the path without
// trailing backslashes, or "Memory" for the in-memory database; for an
// empty one the statement's database (its name on a server, "Memory", or
// its directory path).
std::string ResolveDatabaseName(const TDataQuery& Query, const std::string& DatabaseName);

// Opens the resolved database in Query's session, or shares it when it is
// open already. The statement's own database, when the session does not
// list it, is answered itself (the session's close leaves it alone), so
// that one directory is never worked through two objects of the statement. On a server session the
// path comes from the get-path callback and the database's rights from the get-rights callback (no
// right is checked here). The caller closes the handle again (TDataSession::CloseDataDirectory).
// Failures are the database's engine errors; nothing stays open then.
TDataDirectory* OpenResolvedDatabase(TDataQuery& Query, const std::string& ResolvedName);

}  // namespace vorlex
