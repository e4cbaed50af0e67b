// CREATE INDEX: one secondary index added to an existing table.
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/sql/definitions/definition_queries.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/definitions/target_table.h"
#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/state/table_definitions.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// The cursor stays with the query after this, so ExecuteCreateIndexQuery acts on the same one and
// only changes how it opens.
void PrepareCreateIndexQuery(TDataQuery& Query) {
  WorkingDefinitions(Query).Reset();
  TDataCursor& Cursor = AssignTargetTable(Query);
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  Cursor.Flags().UncountedUse = true;
  TOpenTarget Open(Cursor);
  TColumnList Columns;
  const std::uint16_t Count = Cursor.GetFieldCount();
  // Positions start at 1 and run up to and including Count.
  for (std::uint16_t Position = 1; Position <= Count; ++Position) {
    Columns.push_back(Cursor.GetFieldDefinitionByPos(Position));
  }
  // Names are resolved while the table is still open, because Columns holds pointers obtained from
  // the open cursor; the filled definition keeps only field numbers.
  if (!Query.CreateIndexes().empty()) {
    FillIndexDefinition(Query, *Query.CreateIndexes().front(), Columns,
                        *WorkingDefinitions(Query).Indexes()[PrimaryIndexSlot]);
  }
  Open.Close();
}

void ExecuteCreateIndexQuery(TDataQuery& Query) {
  TDataCursor& Cursor = TargetTable(Query);
  TIndexDefinition Definition = *WorkingDefinitions(Query).Indexes()[PrimaryIndexSlot];
  SetTargetAccess(Cursor, TTargetAccess::Shared);
  Cursor.Flags().UncountedUse = false;
  {
    TOpenTarget Shared(Cursor);
    const bool Exists = Cursor.Records().IndexExists(Definition.Name);
    // The shared opening serves only the name check and has to end before the access changes,
    // since the flags are set on a closed cursor and take effect when TOpenTarget opens it.
    Shared.Close();
    if (Query.TableOptions().IfNotExists && Exists) return;
  }
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  TOpenTarget Exclusive(Cursor);
  // The callbacks are set after the second opening because closing the cursor drops them.
  RelayProgress(Cursor, Query);
  RelayDataLost(Cursor, Query);
  TIndexManagement(Cursor).AddSecondaryIndex(
      Definition, TAddIndexOptions{.WantDataLost = true, .WantProgress = true});
  Exclusive.Close();
}

}  // namespace vorlex
