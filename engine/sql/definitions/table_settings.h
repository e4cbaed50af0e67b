// The table-wide settings CREATE and ALTER TABLE hand to the cursor beside
// the working definitions: the table options, the full-text options and
// the 32 index slots.
#pragma once

#include <array>

#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

class TDataQuery;
struct TTextIndexOptions;

// Which full-text options the request carries.
enum class TTextOptionsPassed : std::uint8_t {
  // CREATE TABLE: the stop words when STOP WORDS was written (else the
  // engine's defaults apply); the character sets as written (an empty set
  // means the default).
  WhenGiven,
  // ALTER TABLE: all three when any text option was written (preparation
  // filled the others with the table's own), else none and two empty sets.
  AllWhenAnyGiven,
};

// Whether STOP WORDS, SPACE CHARS or INCLUDE CHARS was written.
bool TextOptionsGiven(const TTextIndexOptions& Options);

// The query's table options (locale, user version, encryption and password,
// description, index page size, BLOB block size, last autoincrement value)
// and its full-text options as Passed says.
TCreateTableRequest MakeTableRequest(TDataQuery& Query, TTextOptionsPassed Passed);

// Pointers to the query's 32 working index slots.
std::array<TIndexDefinition*, IndexSlotCount> WorkingIndexSlots(TDataQuery& Query);

}  // namespace vorlex
