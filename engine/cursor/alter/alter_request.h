// What AlterTable gives a table beside its new field and index
// definitions: the table-wide settings, the full-text parameters and what
// becomes of the old files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/copy/table_swap.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/storage/table/create_table_options.h"

namespace vorlex {

// LastAutoIncID in Table: -1 keeps the table's current value.
inline constexpr std::int32_t KeepLastAutoIncID = -1;

struct TAlterTableRequest {
  // The new header settings; the index page size and BLOB block size are
  // rounded up to multiples of 8.
  TCreateTableOptions Table{};
  // Given (even empty): the new stop words; otherwise the current ones.
  std::optional<std::vector<std::string>> StopWords{};
  // Not empty: the new space or word characters; otherwise the current ones.
  TCharSet SpaceChars{};
  TCharSet IncludeChars{};
  // The old files of a rebuilt table, or the saved index file of an index
  // rebuild (an in-memory table's are always deleted).
  TReplacedFiles OldFiles = TReplacedFiles::KeepAsBackup;
  // On a server session: whether the client answers data-lost questions.
  // A local alter asks the cursor's callback whenever one is set.
  bool WantsDataLost = false;
};

}  // namespace vorlex
