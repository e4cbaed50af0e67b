// TTableCopy: rewriting a table record by record into a new table of the
// same structure. Optimise rebuilds the cursor's table in the order of one
// of its indexes through a temporary table and swaps the new files in (see
// table_swap.h), so that the data file holds no deleted slots and every
// index is rebuilt dense; copy writes the records the cursor shows into a
// table of another (or the same) database. Both keep each record's record
// ID and hash, the table's last record ID and autoincrement value, its
// full-text parameters and header settings. It keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/maintenance/create_table_request.h"

namespace vorlex {

class TDataCursor;

// Persistent: the rights a server's rights mask holds as bit n for right n.
inline constexpr std::uint8_t CreateTableRight = 4;
inline constexpr std::uint8_t DropTableRight = 6;

struct TOptimizeOptions {
  std::string IndexName{};  // the order of the records; empty for the primary index
  TReplacedFiles OldFiles = TReplacedFiles::KeepAsBackup;
};

struct TCopyTableOptions {
  // A database name, or empty for the cursor's own database; locally also
  // a path.
  std::string DestDatabase{};
  std::string DestTableName{};
  // The target gets the source's indexes; otherwise only the automatic
  // primary index.
  bool CopyIndexes = true;
};

class TTableCopy {
 public:
  explicit TTableCopy(TDataCursor& ACursor) : Cursor(ACursor) {}
  TTableCopy(const TTableCopy&) = delete;
  TTableCopy& operator=(const TTableCopy&) = delete;

  // Needs a closed, exclusive, writable cursor (an open transaction is
  // committed first); 10022 for an unknown index name. The cursor is
  // closed again afterwards. A failure before the swap leaves the table as
  // it was, and so does a copy that came out with fewer records than the
  // table holds (8965: an index that misses records would silently drop
  // them). Answers the records copied (0 from a remote cursor, whose
  // server does the work and reports progress back when the cursor has a
  // progress callback). A table whose files may not be replaced
  // (TDataDirectory::TableWritable) raises 11013 before anything is made.
  std::int32_t OptimizeTable(const TOptimizeOptions& Options);
  // Needs an open cursor (an open transaction is committed first); the
  // source is read-locked throughout. The target is made under
  // DestTableName, replacing a table of that name, with the cursor's
  // logical fields except the hidden (NoHash) ones, calculated fields
  // stored with their values. On a server session the database's rights
  // must allow creating, and dropping when a table is replaced. The
  // cursor ends at its end. A remote cursor's DestDatabase names a
  // database of its server. A table of that name whose files may not be
  // replaced raises 11013 before anything is made.
  void CopyTable(const TCopyTableOptions& Options);

 private:
  TDataCursor& Cursor;
};

// The settings of the cursor's open table as CreateTable takes them: the
// header settings, the password and the full-text parameters; an existing
// table of the name is replaced.
TCreateTableRequest TableSettingsOf(TDataCursor& Cursor);

}  // namespace vorlex
