// Optimise: the table copied in one index's order into a temporary table
// of a second database object on the same directory, then swapped in.
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "engine/cursor/copy/record_copy.h"
#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/copy/work_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// The table's own structure, to make the temporary table with.
struct TTableStructure {
  // Copies every physical field and every index slot of the open cursor, so the temporary table
  // gets the same layout as the original. Pointers and Slots point into this object's own Fields
  // and Indexes, so a copied structure would still refer to the one it was copied from.
  explicit TTableStructure(TDataCursor& Cursor) {
    const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
    for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
      Fields.push_back(*Cursor.GetPhysicalFieldDefinitionByPos(Pos));
      // The definition was copied member by member and would otherwise share the cursor's
      // expression tree.
      Fields.back().ExpressionTree = nullptr;
    }
    // Pointers are taken only once Fields is complete: a push_back that reallocates would leave
    // earlier ones dangling.
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    IndexCount = Cursor.GetIndexCount();
    // IndexCount leaves out the primary index, hence the inclusive end: with two secondary indexes
    // the last slot taken is 2.
    for (int Slot = PrimaryIndexSlot; Slot <= IndexCount; ++Slot)
      Indexes[Slot] = *Cursor.Records().GetIndexDefinition(static_cast<std::uint8_t>(Slot));
    Indexes[FullTextIndexSlot] = *Cursor.Records().GetIndexDefinition(FullTextIndexSlot);
    // Unused slots get a pointer too, so CreateTable finds no null in Slots.
    for (std::size_t Slot = 0; Slot < Indexes.size(); ++Slot) {
      Indexes[Slot].RebuildMark = 0;
      Slots[Slot] = &Indexes[Slot];
    }
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<TFieldDefinition*> Pointers;
  std::uint8_t IndexCount = 0;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
};

}  // namespace

// Checks the cursor while it is closed, then opens it, fills a temporary table through CopyRecords
// and lets TRebuiltTableSwap exchange the files. Until SwapIn the original is only read, so an
// earlier failure costs no more than the temporary table.
std::int32_t TTableCopy::OptimizeTable(const TOptimizeOptions& Options) {
  TDataDirectory& Database = *Cursor.GetDirectory();
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  Cursor.CheckExclusive();
  Cursor.CheckTableWritable();
  if (Cursor.GetIsRemote()) {
    // The server rebuilds its table and does not count the records back.
    RemoteTableRequests(Cursor).OptimizeTable(Cursor, Options.IndexName,
                                              Options.OldFiles == TReplacedFiles::Delete,
                                              Cursor.Callbacks().Progress().Function != nullptr);
    return 0;
  }
  const std::string TableName = Cursor.GetTableName();

  Cursor.OpenCursor();
  // Declared outside the try so that the handler can reach them, and in this order because
  // destruction runs backwards: the target cursor and the swap go before the database object both
  // use.
  std::unique_ptr<TWorkDatabase> Work;
  std::unique_ptr<TRebuiltTableSwap> Swap;
  std::unique_ptr<TDataCursor> Target;
  std::string TempName;
  std::int32_t Copied = 0;
  try {
    // Sets the order in which CopyRecords reads, and so the order of the new data file. An unknown
    // index name fails here, before anything is made.
    Cursor.SetIndexName(Options.IndexName);
    const bool InMemory = Database.GetInMemory();
    Work = std::make_unique<TWorkDatabase>(*Cursor.GetDataSession(), InMemory ? "Memory" : "",
                                           InMemory ? "Temp" : Database.GetDataDirectoryPath());
    TDataDirectory& WorkDatabase = Work->Get();
    TTableStructure Structure(Cursor);
    // The swap comes before the temporary table because it supplies the table's name, derived from
    // the ID of its record.
    Swap = std::make_unique<TRebuiltTableSwap>(TTableSwap{.Database = &Database,
                                                          .TableName = TableName,
                                                          .NewDatabase = &WorkDatabase,
                                                          .NewTableName = {},
                                                          .Replaced = Options.OldFiles});
    TempName = Swap->NewTableName();
    Target = std::make_unique<TDataCursor>(&WorkDatabase, false);
    Target->SetTableName(TempName);
    Target->SetErrorTableName(Cursor.GetProperTableName());
    Target->Flags().Exclusive = true;
    TTableMaintenance(*Target).CreateTable(
        TableSettingsOf(Cursor), static_cast<std::uint16_t>(Structure.Fields.size()),
        Structure.Pointers.data(), Structure.IndexCount, Structure.Slots);
    Target->OpenCursor();
    Target->Flags().KeepRecordIDs = true;
    Target->Flags().NoTriggers = true;
    // The target's indexes stay empty until CopyRecords fills them at the end, so the cursor must
    // not stand on one while records are appended.
    Target->SetIndexPos(PhysicalOrderPosition);
    Copied = CopyRecords(Cursor, *Target, {});
    // Every record must have come through the index: one that misses
    // records would lose them in the swap.
    if (Copied != Cursor.GetTotalRecordCount())
      RaiseEngineError(VORLEX_INDEXCORRUPT, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                             .TableName = Cursor.GetProperTableName(),
                                             .IndexName = Options.IndexName});
    // Both cursors must be closed before SwapIn moves the files. The table is held while the
    // source cursor still has it exclusively; closing that cursor first would leave a gap before
    // the swap.
    Target->CloseCursor(false);
    Swap->HoldTable();
    Cursor.CloseCursor(false);
    Swap->SwapIn();
    Swap->Finish();
  } catch (...) {
    std::exception_ptr Failure = std::current_exception();
    // Target is set only after Work, so Work can be used here without a check of its own.
    // KeepFirstFailure lets each cleanup step run without hiding the error that started it.
    if (Target) {
      KeepFirstFailure(Failure, [&] { Target->CloseCursor(true); });
      KeepFirstFailure(Failure, [&] {
        if (Work->Get().DataTableExists(TempName, false, false))
          Work->Get().DeleteDataTable(TempName);
      });
    }
    // Whatever of the temporary table is left goes, or its record keeps it.
    if (Swap) Swap->Abandon();
    KeepFirstFailure(Failure, [&] { Cursor.CloseCursor(false); });
    std::rethrow_exception(Failure);
  }
  return Copied;
}

}  // namespace vorlex
