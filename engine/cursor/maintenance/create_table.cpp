// Creating a table through a cursor: the cursor is the vehicle that checks
// the preconditions and the definitions, has its database make the files,
// stores the full-text parameters and leaves the new table closed. On a
// remote database the server makes the table; this side only registers it.
#include <array>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/maintenance/text_index_params_hook.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// Page and block sizes are kept in multiples of 8.
constexpr std::int32_t SizeGranule = 8;

}  // namespace

void TTableMaintenance::CreateTable(TCreateTableRequest Request, std::uint16_t FieldCount,
                                    TFieldDefinition* const* Fields, std::uint8_t IndexCount,
                                    TIndexSlots Indexes) {
  Cursor.CheckTransaction();
  Cursor.CheckExclusive();
  Cursor.CheckNotReadOnly();
  // The cursor is only the vehicle: whatever it had open is closed first.
  Cursor.CloseCursor(false);
  TCreateTableOptions& Table = Request.Table;
  Table.IndexPageSize = BlockOffset(Table.IndexPageSize, SizeGranule);
  Table.BlobBlockSize = BlockOffset(Table.BlobBlockSize, SizeGranule);
  Cursor.VerifyStructureInformation(
      Table.LocaleID, Table.Encrypted, Table.Password, Table.IndexPageSize, Table.BlobBlockSize,
      Table.LastAutoIncID, FieldCount, Fields, IndexCount, Indexes, TCalculatedFields::Refuse);
  TDataDirectory& Directory = *Cursor.GetDirectory();
  const bool IsTemporary = Cursor.Flags().IsTemporary;
  // Looked for under the table extensions, whatever the cursor's kind.
  if (Request.Existing == TExistingTable::Refuse &&
      Directory.DataTableExists(Cursor.GetTableName(), false, false))
    RaiseEngineError(VORLEX_TABLEEXISTS, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                          .TableName = Cursor.GetProperTableName()});

  // The database takes the definitions as one array of every slot.
  std::array<TIndexDefinition, IndexSlotCount> Slots{};
  for (std::size_t Slot = 0; Slot < Slots.size(); ++Slot)
    if (Indexes[Slot] != nullptr) Slots[Slot] = *Indexes[Slot];
  // Errors name the table as the cursor shows it: a copy's target answers
  // to its source, not to the temporary name it is made under.
  TDataTable* Made =
      Directory.CreateDataTable(Cursor.GetTableName(), Table, FieldCount, Fields, IndexCount,
                                Slots.data(), IsTemporary, Cursor.GetProperTableName());
  TCursorIdentity& Identity = Cursor.Identity();
  Identity.SetTable(Made);
  Identity.SetIsOpen(true);
  try {
    if (Cursor.GetIsRemote()) {
      // The server makes the files and settles the full-text parameters.
      RemoteTableRequests(Cursor).CreateTable(Cursor,
                                              {.Table = Table,
                                               .StopWords = Request.StopWords,
                                               .SpaceChars = Request.SpaceChars,
                                               .IncludeChars = Request.IncludeChars},
                                              Request.Existing == TExistingTable::Replace,
                                              {.FieldCount = FieldCount,
                                               .Fields = Fields,
                                               .IndexCount = IndexCount,
                                               .Indexes = Indexes});
    } else {
      StoreTextIndexParams(Cursor, MakeTextIndexParams(Table.LocaleID, Request.StopWords,
                                                       Request.SpaceChars, Request.IncludeChars));
    }
  } catch (...) {
    try {
      Cursor.CloseCursor(false);
    } catch (...) {
      // The creation's own failure is the one to report.
    }
    throw;
  }
  Cursor.CloseCursor(false);
}

}  // namespace vorlex
