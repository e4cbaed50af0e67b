/*
 * Packs the new table settings, the text-index sets and the backup choice into one alter request
 * and hands it, with the field list and index slots, to the cursor's table alter.
 */
#include "engine/sql/definitions/alter_operation.h"

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/table_definitions.h"

namespace vorlex {

void RunAlterTable(TDataQuery& Query, TDataCursor& Cursor, const TCreateTableRequest& Request,
                   std::span<TFieldDefinition* const> Fields, TIndexSlots Indexes) {
  TAlterTableRequest Alter;
  Alter.Table = Request.Table;
  Alter.StopWords = Request.StopWords;
  Alter.SpaceChars = Request.SpaceChars;
  Alter.IncludeChars = Request.IncludeChars;
  Alter.OldFiles =
      Query.TableOptions().NoBackup ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup;
  // The statement answers on a server session too: it asks its own caller.
  Alter.WantsDataLost = Cursor.Callbacks().DataLost().Function != nullptr;
  // The secondary index count comes from the query's working definitions, not from Indexes, so
  // both must describe the same prepared statement.
  TTableAlter(Cursor).AlterTable(Alter, static_cast<std::uint16_t>(Fields.size()), Fields.data(),
                                 WorkingDefinitions(Query).GetSecondaryIndexCount(), Indexes);
}

}  // namespace vorlex
