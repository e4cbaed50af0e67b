// The swap of a rebuilt table's files for the old ones, file by file, with
// every completed rename remembered so that a failure can undo them in
// reverse order.
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/copy/upgraded_table_swap.h"

#include <array>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

// The three files of a table under one root: data, index, BLOB.
using TFileNames = std::array<std::string, 3>;

struct TPlace {
  std::string Root;  // path and table name without extension
  bool InMemory = false;
};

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

// Where the replaced files go.
enum class TAside : std::uint8_t {
  Backup,     // the backup extensions
  Upgrade,    // the upgrade extensions
  Temporary,  // a fresh temporary name, deleted from in the end
};

TFileNames AsideFiles(TDataDirectory& Database, const TPlace& Old, TAside Aside) {
  switch (Aside) {
    case TAside::Backup:
      return BackupFiles(Old);
    case TAside::Upgrade:
      return UpgradeFiles(Old);
    case TAside::Temporary:
      break;
  }
  return TableFiles(PlaceOf(Database, Database.GetTempDataTableName()));
}

bool Exists(const std::string& Name, bool InMemory) {
  TEngineFile File;
  File.FileName = Name;
  File.InMemory = InMemory;
  return File.Exists();
}

void Delete(const std::string& Name, bool InMemory) {
  TEngineFile File;
  File.FileName = Name;
  File.InMemory = InMemory;
  if (File.Exists()) File.DeleteFile();
}

// Errors name Shown: the file of the replaced table the rename is about,
// never a rebuilt table's temporary name.
void Rename(const std::string& From, const std::string& To, bool InMemory,
            const std::string& Shown) {
  TStagingFile File(Shown);
  File.FileName = From;
  File.InMemory = InMemory;
  File.RenameFile(To);
}

// The renames done so far, undone last first. An undo that fails itself
// is passed over: the remaining ones still run, and the first failure is
// the one raised.
class TRenameLog {
 public:
  explicit TRenameLog(bool AInMemory) : InMemory(AInMemory) {}
  void Move(const std::string& From, const std::string& To, const std::string& Shown) {
    Rename(From, To, InMemory, Shown);
    Done.push_back({From, To});
  }
  void UndoAll() noexcept {
    for (auto Step = Done.rbegin(); Step != Done.rend(); ++Step) {
      try {
        Rename(Step->To, Step->From, InMemory, Step->From);
      } catch (...) {
      }
    }
    Done.clear();
  }

 private:
  struct TStep {
    std::string From, To;
  };
  bool InMemory;
  std::vector<TStep> Done;
};

void SwapIn(const TTableSwap& Swap, TAside AsideAs) {
  TDataDirectory& Database = *Swap.Database;
  TDataDirectory& NewDatabase = *Swap.NewDatabase;
  Database.CheckTableWritable(Swap.TableName);
  Database.CheckTableName(Swap.TableName);
  NewDatabase.CheckTableName(Swap.NewTableName);
  // Idle table objects would otherwise stand for files that move.
  Database.CloseUnusedDataTables();
  if (&NewDatabase != &Database) NewDatabase.CloseUnusedDataTables();

  const TPlace Old = PlaceOf(Database, Swap.TableName);
  const TPlace New = PlaceOf(NewDatabase, Swap.NewTableName);
  const bool InMemory = Old.InMemory;
  const TFileNames OldFiles = TableFiles(Old);
  const TFileNames NewFiles = TableFiles(New);
  const TFileNames Aside = AsideFiles(Database, Old, AsideAs);

  // Older kept files are replaced; under a fresh temporary name nothing is.
  for (const std::string& Name : Aside) Delete(Name, InMemory);

  TRenameLog Log(InMemory);
  try {
    for (std::size_t i = 0; i < OldFiles.size(); ++i)
      if (Exists(OldFiles[i], InMemory)) Log.Move(OldFiles[i], Aside[i], OldFiles[i]);
    for (std::size_t i = 0; i < NewFiles.size(); ++i)
      if (Exists(NewFiles[i], New.InMemory)) Log.Move(NewFiles[i], OldFiles[i], OldFiles[i]);
  } catch (...) {
    Log.UndoAll();
    throw;
  }
  if (AsideAs != TAside::Temporary) return;
  for (const std::string& Name : Aside) {
    try {
      Delete(Name, InMemory);
    } catch (...) {
      // The new table stands whole; a leftover file under a temporary
      // name harms nothing.
    }
  }
}

}  // namespace

void SwapInRebuiltTable(const TTableSwap& Swap) {
  SwapIn(Swap, Swap.Replaced == TReplacedFiles::KeepAsBackup ? TAside::Backup : TAside::Temporary);
}

void SwapInUpgradedTable(TDataDirectory& Database, const std::string& TableName,
                         TDataDirectory& NewDatabase, const std::string& NewTableName) {
  SwapIn({.Database = &Database,
          .TableName = TableName,
          .NewDatabase = &NewDatabase,
          .NewTableName = NewTableName},
         TAside::Upgrade);
}

}  // namespace vorlex
