#include "engine/sql/definitions/alter_operation.h"

#include "engine/sql/model/data_query.h"

namespace vorlex {

void RunAlterTable(TDataQuery& Query, TDataCursor& Cursor, const TCreateTableRequest& Request,
                   std::span<TFieldDefinition* const> Fields, TIndexSlots Indexes) {
  static_cast<void>(Cursor);
  static_cast<void>(Request);
  static_cast<void>(Fields);
  static_cast<void>(Indexes);
  Query.ExecuteError("Restructuring the table " + Query.Names().TargetTableName +
                     " in the ALTER TABLE SQL statement is not supported");
}

}  // namespace vorlex
