// Putting a rebuilt table in the place of the table it replaces, so that at
// every moment one whole table answers to the name. The old files are
// renamed aside first, then the new files are renamed in, and only then are
// the old files deleted (or left as the table's backup files). A rename
// that fails puts back what had moved and raises its error: afterwards the
// old table, or once every new file is in, the new table, stands under the
// name; never neither. Optimise, alter and upgrade all swap through here.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TDataDirectory;

// What becomes of the replaced table's files once the new ones are in.
enum class TReplacedFiles : std::uint8_t {
  KeepAsBackup,  // renamed to the backup extensions (older backups replaced)
  Delete,        // deleted
};

struct TTableSwap {
  TDataDirectory* Database = nullptr;     // the replaced table's database
  std::string TableName;                  // the replaced table
  TDataDirectory* NewDatabase = nullptr;  // where the rebuilt table lies (may be Database)
  std::string NewTableName;               // the rebuilt table, a closed table of NewDatabase
  TReplacedFiles Replaced = TReplacedFiles::KeepAsBackup;
};

// Both tables must be closed (no cursor holds them); idle table objects
// the databases keep are let go first. Raises 11013 when the replaced
// table's files may not be replaced (TDataDirectory::TableWritable).
// Deleting the replaced files under TReplacedFiles::Delete is the last
// step: a failure there leaves stray files under a temporary name, never a
// damaged table, and is not raised.
void SwapInRebuiltTable(const TTableSwap& Swap);

}  // namespace vorlex
