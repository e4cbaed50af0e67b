// The columns EXPORT and IMPORT TABLE transfer, by name in file order.
#pragma once

#include <string>
#include <vector>

namespace vorlex {

class TDataCursor;
class TDataQuery;

// With a COLUMNS list: the named fields in list order, each name checked
// against Cursor's table (an unknown name raises the cursor's invalid-field
// error, 9985, before any file is opened) and given as the table spells it.
// Without one: every field in field order. The query is left as it was: a
// statement without COLUMNS keeps no column list. Cursor is open.
std::vector<std::string> FileColumnNames(TDataQuery& Query, TDataCursor& Cursor);

}  // namespace vorlex
