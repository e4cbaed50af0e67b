// What the table tests check outside the component: the bytes of a table's
// data file head, a table made by the bare cursor, and what a second
// process with an engine of its own reads. The engine's own headers stay out
// of the component tests, which include only these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {
class TDataDirectory;
}  // namespace vorlex

namespace vorlex::testing {

// The data file's header and field definitions, with the update stamp and
// the last-updated time zeroed.
std::vector<std::uint8_t> DataFileHead(const std::string& Path);

// Makes "cursormade" in Database with the bare cursor: the fields id
// (integer, required), name (string 30, upper case, default 'x'), amount
// (BCD 2), born (date), notes (memo), code (GUID); the primary index on id,
// and "ByName" on name descending, case-insensitive.
void CreateReferenceTable(TDataDirectory* Database);

// Whether a second process, with an engine of its own, reads exactly
// Expected ("a|b|..." per row, NULL as "<null>") from SQL on the database
// in Directory.
bool OtherProcessReads(const std::string& Directory, const std::string& SQL,
                       const std::vector<std::string>& Expected);

}  // namespace vorlex::testing
