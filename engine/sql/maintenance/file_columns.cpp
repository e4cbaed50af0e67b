#include "engine/sql/maintenance/file_columns.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

TFileColumns::TFileColumns(TDataQuery& AQuery, TDataCursor& Cursor) : Query(AQuery) {
  auto& Names = Query.ExportOptions().ColumnNames;
  try {
    if (Names) {
      for (const std::string& Name : *Names) {
        Copies.push_back(
            std::make_unique<TFieldDefinition>(*Cursor.GetFieldDefinitionByName(Name)));
      }
    } else {
      Names.emplace();
      MadeList = true;
      const std::uint16_t Count = Cursor.GetFieldCount();
      for (std::uint16_t Position = 1; Position <= Count; ++Position) {
        const TFieldDefinition& Field = *Cursor.GetFieldDefinitionByPos(Position);
        Copies.push_back(std::make_unique<TFieldDefinition>(Field));
        Names->push_back(Field.Name);
      }
    }
  } catch (...) {
    if (MadeList) Names.reset();
    throw;
  }
  for (const auto& Copy : Copies) Pointers.push_back(Copy.get());
}

TFileColumns::~TFileColumns() {
  if (MadeList) Query.ExportOptions().ColumnNames.reset();
}

}  // namespace vorlex
