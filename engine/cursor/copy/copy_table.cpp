// Copy: the records a cursor shows written into a new table of another (or
// the same) database, made from the cursor's logical fields and, when
// asked, its indexes.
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
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// Longest path the get-path callback may hand back.
constexpr int MaxDatabasePath = 260;

// The copy's structure: the cursor's logical fields up to the first hidden
// one (hidden columns follow all others), calculated fields made stored,
// and the indexes whose key fields all survive.
struct TCopyStructure {
  TCopyStructure(TDataCursor& Cursor, bool CopyIndexes) {
    const std::uint16_t Count = Cursor.GetFieldCount();
    for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
      TFieldDefinition Field = *Cursor.GetFieldDefinitionByPos(Pos);
      if (Field.NoHash != 0) break;
      Field.Calculated = 0;
      Field.ExpressionTree = nullptr;
      Field.FieldNo = Pos;
      Fields.push_back(Field);
    }
    for (TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    if (CopyIndexes) TakeIndexes(Cursor);
    if (!HasPrimary) Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    for (std::size_t Slot = 0; Slot < Indexes.size(); ++Slot) Slots[Slot] = &Indexes[Slot];
  }

  std::vector<TFieldDefinition> Fields;
  std::vector<TFieldDefinition*> Pointers;
  std::uint8_t IndexCount = 0;
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};

 private:
  bool KeysSurvive(const TIndexDefinition& Index) const {
    for (std::size_t k = 0; k < Index.FieldNumbers.size() && Index.FieldNumbers[k] != 0; ++k) {
      const std::int16_t Number = Index.FieldNumbers[k];
      if (Number == -1 || Number == -2) continue;
      if (Number < 1 || static_cast<std::size_t>(Number) > Fields.size()) return false;
    }
    return true;
  }
  void TakeIndexes(TDataCursor& Cursor) {
    const std::uint8_t Count = Cursor.GetIndexCount();
    for (std::uint8_t Slot = PrimaryIndexSlot; Slot <= Count; ++Slot) {
      TIndexDefinition Index = *Cursor.Records().GetIndexDefinition(Slot);
      Index.RebuildMark = 0;
      if (!KeysSurvive(Index)) continue;
      if (!HasPrimary) {
        HasPrimary = true;
        // A primary index is a unique tree: a secondary that allows
        // duplicate keys cannot become one.
        if (Slot == PrimaryIndexSlot || Index.Unique != 0) {
          Indexes[PrimaryIndexSlot] = Index;
          continue;
        }
        Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
      }
      Indexes[++IndexCount] = Index;
    }
    Indexes[FullTextIndexSlot] = *Cursor.Records().GetIndexDefinition(FullTextIndexSlot);
    Indexes[FullTextIndexSlot].RebuildMark = 0;
  }
  bool HasPrimary = false;
};

// The target database of a copy, opened for it.
std::unique_ptr<TWorkDatabase> OpenTargetDatabase(TDataCursor& Cursor,
                                                  const TCopyTableOptions& Options) {
  TDataSession& Session = *Cursor.GetDataSession();
  TDataDirectory& Source = *Cursor.GetDirectory();
  std::string Name = RemoveAllTrailingBS(Options.DestDatabase);
  if (Session.GetIsServer()) {
    // A server names databases only; their paths are the server's.
    Name = RemoveAllBS(Name);
    if (Name.empty()) Name = Source.GetProperDataDirectoryName();
    std::string Path;
    Session.DoGetPath(Name, Path, MaxDatabasePath);
    auto Work = std::make_unique<TWorkDatabase>(Session, Name, Path);
    TDataDirectory& Target = Work->Get();
    Session.DoGetRights(Name, Target.Rights);
    Session.DoCheckRights(&Target, CreateTableRight);
    // Replacing a table destroys it: that is the right to drop it.
    if (Target.DataTableExists(Options.DestTableName, false, false))
      Session.DoCheckRights(&Target, DropTableRight);
    return Work;
  }
  if (Name.empty()) Name = Source.GetInMemory() ? "Memory" : Source.GetDataDirectoryPath();
  if (MemoryDirectory(Name)) {
    std::string Path;
    Session.DoGetPath(Name, Path, MaxDatabasePath);
    return std::make_unique<TWorkDatabase>(Session, Name, Path);
  }
  return std::make_unique<TWorkDatabase>(Session, "", Name);
}

// Whether Name in Database is the cursor's own table: a copy onto itself
// would replace the files it reads.
bool SameTable(TDataCursor& Cursor, TDataDirectory& Database, const std::string& Name) {
  TDataDirectory& Source = *Cursor.GetDirectory();
  const std::string& Extension = DataEngine().FileSettings().TableDataExtension;
  return Source.GetInMemory() == Database.GetInMemory() &&
         OSCompareFileNames(Source.GetDataDirectoryPath(), Database.GetDataDirectoryPath()) == 0 &&
         OSCompareFileNames(
             StripFilePathAndExtension(TrimBlanks(Name), Extension),
             StripFilePathAndExtension(TrimBlanks(Cursor.GetTableName()), Extension)) == 0;
}

}  // namespace

void TTableCopy::CopyTable(const TCopyTableOptions& Options) {
  Cursor.CheckTransaction();
  Cursor.OpenCursor();
  if (Cursor.GetIsRemote()) {
    // The server copies into one of its databases; the reply puts this
    // cursor where the server's cursor ended.
    RemoteTableRequests(Cursor).CopyTable(Cursor, Options.DestDatabase, Options.DestTableName,
                                          Options.CopyIndexes,
                                          Cursor.Callbacks().Progress().Function != nullptr);
    return;
  }
  Cursor.ReadLockTable();
  std::exception_ptr Failure;
  try {
    std::unique_ptr<TWorkDatabase> Work = OpenTargetDatabase(Cursor, Options);
    TDataDirectory& Database = Work->Get();
    Database.CheckTableName(Options.DestTableName);
    if (SameTable(Cursor, Database, Options.DestTableName))
      RaiseEngineError(VORLEX_OSEACCES, {.DatabaseName = Database.GetProperDataDirectoryName(),
                                         .TableName = Options.DestTableName});
    // A table of the target name is replaced in the end: refused before
    // anything is made when its files may not be (a database that cannot
    // take the copy at all is refused by the making, naming the source).
    if (Database.DataTableExists(Options.DestTableName, false, false))
      Database.CheckTableWritable(Options.DestTableName);
    // The copy is made under a temporary name and swapped in at the end: a
    // copy that fails leaves a table of the target name as it was.
    TRebuiltTableSwap Swap({.Database = &Database,
                            .TableName = Options.DestTableName,
                            .NewDatabase = &Database,
                            .NewTableName = {},
                            .Replaced = TReplacedFiles::Delete});
    const std::string TempName = Swap.NewTableName();
    TCopyStructure Structure(Cursor, Options.CopyIndexes);
    TDataCursor Target(&Database, false);
    Target.SetTableName(TempName);
    Target.SetErrorTableName(Cursor.GetProperTableName());
    Target.Flags().Exclusive = true;
    TTableMaintenance(Target).CreateTable(
        TableSettingsOf(Cursor), static_cast<std::uint16_t>(Structure.Fields.size()),
        Structure.Pointers.data(), Structure.IndexCount, Structure.Slots);
    try {
      Target.OpenCursor();
      Target.Flags().KeepRecordIDs = true;
      Target.Flags().NoTriggers = true;
      Target.SetIndexPos(PhysicalOrderPosition);
      CopyRecords(Cursor, Target, {.CalculateFields = true});
      Target.CloseCursor(false);
      Swap.SwapIn();
      Swap.Finish();
    } catch (...) {
      std::exception_ptr Inner = std::current_exception();
      KeepFirstFailure(Inner, [&] { Target.CloseCursor(true); });
      KeepFirstFailure(Inner, [&] {
        if (Database.DataTableExists(TempName, false, false)) Database.DeleteDataTable(TempName);
      });
      // Whatever of the temporary table is left goes, or its record keeps it.
      Swap.Abandon();
      std::rethrow_exception(Inner);
    }
  } catch (...) {
    Failure = std::current_exception();
  }
  KeepFirstFailure(Failure, [&] { Cursor.ReadUnlockTable(); });
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace vorlex
