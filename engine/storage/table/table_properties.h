// TTableProperties: the stored settings of a table as its data file header
// holds them: the settings it was made with (the password being the one the
// session deciphers it with, empty when it is not encrypted), the engine
// version of its files and the time of its last change. What a cursor and
// the table component report of a table, open or closed.
#pragma once

#include <string>

#include "engine/storage/table/create_table_options.h"

namespace vorlex {

struct TTableProperties : TCreateTableOptions {
  // The engine version of the table's files as text (TDataEngine::VersionToStr).
  std::string VersionNum{};
  // The last change as a date-time value: days since 1899-12-30, the time of
  // day as the fraction.
  double LastUpdated = 0;
};

}  // namespace vorlex
