// Putting a rebuilt table in the place of the table it replaces, so that at
// every moment one whole table answers to the name. The swap is begun before
// the rebuilt table is made: its record (table_swap_record.h) is written
// beside the table first, and an operation that cannot write it is refused
// before anything is made. At the end the old files are renamed aside, the
// new files renamed in, and only then are the old files deleted (or left as
// the table's backup files). A step that fails puts back what had moved and
// raises its error: afterwards the old table, or once every new file is in,
// the new table, stands under the name; never neither. What cannot be put
// back or removed at once (its folder turned read-only, the process died)
// the record keeps, and the next user of the table finishes it. Optimise,
// alter, copy and upgrade all swap through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorlex {

class TDataDirectory;
class TTableSwapRecord;

// What becomes of the replaced table's files once the new ones are in.
enum class TReplacedFiles : std::uint8_t {
  KeepAsBackup,  // renamed to the backup extensions (older backups replaced)
  Delete,        // deleted
};

struct TTableSwap {
  TDataDirectory* Database = nullptr;     // the replaced table's database
  std::string TableName;                  // the replaced table (it may not exist yet)
  TDataDirectory* NewDatabase = nullptr;  // where the rebuilt table lies (may be Database)
  // The rebuilt table, not made yet (none: named after the swap, which
  // then alone may drop its files; see NewTableName).
  std::string NewTableName;
  TReplacedFiles Replaced = TReplacedFiles::KeepAsBackup;
};

class TRebuiltTableSwap {
 public:
  // Writes the swap's record: refused (naming the table, or with 11013 a
  // folder that takes no file) before anything is made when it cannot be
  // written.
  explicit TRebuiltTableSwap(const TTableSwap& Swap);
  // Abandon, unless swapped in.
  ~TRebuiltTableSwap();
  TRebuiltTableSwap(const TRebuiltTableSwap&) = delete;
  TRebuiltTableSwap& operator=(const TRebuiltTableSwap&) = delete;

  // The rebuilt table's name, to make it under.
  const std::string& NewTableName() const { return FSwap.NewTableName; }
  // Keeps every other user out of the replaced table from now on, until the
  // swap ends: called while the operation still holds the table open
  // exclusively, so that nobody opens it once it closes (10227 naming the
  // table when the lock cannot be had).
  void HoldTable();
  // Both tables must be closed (no cursor holds them); idle table objects
  // the databases keep are let go first. Raises 11013 when the replaced
  // table's files may not be replaced (TDataDirectory::TableWritable), and
  // a failed step's error naming the replaced table's file. The replaced
  // files stay aside until Finish (or Abandon puts them back).
  void SwapIn();
  // The rebuilt table stands: the replaced files are deleted under
  // TReplacedFiles::Delete (kept otherwise). A failure there is not raised
  // (the record keeps them for later).
  void Finish() noexcept;
  // The operation failed: what moved goes back (also after SwapIn, until
  // Finish; the table must be closed), and the rebuilt table's files go
  // (once it is closed); what cannot be done the record keeps. Never
  // raises.
  void Abandon() noexcept;

 protected:
  // Where the replaced files go.
  enum class TAside : std::uint8_t {
    Backup,   // the backup extensions
    Upgrade,  // the upgrade extensions
    Dropped,  // a name beside them, deleted from in the end
  };
  TRebuiltTableSwap(const TTableSwap& Swap, TAside Aside);

 private:
  TTableSwap FSwap;
  std::unique_ptr<TTableSwapRecord> FRecord;
};

}  // namespace vorlex
