// The window tests' reach into the engine below the datasets: statements run
// on a database and cursors opened on its tables. The cursor's own headers
// stay out of the tests, which see the cursor only as an opaque pointer.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {
class TDataCursor;
class TDataDirectory;
}  // namespace vorlex

namespace vorlex::testing {

// Runs one statement; the rows it affected.
std::int32_t RunStatement(TDataDirectory* Database, const std::string& Text);
// A new open cursor on a table (the caller, or a dataset, frees it).
TDataCursor* OpenTableCursor(TDataDirectory* Database, const std::string& TableName);

}  // namespace vorlex::testing
