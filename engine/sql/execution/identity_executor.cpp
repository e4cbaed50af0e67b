/*
 * Answers an identity query with a one-row table holding the session's LastAutoIncValue. The table
 * is built only when the query has no result cursor yet; later executions reuse it. Each execution
 * empties the table before appending, so repeated runs leave one row and not a growing list.
 */
#include <array>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/executors.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/result_table.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// The result of SELECT @@IDENTITY: one 32-bit integer column "Identity".
void CreateIdentityTable(TDataQuery& Query) {
  AssignResultTableParams(Query);
  TDataCursor& Cursor = *QueryExecution(Query).GetResultCursor();
  TFieldDefinition Field;
  Field.FieldNo = 1;
  Field.Name = "Identity";
  Field.DataType = VORLEX_TYPE_INT32;
  TFieldDefinition* Fields[] = {&Field};
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  // CreateTable receives one pointer per index slot, so the unused slots point at default
  // definitions and are not null.
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  for (std::size_t I = 0; I < Indexes.size(); ++I) Slots[I] = &Indexes[I];
  Cursor.Flags().Exclusive = true;
  // Without a target table name the result is temporary; a named target makes it an ordinary
  // table.
  Cursor.Flags().IsTemporary = Query.Names().TargetTableName.empty();
  Cursor.Flags().IsResultSet = true;
  Cursor.Flags().NoTriggers = true;
  TTableMaintenance(Cursor).CreateTable({}, 1, Fields, 0, Slots);
  Cursor.OpenCursor();
}

}  // namespace

bool ExecuteIdentityQuery(TDataQuery& Query) {
  if (QueryExecution(Query).GetResultCursor() == nullptr) CreateIdentityTable(Query);
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  TTableMaintenance(Result).EmptyTable();
  std::vector<std::uint8_t> Row(Result.GetRecordSize());
  Result.InitRecord(Row.data());
  // Read at execution, not when the table is built, so a rerun picks up a value changed in
  // between.
  const std::int32_t Value = Query.GetDataSession()->LastAutoIncValue;
  Result.PutPhysicalField(1, Row.data(), &Value, false);
  Result.AppendRecord(Row.data());
  return true;
}

}  // namespace vorlex
