// Renaming a table's files: to another name, replacing the files of a table
// that has it, or to the table's backup files. Each file moves on its own, so
// the moves run under swap records (table_swap_record.h): a failure at any
// step puts back what moved, and a process that dies on the way leaves the
// records to the next user of either name, who does the same (or, once the
// rename committed, finishes it).
//
// A rename is a swap of the table renamed to, whose new files are the
// renamed table's own: the replaced table's files move aside, the renamed
// table's files in, and only after the commit do the replaced files go.
// Within one folder the renamed table has a record of its own in the same
// unit (it moves nothing), led by the other: a user of its name who finds
// the rename cut short brings the files back under that name. The renamed
// table's files are never deleted, whatever a record says.
#include <memory>
#include <optional>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/journal/table_swap_record.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The three file names of a table root (path and name) with the data, index
// and BLOB extensions given.
TTableFileSet RenameFileSet(const std::string& Root, const std::string& Data,
                            const std::string& Index, const std::string& Blob) {
  return {Root + Data, Root + Index, Root + Blob};
}

TTableFileSet SetAside(const TTableFileSet& Files) {
  TTableFileSet Aside;
  for (std::size_t Kind = 0; Kind < Files.size(); ++Kind)
    Aside[Kind] = Files[Kind] + SwapAsideSuffix;
  return Aside;
}

}  // namespace

void TDataTable::RenameTable(TTableDirectory* Target, const std::string& NewName,
                             bool ToBackupFiles) {
  AssignTableParams(false);
  const TEngineFileSettings& Settings = DataEngine().FileSettings();
  const std::string NewRoot = StripFilePathAndExtension(NewName, Settings.TableDataExtension);
  TTableDirectory* Into = Target != nullptr ? Target : Directory;
  // A journal a dead writer left is rolled back before the files move: under
  // the new name nothing would find it. A journal of a table the rename
  // replaces is rolled back too (with the rest of its unit), so that it can
  // neither undo writes of the files that take its table's place nor leave
  // its unit's other tables half-committed. A live writer refuses both.
  LookAtFiles();
  RecoverJournal();
  {
    // Nothing to rename: no table, and no reason to touch another's files.
    const std::unique_ptr<TSwapLook> Look = LookAtFiles();
    if (!DataFile->Exists()) DataFile->RaiseFileError(VORLEX_OSENOENT);
  }
  const TSwapTable Own = SwapPlace();
  const TTableFileSet OwnFiles = {DataFile->FileName, IndexFile->FileName, BlobFile->FileName};
  const std::string IntoPath = Into != nullptr ? Into->GetDataDirectoryPath() : std::string();
  const bool IntoMemory = Into != nullptr && Into->GetInMemory();

  if (ToBackupFiles) {
    // The table's own files move aside to the backup names, and stay there.
    TTableSwapPlan Plan;
    Plan.Table = Own;
    Plan.Old = OwnFiles;
    Plan.Aside =
        RenameFileSet(IntoPath + NewRoot, Settings.TableDataBackupExtension,
                      Settings.TableIndexBackupExtension, Settings.TableBlobBackupExtension);
    Plan.Fate = TSwapAside::Keep;
    Plan.ForceSync = ForceBufferFlush();
    TTableSwapRecord Swap(std::move(Plan));
    Swap.Begin();
    Swap.Swap();
    Swap.Commit();
    Swap.Finish();
    return;
  }

  {
    TDataTable Replaced(Into, NewRoot);
    Replaced.LookAtFiles();
    Replaced.RecoverJournal();
  }
  // Both records lie in one folder only when both tables do; a rename from
  // another folder has the one of the table renamed to, which cannot name
  // the files of the other folder (they are left where they are).
  const bool OneFolder = IntoMemory == Own.InMemory && IntoPath == Own.Path;
  TTableSwapPlan Plan;
  Plan.Table = {
      .Path = IntoPath,
      .TableName = NewRoot,
      .ShownName = GetProperTableName(),
      .DatabaseName = Into != nullptr ? Into->GetProperDataDirectoryName() : std::string(),
      .InMemory = IntoMemory,
      .Locks = Into != nullptr ? Into->GetDirectoryLocks() : nullptr};
  Plan.Old = RenameFileSet(IntoPath + NewRoot, Settings.TableDataExtension,
                           Settings.TableIndexExtension, Settings.TableBlobExtension);
  Plan.Aside = SetAside(Plan.Old);
  Plan.New = OwnFiles;
  Plan.Source = TableName;
  Plan.ForceSync = Into != nullptr && Into->GetForceBufferFlush();
  if (OneFolder) Plan.Members = {TableName};
  TTableSwapRecord Renamed(std::move(Plan));
  Renamed.Begin();
  std::optional<TTableSwapRecord> Source;
  if (OneFolder) {
    TTableSwapPlan SourcePlan;
    SourcePlan.Table = Own;
    SourcePlan.Old = OwnFiles;
    SourcePlan.Aside = SetAside(OwnFiles);
    SourcePlan.UnitID = Renamed.Plan().UnitID;
    SourcePlan.Leader = NewRoot;
    SourcePlan.ForceSync = Renamed.Plan().ForceSync;
    Source.emplace(std::move(SourcePlan));
    Source->Begin();
  }
  try {
    Renamed.Swap();
    // Its files are gone: its record moves nothing, and commits before the
    // unit's, which is the rename's.
    if (Source) {
      Source->Swap();
      Source->Commit();
    }
    Renamed.Commit();
  } catch (...) {
    // The renamed table's record stays until its files are back.
    const bool Back = Renamed.Abandon();
    if (Source) Source->Abandon(!Back);
    throw;
  }
  if (Source) Source->Finish();
  Renamed.Finish();
  // The object now stands for the renamed table of its own database.
  if (Target == Directory) TableName = NewRoot;
}

}  // namespace vorlex
