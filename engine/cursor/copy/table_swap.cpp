// The swap of a rebuilt table's files for the old ones, under the table's
// swap record.
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/copy/upgraded_table_swap.h"

#include <array>
#include <utility>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/table_swap_record.h"

namespace vorlex {

namespace {

// The three files of a table under one root: data, index, BLOB.
using TFileNames = TTableFileSet;

struct TPlace {
  std::string Root;  // path and table name without extension
  bool InMemory = false;
};

// The directory path and the name are joined as they are, so the path must end in its separator:
// "/data/" and "Orders" give the root "/data/Orders". A data extension in the given name is
// removed first, as the callers append their own.
TPlace PlaceOf(TDataDirectory& Database, const std::string& TableName) {
  const std::string Name = StripFilePathAndExtension(
      TrimBlanks(TableName), DataEngine().FileSettings().TableDataExtension);
  return {Database.GetDataDirectoryPath() + Name, Database.GetInMemory()};
}

TFileNames TableFiles(const TPlace& Place) {
  const TDataEngine& Engine = DataEngine();
  return {Place.Root + Engine.FileSettings().TableDataExtension,
          Place.Root + Engine.FileSettings().TableIndexExtension,
          Place.Root + Engine.FileSettings().TableBlobExtension};
}

TFileNames BackupFiles(const TPlace& Place) {
  const TDataEngine& Engine = DataEngine();
  return {Place.Root + Engine.FileSettings().TableDataBackupExtension,
          Place.Root + Engine.FileSettings().TableIndexBackupExtension,
          Place.Root + Engine.FileSettings().TableBlobBackupExtension};
}

TFileNames UpgradeFiles(const TPlace& Place) {
  const TDataEngine& Engine = DataEngine();
  return {Place.Root + Engine.FileSettings().TableDataUpgradeExtension,
          Place.Root + Engine.FileSettings().TableIndexUpgradeExtension,
          Place.Root + Engine.FileSettings().TableBlobUpgradeExtension};
}

}  // namespace

// Callers choose only between keeping a backup and dropping the old files; the upgrade names are
// reached through TUpgradedTableSwap.
TRebuiltTableSwap::TRebuiltTableSwap(const TTableSwap& Swap)
    : TRebuiltTableSwap(
          Swap, Swap.Replaced == TReplacedFiles::KeepAsBackup ? TAside::Backup : TAside::Dropped) {}

// Plans every file name of the swap and begins its record before the caller makes the new table.
// The plan is completed in two stages, because the new table's name may depend on the record's ID.
// Only pointers to the databases are kept, so both must outlive this object.
TRebuiltTableSwap::TRebuiltTableSwap(const TTableSwap& Swap, TAside Aside) : FSwap(Swap) {
  TDataDirectory& Database = *Swap.Database;
  TDataDirectory& NewDatabase = *Swap.NewDatabase;
  // A folder that is missing or no folder is told as such, before the
  // record would blame the table.
  Database.CheckOwnFolder();
  Database.CheckTableName(Swap.TableName);
  const TPlace Old = PlaceOf(Database, Swap.TableName);
  const std::string& Path = Database.GetDataDirectoryPath();
  // Root is the path followed by the name, so cutting off the path's length leaves the bare table
  // name: "/data/Orders" without its first 6 characters is "Orders".
  const std::string Name = Old.Root.substr(Path.size());
  TTableSwapPlan Plan;
  Plan.Table = {.Path = Path,
                .TableName = Name,
                .ShownName = Name,
                .DatabaseName = Database.GetProperDataDirectoryName(),
                .InMemory = Old.InMemory,
                .Locks = Database.GetDirectoryLocks()};
  Plan.Old = TableFiles(Old);
  switch (Aside) {
    case TAside::Backup:
      Plan.Aside = BackupFiles(Old);
      break;
    case TAside::Upgrade:
      Plan.Aside = UpgradeFiles(Old);
      break;
    case TAside::Dropped:
      // Files to be dropped are also moved aside first, each under its full old name plus a
      // suffix, which keeps the three names distinct by their extensions.
      for (std::size_t Kind = 0; Kind < Plan.Old.size(); ++Kind)
        Plan.Aside[Kind] = Plan.Old[Kind] + SwapAsideSuffix;
      break;
  }
  Plan.Fate = Aside == TAside::Dropped ? TSwapAside::Drop : TSwapAside::Keep;
  Plan.ForceSync = Database.GetForceBufferFlush();
  FRecord = std::make_unique<TTableSwapRecord>(std::move(Plan));
  // The rebuilt table is named after the swap: its record may drop no
  // other table's files.
  if (FSwap.NewTableName.empty()) FSwap.NewTableName = SwapTableName(FRecord->ID());
  NewDatabase.CheckTableName(FSwap.NewTableName);
  const TPlace New = PlaceOf(NewDatabase, FSwap.NewTableName);
  // Plan was moved into the record, so the remaining names must be set on the record's own copy.
  TTableSwapPlan& Named = FRecord->Plan();
  Named.New = TableFiles(New);
  // Only a table outside memory gets a journal name; for one in memory NewJournal stays as it was.
  if (!New.InMemory)
    Named.NewJournal = JournalFileName(NewDatabase.GetDataDirectoryPath(),
                                       New.Root.substr(NewDatabase.GetDataDirectoryPath().size()));
  // Comes last, when the plan holds all its names; an exception further up leaves no begun record
  // behind.
  FRecord->Begin();
}

// Runs after a finished swap as well as after an explicit Abandon, so the record's Abandon must
// accept being called in either state.
TRebuiltTableSwap::~TRebuiltTableSwap() {
  Abandon();
}

void TRebuiltTableSwap::SwapIn() {
  TDataDirectory& Database = *FSwap.Database;
  TDataDirectory& NewDatabase = *FSwap.NewDatabase;
  // Asked again right before the files move, since the copying in between may have taken long; a
  // refusal here leaves the old files in place.
  Database.CheckTableWritable(FSwap.TableName);
  // Idle table objects would otherwise stand for files that move.
  Database.CloseUnusedDataTables();
  // A copy passes the same object for both databases, which is then closed only once.
  if (&NewDatabase != &Database) NewDatabase.CloseUnusedDataTables();
  // Commit is reached only when Swap has returned; if Swap throws, the record is still uncommitted
  // when the caller abandons it.
  FRecord->Swap();
  FRecord->Commit();
}

void TRebuiltTableSwap::HoldTable() {
  FRecord->HoldMoment();
}

// Called after the commit, when the new files are already in place, so no failure is passed on to
// the caller.
void TRebuiltTableSwap::Finish() noexcept {
  FRecord->Finish();
}

void TRebuiltTableSwap::Abandon() noexcept {
  if (FRecord) FRecord->Abandon();
}

// Keeps the old files under the upgrade extensions instead of the backup ones. The caller normally
// names the new table; an empty name would get the one derived from the record's ID.
TUpgradedTableSwap::TUpgradedTableSwap(TDataDirectory& Database, const std::string& TableName,
                                       TDataDirectory& NewDatabase, const std::string& NewTableName)
    : TRebuiltTableSwap({.Database = &Database,
                         .TableName = TableName,
                         .NewDatabase = &NewDatabase,
                         .NewTableName = NewTableName},
                        TAside::Upgrade) {}

}  // namespace vorlex
