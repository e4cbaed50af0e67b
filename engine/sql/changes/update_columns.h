// The target columns and values of INSERT and UPDATE, which pair up by
// position. Each target column must be a column of the table being changed;
// its tree then carries that column's physical number, type, size and scale,
// which is what the values are converted to when they are stored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

class TDataQuery;
class TSourceTable;

// Whether the column list may hold "*" (INSERT without a column list).
enum class TStarColumns : std::uint8_t { Refused, Allowed };
// Whether the values are checked for the last time (parameters bound).
enum class TValueCheck : std::uint8_t { Preliminary, Final };

// Resolves every target column against the master table ("*" becomes all
// its columns in field order), then requires as many values as columns:
// "The number of columns must match match the number of values" at the last
// column when there are more values, else at the first column without one.
// A column of another table raises "Only columns from the table being
// updated can be assigned a value"; an unknown one the column error.
void VerifyUpdateFields(TDataQuery& Query, TStarColumns Star);
// Inserts at Position one target column per stored field of Table, each
// tree placed at Line and Column (the position of the "*").
void AddAllUpdateFields(TDataQuery& Query, TSourceTable& Table, std::size_t Position,
                        std::int32_t Line, std::int32_t Column);
// Verifies each value (UPDATE values may read every source table; INSERT
// values read none; the values of an INSERT ... SELECT come verified from
// the sub-select), converts date and time literals to their column's type
// and checks that each value's type fits its column.
void VerifyUpdateValues(TDataQuery& Query, TValueCheck Check);
// The values of INSERT ... SELECT, one per visible result column of the
// sub-select: for a live sub-select a copy of the column's tree (reading
// the sub-select's source columns by physical number), else a column node
// of the sub-select naming its result column.
void ProcessSubSelectUpdateValues(TDataQuery& Query);
// The SELECT of an INSERT ... SELECT, or null.
TDataQuery* GetInsertSubSelect(const TDataQuery& Query);

}  // namespace vorlex
