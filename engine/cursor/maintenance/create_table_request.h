// What a cursor's CreateTable makes a table with, beside its field and index
// definitions: the table-wide settings its files are made with, the
// full-text parameters that replace the engine's defaults, and what happens
// to a table of that name that exists already.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/strings/char_classes.h"
#include "engine/storage/table/create_table_options.h"

namespace vorlex {

// What CreateTable does with an existing table of the name.
enum class TExistingTable : std::uint8_t {
  Refuse,   // 13060, the existing files untouched
  Replace,  // the table is made anew over it
};

struct TCreateTableRequest {
  // Stored in the new data header as they stand, except that the index
  // page size and BLOB block size are rounded up to multiples of 8.
  TCreateTableOptions Table{};
  // Given (even empty): the table's stop words instead of the defaults.
  std::optional<std::vector<std::string>> StopWords{};
  // Not empty: the table's space or word characters instead of the defaults.
  TCharSet SpaceChars{};
  TCharSet IncludeChars{};
  TExistingTable Existing = TExistingTable::Refuse;
};

}  // namespace vorlex
