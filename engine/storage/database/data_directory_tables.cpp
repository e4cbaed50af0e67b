// The table registry of a database: listing, existence, temporary names, and
// creating, opening, closing, renaming and deleting tables.
#include <algorithm>
#include <cstdlib>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/file_registry.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/directory_names.h"
#include "engine/storage/database/remote_database.h"
#include "engine/storage/journal/journal_recovery.h"
#include "engine/storage/journal/table_swap_record.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// A use of a table counts as a client's when the flags agree: an ordinary
// cursor (neither) or a live result on its source table (both).
bool IsClientUse(bool IsResultSet, bool IsSourceTable) {
  return IsResultSet == IsSourceTable;
}

// Switches KeepTablesOpen off for one close and restores it afterwards.
class TKeepTablesOpenOff {
 public:
  explicit TKeepTablesOpenOff(bool& AFlag) : FFlag(AFlag), FSaved(AFlag) { FFlag = false; }
  ~TKeepTablesOpenOff() { FFlag = FSaved; }
  TKeepTablesOpenOff(const TKeepTablesOpenOff&) = delete;
  TKeepTablesOpenOff& operator=(const TKeepTablesOpenOff&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace

void TDataDirectory::RaiseTableError(std::uint16_t Code, const std::string& TableName) const {
  RaiseEngineError(Code, {.DatabaseName = GetProperDataDirectoryName(), .TableName = TableName});
}

// --- Listing and existence ----------------------------------------------------

void TDataDirectory::ListTableNames(std::vector<std::string>& List) {
  List.clear();
  if (GetIsRemote()) {
    RemoteDatabaseRequests(*this).GetTableNames(*this, List);
    return;
  }
  TDataEngine& Engine = DataEngine();
  GetFileNames(Engine, GetInMemory(),
               DataDirectoryPath + "*" + Engine.FileSettings().TableDataExtension, false, List);
}

void TDataDirectory::ListTableNames(std::vector<std::string>& List, bool /*Unused*/) {
  ListTableNames(List);
}

bool TDataDirectory::DataTableExists(const std::string& Name, bool RegisteredOnly,
                                     bool TemporaryExtension) {
  TDataEngine& Engine = DataEngine();
  const std::string& Extension = TemporaryExtension ? Engine.FileSettings().TableDataTempExtension
                                                    : Engine.FileSettings().TableDataExtension;
  const std::string FileName =
      EnsureFileExt(Name, Engine.FileSettings().TableDataExtension, Extension);
  // A name that leads out of the database names no table of it.
  if (!OSValidTableName(FileName)) return false;
  // Registered tables are held by name without extension.
  int Index = 0;
  if (FindDataTable(ExtractFileRoot(FileName, Extension), Index)) return true;
  if (RegisteredOnly) return false;
  if (GetIsRemote()) return RemoteDatabaseRequests(*this).TableExists(*this, Name);
  // A swap of the table's files that a failed or dead operation left is
  // finished first: it may hold the data file aside, or (a rename cut
  // short) have moved another table's data file to the name, which goes
  // back. One that cannot be finished now still stands for a table that
  // exists.
  // The answer is asked while no live swap moves the table's files.
  if (!TemporaryExtension) {
    try {
      const TSwapLook Look(SwapPlaceOf(ExtractFileRoot(FileName, Extension)));
      // Missing while another's swap moves it: the table is there.
      return FileExists(Engine, DataDirectoryPath + FileName, GetInMemory(), false) ||
             Look.Moving();
    } catch (const EVORLEXEngineError&) {
      return true;
    }
  }
  return FileExists(Engine, DataDirectoryPath + FileName, GetInMemory(), false);
}

TSwapTable TDataDirectory::SwapPlaceOf(const std::string& TableName) const {
  const std::string Name = StripFilePathAndExtension(
      TrimBlanks(TableName), DataEngine().FileSettings().TableDataExtension);
  return {.Path = DataDirectoryPath,
          .TableName = Name,
          .ShownName = Name,
          .DatabaseName = GetProperDataDirectoryName(),
          .InMemory = GetInMemory(),
          .Locks = Locks.get()};
}

bool TDataDirectory::FinishTableSwap(const std::string& TableName) {
  if (GetIsRemote()) return false;
  return TSwapLook(SwapPlaceOf(TableName)).Recovered();
}

std::string TDataDirectory::GetTempDataTableName() {
  const std::string Prefix =
      std::to_string(std::llabs(static_cast<long long>(static_cast<std::int32_t>(OSGetThreadID()))))
          .substr(0, 5);
  const TEngineFileSettings& Settings = DataEngine().FileSettings();
  const std::string& Extension = Settings.TableDataExtension;
  // Any entry at one of the name's other files (one left behind, or a link
  // planted at a name that is easy to guess) takes the name too: the new
  // table's files and side files are made where nothing stands.
  const auto SideFileTaken = [&](const std::string& Root) {
    if (GetInMemory()) return false;
    const std::string Base = DataDirectoryPath + Root;
    for (const std::string* Other :
         {&Settings.TableDataTempExtension, &Settings.TableIndexTempExtension,
          &Settings.TableBlobTempExtension, &Settings.TableIndexExtension,
          &Settings.TableBlobExtension})
      if (OSFileExistsExact(Base + *Other)) return true;
    return OSFileExistsExact(JournalFileName(DataDirectoryPath, Root)) ||
           OSFileExistsExact(SwapRecordFileName(DataDirectoryPath, Root));
  };
  for (std::uint32_t Counter = 0; Counter <= 0xFFFF; ++Counter) {
    const std::string Root = Prefix + std::to_string(Counter);
    const std::string Name = Root + Extension;
    if (!DataTableExists(Name, false, true) && !SideFileTaken(Root)) return Name;
  }
  // Every counter of this thread is taken: no name rather than a used one.
  RaiseEngineError(VORLEX_OSEACCES, {.DatabaseName = GetProperDataDirectoryName()});
}

bool TDataDirectory::TableWritable(const std::string& TableName) const {
  if (ReadOnly) return false;
  if (GetIsRemote() || GetInMemory()) return true;
  const TEngineFileSettings& Settings = DataEngine().FileSettings();
  for (const std::string* Extension : {&Settings.TableDataExtension, &Settings.TableIndexExtension,
                                       &Settings.TableBlobExtension}) {
    const std::string FileName = EnsureFileExt(TableName, Settings.TableDataExtension, *Extension);
    // A name that leads out of the database is no table of it to change.
    if (!OSValidTableName(FileName) || !OSFileReplaceable(DataDirectoryPath + FileName))
      return false;
  }
  return true;
}

void TDataDirectory::CheckTableWritable(const std::string& TableName) const {
  if (!TableWritable(TableName)) RaiseTableError(VORLEX_OSEACCES, TableName);
}

void TDataDirectory::CheckTableName(const std::string& TableName) const {
  if (!OSValidTableName(TrimBlanks(TableName))) RaiseTableError(VORLEX_OSEACCES, TableName);
}

// --- Registry helpers -----------------------------------------------------------

void TDataDirectory::InsertDataTable(TDataTable* Table) {
  int Index = 0;
  FindDataTable(Table->GetTableName(), Index);
  Tables.insert(Tables.begin() + Index, Table);
}

void TDataDirectory::ReleaseDataTable(int Index) {
  TDataTable* Table = Tables[Index];
  Tables.erase(Tables.begin() + Index);
  TransactionTables.erase(std::remove(TransactionTables.begin(), TransactionTables.end(), Table),
                          TransactionTables.end());
  delete Table;
}

void TDataDirectory::JoinTransaction(TDataTable* Table, bool IsResultSet) {
  if (InTransaction && !RestrictedTransaction && !IsResultSet) Table->StartTransaction();
}

void TDataDirectory::ReleaseForChange(const std::string& TableName, int Index) {
  TDataTable* Table = Tables[Index];
  if (Table->GetUseCount() > 0 || Table->InTransaction())
    RaiseTableError(VORLEX_OSEACCES, TableName);
  if (Table->GetIsOpen()) {
    TKeepTablesOpenOff Off(KeepTablesOpen);
    Table->CloseTable(false, false);
  }
}

// --- Create, open, close -------------------------------------------------------

TDataTable* TDataDirectory::CreateDataTable(
    const std::string& TableName, const TCreateTableOptions& Options, std::uint16_t FieldCount,
    const TFieldDefinition* const* FieldDefinitions, std::uint8_t SecondaryIndexCount,
    const TIndexDefinition* IndexDefinitions, bool IsTemporary, const std::string& ProperName) {
  const std::string& Shown = ProperName.empty() ? TableName : ProperName;
  // A missing folder makes a read-only database: said as such, the refusal
  // would blame the table.
  CheckOwnFolder();
  // A folder that takes no new file (read-only by its bits, also for root)
  // makes no table: the refusal names the folder, which is what stops it,
  // not the files it would have been given.
  if (!Remote && !GetInMemory() &&
      !OSFolderTakesEntries(DataDirectoryPath.empty() ? std::string(".") : DataDirectoryPath)) {
    const std::string Folder = GetProperDataDirectoryName();
    RaiseEngineError(VORLEX_OSEACCES, {.DatabaseName = Folder, .TableName = Folder});
  }
  // Files of that name are emptied and written anew.
  if (!TableWritable(TableName)) RaiseTableError(VORLEX_OSEACCES, Shown);
  CheckTableName(TableName);
  int Index = 0;
  TDataTable* Table = nullptr;
  const bool Registered = FindDataTable(TableName, Index);
  if (Registered) {
    // An idle table is reused; one kept open must let go of its files first.
    ReleaseForChange(Shown, Index);
    Table = Tables[Index];
  } else {
    Table = new TDataTable(this, TrimBlanks(TableName), ProperName);
    Table->SetReadOnly(ReadOnly);
  }
  Table->SetExclusive(true);
  Table->SetIsTemporary(IsTemporary);
  try {
    Table->CreateTable(Options, FieldCount, FieldDefinitions, SecondaryIndexCount,
                       IndexDefinitions);
  } catch (...) {
    if (!Registered) delete Table;
    throw;
  }
  if (!Registered) Tables.insert(Tables.begin() + Index, Table);
  return Table;
}

TDataTable* TDataDirectory::OpenDataTable(const std::string& TableName,
                                          const std::string& ProperName,
                                          const TOpenTableOptions& Options) {
  CheckTableName(TableName);
  const bool ClientUse = IsClientUse(Options.IsResultSet, Options.IsSourceTable);
  int Index = 0;
  if (FindDataTable(TableName, Index)) {
    TDataTable* Table = Tables[Index];
    if (Options.Uncounted) return Table;
    // A table that only KeepTablesOpen holds is no other user's: an
    // exclusive open closes its files and opens it anew, instead of being
    // refused because of this database's own cache.
    if (Options.Exclusive && Table->GetUseCount() == 0 && !Table->InTransaction() &&
        Table->GetIsOpen())
      ReleaseForChange(TableName, Index);
    // A table whose files are open (in use, in a transaction, or kept open)
    // is shared as it is.
    if (Table->GetUseCount() > 0 || Table->InTransaction() || Table->GetIsOpen()) {
      if ((Table->GetExclusive() || Options.Exclusive) &&
          (Table->GetUseCount() > 0 || !Table->InTransaction())) {
        RaiseTableError(VORLEX_OSEACCES, ProperName.empty() ? TableName : ProperName);
      }
      Table->OpenTable(false, Options.CheckHeaders);
      if (ClientUse) Table->IncClientUseCount();
      return Table;
    }
    Table->SetExclusive(Options.Exclusive);
    Table->SetIsTemporary(Options.IsTemporary);
    Table->OpenTable(false, Options.CheckHeaders);
    if (ClientUse) Table->IncClientUseCount();
    try {
      JoinTransaction(Table, Options.IsResultSet);
    } catch (...) {
      // Give back the use just taken, so that the failed open holds nothing.
      try {
        CloseDataTable(Table, {.Discard = true,
                               .IsResultSet = Options.IsResultSet,
                               .IsSourceTable = Options.IsSourceTable});
      } catch (...) {
      }
      throw;
    }
    return Table;
  }
  auto* Table = new TDataTable(this, TrimBlanks(TableName), ProperName);
  Table->SetExclusive(Options.Exclusive);
  Table->SetIsTemporary(Options.IsTemporary);
  Table->SetReadOnly(ReadOnly);
  try {
    Table->OpenTable(Options.Uncounted, Options.CheckHeaders);
    if (!Options.Uncounted && ClientUse) Table->IncClientUseCount();
    JoinTransaction(Table, Options.IsResultSet);
  } catch (...) {
    delete Table;
    throw;
  }
  Tables.insert(Tables.begin() + Index, Table);
  return Table;
}

void TDataDirectory::CloseDataTable(TDataTable* Table, const TCloseTableOptions& Options) {
  const auto Found = std::find(Tables.begin(), Tables.end(), Table);
  // A table that is not registered here may be gone already: it is not read.
  if (Found == Tables.end())
    RaiseEngineError(VORLEX_OSENOENT, {.DatabaseName = GetProperDataDirectoryName()});
  const int Index = static_cast<int>(Found - Tables.begin());
  // A close that fails (its last writes refused) still shuts the table: an
  // object left registered over closed files would be taken for an open
  // table by the next uncounted user.
  const auto Close = [&](bool Uncounted) {
    try {
      Table->CloseTable(Options.Discard, Uncounted);
    } catch (...) {
      if (!Table->GetIsOpen() && !Table->InTransaction()) ReleaseDataTable(Index);
      throw;
    }
  };
  if (Options.Uncounted) {
    Close(true);
    if (Table->GetUseCount() == 0 && !Table->InTransaction()) ReleaseDataTable(Index);
    return;
  }
  if (Table->GetUseCount() > 0) Close(false);
  if (Table->GetUseCount() > 0 || Table->InTransaction() ||
      (KeepTablesOpen && !Table->GetExclusive())) {
    if (IsClientUse(Options.IsResultSet, Options.IsSourceTable)) Table->DecClientUseCount();
    return;
  }
  ReleaseDataTable(Index);
}

// --- Rename and delete ---------------------------------------------------------

void TDataDirectory::RenameDataTable(const std::string& TableName, TDataDirectory* TargetDirectory,
                                     const std::string& NewName, bool ToBackupFiles) {
  CheckTableWritable(TableName);
  CheckTableName(TableName);
  CheckTableName(NewName);
  TDataDirectory* Target = TargetDirectory != nullptr ? TargetDirectory : this;
  int Index = 0;
  const bool Registered = FindDataTable(TableName, Index);
  if (!ToBackupFiles) {
    const std::string& Extension = DataEngine().FileSettings().TableDataExtension;
    const std::string NewRoot = StripFilePathAndExtension(TrimBlanks(NewName), Extension);
    // A new name that differs from the old one only in case names the same
    // files, which would be the table replaced as well as the one renamed.
    // Nothing moves.
    if (Target->GetInMemory() == GetInMemory() &&
        OSCompareFileNames(Target->DataDirectoryPath, DataDirectoryPath) == 0 &&
        OSCompareFileNames(NewRoot, StripFilePathAndExtension(TrimBlanks(TableName), Extension)) ==
            0) {
      if (Registered) ReleaseForChange(TableName, Index);
      return;
    }
    // The rename replaces the files of a table the target already holds
    // under the new name: read-only files or one in use refuse it, an idle
    // one that KeepTablesOpen kept is closed and let go, so that no object
    // is left over files that are gone, and no name is registered twice.
    Target->CheckTableWritable(NewName);
    int TargetIndex = 0;
    if (Target->FindDataTable(NewRoot, TargetIndex)) {
      Target->ReleaseForChange(NewName, TargetIndex);
      Target->ReleaseDataTable(TargetIndex);
      if (Target == this && TargetIndex < Index) --Index;
    }
  }
  if (!Registered) {
    TDataTable Temporary(this, TrimBlanks(TableName));
    Temporary.RenameTable(Target, NewName, ToBackupFiles);
    return;
  }
  ReleaseForChange(TableName, Index);
  TDataTable* Table = Tables[Index];
  Table->RenameTable(Target, NewName, ToBackupFiles);
  if (Target != this || ToBackupFiles) {
    // The files left this database's tables: the idle object goes with them.
    ReleaseDataTable(Index);
    return;
  }
  Tables.erase(Tables.begin() + Index);
  Table->SetRenamedName(StripFilePathAndExtension(TrimBlanks(NewName),
                                                  DataEngine().FileSettings().TableDataExtension));
  InsertDataTable(Table);
}

void TDataDirectory::DeleteDataTable(const std::string& TableName) {
  CheckTableWritable(TableName);
  CheckTableName(TableName);
  int Index = 0;
  if (!FindDataTable(TableName, Index)) {
    TDataTable Temporary(this, TrimBlanks(TableName));
    Temporary.DeleteTable();
    return;
  }
  ReleaseForChange(TableName, Index);
  Tables[Index]->DeleteTable();
  ReleaseDataTable(Index);
}

void TDataDirectory::ReleaseKeptTable(const std::string& TableName) {
  int Index = 0;
  if (!FindDataTable(TableName, Index)) return;
  ReleaseForChange(TableName, Index);
  ReleaseDataTable(Index);
}

}  // namespace vorlex
