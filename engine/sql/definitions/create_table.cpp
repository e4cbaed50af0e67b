// CREATE TABLE: the parsed columns, keys and options become a new table.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/sql/definitions/definition_queries.h"
#include "engine/sql/definitions/table_settings.h"
#include "engine/sql/definitions/target_table.h"
#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/state/table_definitions.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

void PrepareCreateTableQuery(TDataQuery& Query) {
  WorkingDefinitions(Query).Reset();
  AssignTargetTable(Query);
  auto& Fields = WorkingDefinitions(Query).Fields();
  const auto& Columns = Query.CreateFields();
  for (std::size_t At = 0; At < Columns.size(); ++At) {
    const TCreateField& Column = *Columns[At];
    // The limit is tested before the definition is built, so the error falls on the first column
    // too many: with a limit of N that is the one at At == N, the column numbered N + 1.
    if (At == static_cast<std::size_t>(MaxQueryFieldDefinitions)) {
      Query.GetStatement()->GetVerifier()->GeneralError(
          Column.Expression.get(),
          "Maximum number of columns (" + std::to_string(MaxQueryFieldDefinitions) + ") exceeded");
    }
    auto Definition = std::make_unique<TFieldDefinition>();
    FillFieldDefinition(Column, static_cast<std::uint16_t>(At + 1), *Definition);
    Fields.push_back(std::move(Definition));
  }
  // Index columns are resolved against the definitions just built, as no table exists yet. The
  // list borrows pointers owned by the working definitions, so it is taken once all the fields are
  // in place.
  const TColumnList Resolved = WorkingColumns(Query);
  auto& Slots = WorkingDefinitions(Query).Indexes();
  const auto& Indexes = Query.CreateIndexes();
  if (Indexes.empty()) {
    *Slots[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  } else {
    // Slot 31 is never written from the list: a list longer than the
    // secondary slots is refused by the table creation's count check.
    const std::size_t Filled = std::min<std::size_t>(Indexes.size(), FullTextIndexSlot);
    for (std::size_t Slot = 0; Slot < Filled; ++Slot) {
      FillIndexDefinition(Query, *Indexes[Slot], Resolved, *Slots[Slot]);
    }
    // The first index is the primary one and is not counted: three indexes fill slots 0 to 2 and
    // give a count of 2. The cap lies one above the maximum so that too long a list still fails
    // the creation's count check. It also keeps the narrowing to 8 bits from wrapping, where 257
    // secondary indexes would become 1.
    WorkingDefinitions(Query).SetSecondaryIndexCount(static_cast<std::uint8_t>(
        std::min<std::size_t>(Indexes.size() - 1, MaxSecondaryIndexes + 1)));
  }
  if (Query.TextIndex()) {
    FillFullTextDefinition(Query, *Query.TextIndex(), Resolved, *Slots[FullTextIndexSlot]);
  }
}

void ExecuteCreateTableQuery(TDataQuery& Query) {
  TDataCursor& Cursor = TargetTable(Query);
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  Cursor.Flags().UncountedUse = false;
  // Without IF NOT EXISTS the existence of the table is not looked at here, and the request goes
  // to CreateTable either way.
  if (Query.TableOptions().IfNotExists && TargetExists(Cursor)) return;
  TCreateTableRequest Request = MakeTableRequest(Query, TTextOptionsPassed::WhenGiven);
  // A new table without LAST AUTOINC starts its numbering at 1.
  if (Request.Table.LastAutoIncID < 0) Request.Table.LastAutoIncID = 0;
  std::vector<TFieldDefinition*> Fields;
  // The pointers are borrowed in field number order; the working definitions keep ownership and
  // must stay unchanged until CreateTable returns.
  for (const auto& Definition : WorkingDefinitions(Query).Fields())
    Fields.push_back(Definition.get());
  TTableMaintenance(Cursor).CreateTable(
      Request, static_cast<std::uint16_t>(Fields.size()), Fields.data(),
      WorkingDefinitions(Query).GetSecondaryIndexCount(), WorkingIndexSlots(Query));
}

}  // namespace vorlex
