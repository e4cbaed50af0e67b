/*
 * Turns the column list of a file transfer into the table's own field names, taken from the
 * written list or from the fields of the open cursor.
 */
#include "engine/sql/maintenance/file_columns.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

std::vector<std::string> FileColumnNames(TDataQuery& Query, TDataCursor& Cursor) {
  std::vector<std::string> Names;
  if (const auto& Listed = Query.ExportOptions().ColumnNames) {
    for (const std::string& Name : *Listed)
      Names.push_back(Cursor.GetFieldDefinitionByName(Name)->Name);
    return Names;
  }
  const std::uint16_t Count = Cursor.GetFieldCount();
  // Field positions count from 1, so the loop includes Count itself.
  for (std::uint16_t Position = 1; Position <= Count; ++Position)
    Names.push_back(Cursor.GetFieldDefinitionByPos(Position)->Name);
  return Names;
}

}  // namespace vorlex
