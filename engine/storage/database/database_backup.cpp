// Backup and restore of a database. A backup copies every file of each listed
// table whole, as compressed copy streams, into one backup file while the
// database's transaction lock keeps other processes' writers out. It writes
// under a name of its own beside the backup file and puts the finished file,
// flushed to disk, in its place with one replacing rename: a backup that
// fails or is killed leaves the previous backup file whole. A restore
// holds both transaction locks, so that no other process reads or writes any
// table meanwhile, and reads every requested table back into files beside
// the database's own; only when the whole backup file has been read without
// fault are the tables' files replaced by them. A damaged or truncated backup
// therefore leaves every existing table as it was. Both check the paths
// they are given before the log says anything, and every error names the
// backup file or the table file the user knows, never a staging file. The
// log tells a backup file made and a table restored only once it is so. A
// backup file that is a symbolic link stays one: the file it leads to is
// the one replaced.
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/enginefiles/user_paths.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_real_path.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/backup_format.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/database/remote_backup.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/journal/journal_format.h"
#include "engine/storage/journal/rollback_journal.h"
#include "engine/storage/journal/table_swap_record.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// A restore writes its files under the swap's staging suffix before they
// replace a table's files (a replaced file is set aside under the swap's
// suffix until the replacement has succeeded). Neither matches a table
// file mask, so a leftover is never taken for a table.

// Name suffix of a backup file being written, until it replaces the backup
// file; a leftover of a killed backup is emptied by the next one.
constexpr char BackupStagingSuffix[] = ".writing";

std::string NowText() {
  return AnsiDateTimeToStr(OSLocalDateTime(), true);
}

// The log's account of a failed backup or restore (Operation).
void LogFailure(TDataDirectory& Database, const char* Operation, const std::string& DatabaseName,
                const std::exception& Failure) {
  Database.DoLog(std::string("Error during ") + Operation + " of database " + DatabaseName + " - " +
                 Failure.what());
}

// A listed table name without path and data extension, as the backup names it.
std::string BackupTableName(const std::string& Name) {
  return StripFilePathAndExtension(TrimBlanks(Name),
                                   DataEngine().FileSettings().TableDataExtension);
}

std::string FileNameOnly(const std::string& FileName) {
  const auto Separator = FileName.find_last_of("/\\");
  return Separator == std::string::npos ? FileName : FileName.substr(Separator + 1);
}

// Runs a server's backup request. A server names no folder in its errors,
// so one about the backup file names its bare name: it is told again naming
// the path the user gave, with the same cause.
template <class TRequest>
bool RemoteBackupRequest(const std::string& BackupFileName, TRequest&& Request) {
  try {
    return Request();
  } catch (const EVORLEXEngineError& Failure) {
    if (Failure.ErrorTableName.empty() || Failure.ErrorTableName == BackupFileName ||
        Failure.ErrorTableName != FileNameOnly(BackupFileName))
      throw;
    RaiseEngineError(Failure.ErrorCode,
                     {.DatabaseName = Failure.ErrorDatabaseName, .TableName = BackupFileName});
  }
}

// Progress of a backup's copies: the copy names the table file it reads.
bool BackupCopyProgress(std::intptr_t Owner, const std::string& FileName, std::uint16_t Percent) {
  reinterpret_cast<TDataDirectory*>(Owner)->DoSteppedProgress(FileName, Percent);
  return true;
}

// --- Backup ---------------------------------------------------------------------

// Writes one file of a table: its name, (for the data file) the BLOB field
// count, its size and its copy stream.
void BackupTableFile(TDataDirectory& Database, TEngineFile& Target, TEngineFile& Source,
                     const std::string& TableName, const char* Kind, const std::int32_t* BlobCount,
                     std::uint8_t Level) {
  WriteBackupString(Target, FileNameOnly(Source.FileName));
  if (BlobCount != nullptr) WriteBackupInt32(Target, *BlobCount);
  // The stream carries the whole file, and readers stop after this size: the
  // two must agree, or a reader stops inside the stream and misreads what
  // follows. After the commit that opens a backup the file's end is the
  // header plus the slots in use.
  const std::int64_t Size = Source.GetSize();
  WriteBackupInt64(Target, Size);
  Database.DoLog("Backing up table " + TableName + " " + Kind + " " + std::to_string(Size) +
                 " bytes");
  Source.CopyTo(&Target, Level, reinterpret_cast<std::intptr_t>(&Database), &BackupCopyProgress,
                static_cast<std::uint16_t>(Database.GetProgressPercent()));
}

void BackupTable(TDataDirectory& Database, TEngineFile& Target, const std::string& TableName,
                 std::uint8_t Level) {
  Database.DoLog("Starting backup of table " + TableName);
  TDataTable* Table = Database.OpenDataTable(TableName, TableName);
  try {
    const std::int32_t BlobCount = Table->GetBlobFieldCount();
    BackupTableFile(Database, Target, *Table->GetDataFile(), TableName, "(data)", &BlobCount,
                    Level);
    BackupTableFile(Database, Target, *Table->GetIndexFile(), TableName, "(index)", nullptr, Level);
    if (BlobCount > 0) {
      BackupTableFile(Database, Target, *Table->GetBlobFile(), TableName, "(BLOBs)", nullptr,
                      Level);
    }
  } catch (...) {
    try {
      Database.CloseDataTable(Table);
    } catch (...) {
    }
    throw;
  }
  Database.CloseDataTable(Table);
  Database.DoLog("Backup of table " + TableName + " completed");
}

[[noreturn]] void RaiseFileFailure(const std::string& Shown) {
  RaiseEngineError(static_cast<std::uint16_t>(DataEngine().OSError()), {.TableName = Shown});
}

// The file a backup to FileName writes: the target of a symbolic link, so
// that the link stays and leads to the new backup.
std::string BackupTarget(const std::string& FileName) {
  std::string Target;
  if (!OSLinkTarget(FileName, Target)) RaiseFileFailure(FileName);
  return Target;
}

// Puts the finished backup Staged in place of the file Target (the backup
// file Shown, or the file its link leads to), the replacement flushed to
// disk.
void PublishBackup(const std::string& Staged, const std::string& Target, const std::string& Shown) {
  if (!OSFileReplace(Staged, Target) || !OSFlushFileDirectory(Target)) RaiseFileFailure(Shown);
}

// --- Restore ----------------------------------------------------------------------

// The three files of a table, as a backup section stores them.
enum class TTableFileKind { Data, Index, Blob };

// A table being restored: its files read back from the backup wait under
// staging names (TTableSwapPlan::New) to replace the table's (Old); a file
// of the table that the backed-up table does not have (its BLOB file) has no
// staging name, and is removed with the same care. The swap's record is
// written before the first staging file.
struct TRestoredTable {
  std::string TableName;
  std::unique_ptr<TTableSwapRecord> Swap;
};

struct TRestoreProgress {
  TDataDirectory* Database;
  std::string FinalName;
};

// Progress of a restore's copies: reported under the name of the table file
// being restored, not the staging file the copy writes.
bool RestoreCopyProgress(std::intptr_t Owner, const std::string&, std::uint16_t Percent) {
  const auto* Progress = reinterpret_cast<const TRestoreProgress*>(Owner);
  Progress->Database->DoSteppedProgress(Progress->FinalName, Percent);
  return true;
}

void DeleteQuietly(const std::string& FileName, bool InMemory) {
  try {
    TEngineFile File;
    File.FileName = FileName;
    File.InMemory = InMemory;
    if (File.Exists()) File.DeleteFile();
  } catch (...) {
  }
}

class TTableRestorer {
 public:
  TTableRestorer(TDataDirectory& ADatabase, TEngineFile& ASource)
      : Database(ADatabase), Source(ASource), InMemory(ADatabase.GetInMemory()) {}
  // Staged files that were not put in place are dropped: each swap is
  // abandoned, the first table's (the unit's) last.
  ~TTableRestorer() {
    for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table) Table->Swap->Abandon();
  }
  TTableRestorer(const TTableRestorer&) = delete;
  TTableRestorer& operator=(const TTableRestorer&) = delete;

  // Reads one table section: restored into staging files when Requested,
  // else skipped.
  void ReadSection(const std::vector<std::string>& Requested) {
    const std::string DataName = ReadFileName();
    const std::int32_t BlobCount = ReadBackupInt32(Source);
    if (BlobCount < 0) Invalid();
    const std::int64_t DataSize = ReadSize();
    const std::string TableName = BackupTableName(DataName);
    const bool Wanted = IsRequested(Requested, TableName);
    if (!Wanted) {
      SkipFile(DataSize);
      const std::string IndexName = ReadFileName();
      (void)IndexName;
      SkipFile(ReadSize());
      if (BlobCount > 0) {
        const std::string BlobName = ReadFileName();
        (void)BlobName;
        SkipFile(ReadSize());
      }
      return;
    }
    Database.DoLog("Starting restore of table " + TableName);
    const std::string Root = ExtractFileRoot(DataName, "");
    CheckStoredName(DataName, Root, TTableFileKind::Data, {});
    // The restore replaces the table's files: nothing is restored over
    // files that may not be replaced.
    Database.CheckTableWritable(TableName);
    // A journal a dead writer left beside the table this replaces is rolled
    // back (with the rest of its unit) first: left in place it would be
    // applied to the restored files at their first open.
    TDataTable(&Database, TableName).RecoverJournal();
    TTableSwapRecord& Swap = SwapOf(TableName);
    RestoreFile(Swap, JournalDataFile, TableName, DataName, DataSize, "(data)");
    const std::string IndexName = ReadFileName();
    CheckStoredName(IndexName, Root, TTableFileKind::Index, {DataName});
    RestoreFile(Swap, JournalIndexFile, TableName, IndexName, ReadSize(), "(indexes)");
    if (BlobCount > 0) {
      const std::string BlobName = ReadFileName();
      CheckStoredName(BlobName, Root, TTableFileKind::Blob, {DataName, IndexName});
      RestoreFile(Swap, JournalBlobFile, TableName, BlobName, ReadSize(), "(BLOBs)");
    } else {
      // The restored table is exactly the backed-up one: a BLOB file left
      // from the table it replaces would outlive it and be taken for the
      // BLOBs of a later table of that name.
      DropFile(Swap, JournalBlobFile);
    }
    // Completed only once its files are in place (ReplaceTables).
  }

  // Puts every staged file in place of its target and removes the files to
  // drop. Either all tables are replaced or, on a failure, every one is put
  // back as it was (what cannot be put back at once, its swap's record keeps
  // for the next user of the table).
  void ReplaceTables() {
    if (Tables.empty()) return;
    try {
      for (TRestoredTable& Table : Tables) Table.Swap->Swap();
      // The first table's record is the unit's: its commit, last, is the
      // restore's.
      for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table) Table->Swap->Commit();
    } catch (...) {
      // The others are put back first; the first table's record, which
      // tells them to go back, stays until every one of them is.
      bool AllBack = true;
      for (auto Table = Tables.rbegin(); Table + 1 != Tables.rend(); ++Table)
        AllBack = Table->Swap->Abandon() && AllBack;
      Tables.front().Swap->Abandon(!AllBack);
      throw;
    }
    // The restore is complete here. A set-aside file that cannot be deleted
    // stays until the next user of its table deletes it; the first table's
    // record goes last.
    for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table) Table->Swap->Finish();
    for (const TRestoredTable& Table : Tables)
      Database.DoLog("Restore of table " + Table.TableName + " completed");
    Tables.clear();
  }

 private:
  // A stored file name must name a file of the database's own directory.
  std::string ReadFileName() {
    std::string Name = ReadBackupString(Source);
    // The system would see only the text before a NUL: another file.
    if (!OSValidTableName(Name) || Name.find('\0') != std::string::npos) Invalid();
    return Name;
  }

  // A stored name is restored only as the file of its kind of the table
  // whose data file root is TableRoot: the same root, an extension that is
  // not the one in force for another kind of table file, not the database's
  // lock file, and none of the section's names stored before it (Earlier).
  // Other extensions pass: the restored files keep the backup's names. So a
  // section can neither replace another table's files nor put one file of
  // its own table in place of another.
  void CheckStoredName(const std::string& Name, const std::string& TableRoot, TTableFileKind Kind,
                       std::initializer_list<std::string> Earlier) const {
    const TDataEngine& Engine = DataEngine();
    const std::string Root = ExtractFileRoot(Name, "");
    if (Root.empty() || OSCompareFileNames(Root, TableRoot) != 0) Invalid();
    const std::string Extension = Name.substr(Root.size());
    const std::pair<TTableFileKind, const std::string*> InForce[] = {
        {TTableFileKind::Data, &Engine.FileSettings().TableDataExtension},
        {TTableFileKind::Index, &Engine.FileSettings().TableIndexExtension},
        {TTableFileKind::Blob, &Engine.FileSettings().TableBlobExtension}};
    for (const auto& [Other, OtherExtension] : InForce) {
      if (Other != Kind && OSCompareFileNames(Extension, *OtherExtension) == 0) Invalid();
    }
    if (OSCompareFileNames(Name, Engine.FileSettings().LockFileName) == 0) Invalid();
    // A rollback journal is never a table file: restored, it would be
    // rolled back over the table at its next open.
    if (OSCompareFileNames(Extension, JournalExtension) == 0) Invalid();
    for (const std::string& Before : Earlier) {
      if (OSCompareFileNames(Name, Before) == 0) Invalid();
    }
  }

  std::int64_t ReadSize() {
    const std::int64_t Size = ReadBackupInt64(Source);
    if (Size < 0) Invalid();
    return Size;
  }

  [[noreturn]] void Invalid() const {
    RaiseEngineError(VORLEX_BADSIGNATURE, {.TableName = Source.FileName});
  }

  void SkipFile(std::int64_t Size) {
    TEngineFile Nowhere;
    Nowhere.SkipFrom(&Source, Size);
    // A stored stream (and a stream cut inside its digest) is skipped by
    // its size alone: a file that ends before it must not pass for whole.
    if (Source.GetPos() > Source.GetSize()) Source.RaiseFileError(VORLEX_READERR);
  }

  static bool IsRequested(const std::vector<std::string>& Requested, const std::string& Name) {
    for (const std::string& Listed : Requested) {
      if (OSCompareFileNames(Listed, Name) == 0) return true;
    }
    return false;
  }

  // The swap of TableName, its record written with the table's own names;
  // a backup that holds a table twice restores its last copy.
  TTableSwapRecord& SwapOf(const std::string& TableName) {
    for (TRestoredTable& Table : Tables) {
      if (OSCompareFileNames(Table.TableName, TableName) == 0) return *Table.Swap;
    }
    const TEngineFileSettings& Settings = DataEngine().FileSettings();
    TTableSwapPlan Plan;
    Plan.Table = Database.SwapPlaceOf(TableName);
    Plan.Table.InMemory = InMemory;
    Plan.ForceSync = Database.GetForceBufferFlush();
    const std::string Root = Database.DataDirectoryPath + TableName;
    Plan.Old = {Root + Settings.TableDataExtension, Root + Settings.TableIndexExtension,
                Root + Settings.TableBlobExtension};
    for (std::size_t Kind = 0; Kind < Plan.Old.size(); ++Kind)
      Plan.Aside[Kind] = Plan.Old[Kind] + SwapAsideSuffix;
    // The tables are replaced as one unit, which the first one leads: its
    // record names every other before theirs are written.
    Plan.UnitID = UnitID;
    if (!Tables.empty()) {
      Plan.Leader = Tables.front().TableName;
      TTableSwapRecord& Leader = *Tables.front().Swap;
      Leader.Plan().Members.push_back(TableName);
      Leader.Begin();
    }
    Tables.push_back({TableName, std::make_unique<TTableSwapRecord>(std::move(Plan))});
    Tables.back().Swap->Begin();
    return *Tables.back().Swap;
  }

  // The file of kind Kind of the table is to be removed, not replaced.
  void DropFile(TTableSwapRecord& Swap, std::uint8_t Kind) {
    std::string& Staged = Swap.Plan().New[Kind];
    if (Staged.empty()) return;
    DeleteQuietly(Staged, InMemory);
    Staged.clear();
    Swap.Begin();
  }

  void RestoreFile(TTableSwapRecord& Swap, std::uint8_t FileKind, const std::string& TableName,
                   const std::string& StoredName, std::int64_t Size, const char* Kind) {
    const std::string FinalName = Database.DataDirectoryPath + StoredName;
    TTableSwapPlan& Plan = Swap.Plan();
    if (Plan.Old[FileKind] != FinalName || Plan.New[FileKind].empty()) {
      // The record names the file before it is written.
      Plan.Old[FileKind] = FinalName;
      Plan.Aside[FileKind] = FinalName + SwapAsideSuffix;
      Plan.New[FileKind] = FinalName + SwapStagingSuffix;
      Swap.Begin();
    }
    TStagingFile Dest(FinalName);
    Dest.FileName = Plan.New[FileKind];
    Dest.InMemory = InMemory;
    Dest.Links = TLinkUse::Refuse;
    Dest.CreateFile();
    Database.DoLog("Restoring table " + TableName + " " + Kind + " " + std::to_string(Size) +
                   " bytes");
    TRestoreProgress Progress{&Database, FinalName};
    Dest.CopyFrom(&Source, Size, reinterpret_cast<std::intptr_t>(&Progress), &RestoreCopyProgress,
                  static_cast<std::uint16_t>(Database.GetProgressPercent()));
    // A stream that decoded to more or fewer bytes than its size belongs to
    // no file that was backed up.
    if (Dest.GetSize() != Size) Invalid();
    Dest.CloseFile();
  }

  TDataDirectory& Database;
  TEngineFile& Source;
  bool InMemory;
  // The unit the restored tables' swaps form.
  const std::uint64_t UnitID = NewJournalUnitID();
  // The tables read into staged files, in the order of the backup.
  std::vector<TRestoredTable> Tables;
};

}  // namespace

// --- TDataDirectory ------------------------------------------------------------------

bool TDataDirectory::Backup(const std::string& BackupFileName, const std::string& Description,
                            std::uint8_t CompressionLevel,
                            const std::vector<std::string>& TableNames, bool WantsProgress,
                            bool WantsLog) {
  CheckTransaction();
  if (GetIsRemote()) {
    return RemoteBackupRequest(BackupFileName, [&] {
      return RemoteBackupRequests(*this).Backup(*this, BackupFileName, Description,
                                                CompressionLevel, TableNames, WantsProgress,
                                                WantsLog);
    });
  }
  const std::string DatabaseName = GetProperDataDirectoryName();
  // A folder or a pipe in the backup file's place takes no backup: refused
  // before the log tells of one, and without opening a pipe, whose open
  // could wait for a reader.
  std::string Written;
  try {
    CheckFileToWrite(BackupFileName);
    Written = BackupTarget(BackupFileName);
  } catch (const std::exception& Failure) {
    LogFailure(*this, "backup", DatabaseName, Failure);
    return false;
  }
  DoLog("Backup of database " + DatabaseName + " started at " + NowText());
  TStagingFile Target(BackupFileName);
  Target.FileName = Written + BackupStagingSuffix;
  // The staging name is the engine's own, unlike the backup file's: a link
  // there is not the user's target.
  Target.Links = TLinkUse::Refuse;
  bool Created = false;
  bool Locked = false;
  try {
    if (Locks != nullptr) {
      Locks->TransLockDataDirectory();
      Locked = true;
    }
    Target.CreateFile();
    Created = true;
    TBackupHeader Header;
    Header.SignatureDigest = DataEngine().FileSettings().SignatureDigest;
    Header.DateTime = OSLocalDateTime();
    Header.Description = Description;
    for (const std::string& Name : TableNames) Header.TableNames.push_back(BackupTableName(Name));
    WriteBackupHeader(Target, Header);
    for (const std::string& Name : Header.TableNames) {
      BackupTable(*this, Target, Name, CompressionLevel);
    }
    Target.FlushToDisk();
    Target.CloseFile();
    PublishBackup(Target.FileName, Written, BackupFileName);
    // Until here the backup file was the previous one (or none).
    DoLog("Backup file " + BackupFileName + " created");
    // A lock counts as released only once its unlock succeeded; a failed
    // unlock is tried once more below.
    if (Locks != nullptr) Locks->TransUnlockDataDirectory();
    Locked = false;
  } catch (const std::exception& Failure) {
    Target.CloseFile();
    // Only the file this backup wrote goes; once it has replaced the
    // backup file (a later step failed), there is none left to delete.
    if (Created) DeleteQuietly(Target.FileName, false);
    if (Locked) {
      try {
        Locks->TransUnlockDataDirectory();
      } catch (...) {
      }
    }
    LogFailure(*this, "backup", DatabaseName, Failure);
    return false;
  }
  DoLog("Backup of database " + DatabaseName + " completed at " + NowText());
  return true;
}

bool TDataDirectory::BackupInfo(const std::string& BackupFileName, std::string& Description,
                                double& DateTime, std::vector<std::string>& TableNames) {
  TableNames.clear();
  if (GetIsRemote()) {
    CheckTransaction();
    return RemoteBackupRequest(BackupFileName, [&] {
      return RemoteBackupRequests(*this).BackupInfo(*this, BackupFileName, Description, DateTime,
                                                    TableNames);
    });
  }
  try {
    CheckFileToRead(BackupFileName);
    TEngineFile Source;
    Source.FileName = BackupFileName;
    Source.ReadOnly = true;
    Source.OpenFile();
    TBackupHeader Header;
    ReadBackupHeader(Source, DataEngine().FileSettings().SignatureDigest, Header);
    Source.CloseFile();
    Description = Header.Description;
    DateTime = Header.DateTime;
    TableNames = std::move(Header.TableNames);
  } catch (...) {
    return false;
  }
  return true;
}

bool TDataDirectory::Restore(const std::string& BackupFileName,
                             const std::vector<std::string>& TableNames, bool WantsProgress,
                             bool WantsLog) {
  CheckTransaction();
  if (GetIsRemote()) {
    return RemoteBackupRequest(BackupFileName, [&] {
      return RemoteBackupRequests(*this).Restore(*this, BackupFileName, TableNames, WantsProgress,
                                                 WantsLog);
    });
  }
  const std::string DatabaseName = GetProperDataDirectoryName();
  // As for a backup: a backup file that is no file, or a database whose
  // folder is missing, is refused before the log tells of a restore.
  try {
    CheckFileToRead(BackupFileName);
    CheckOwnFolder();
  } catch (const std::exception& Failure) {
    LogFailure(*this, "restore", DatabaseName, Failure);
    return false;
  }
  DoLog("Restore of database " + DatabaseName + " started at " + NowText());
  TEngineFile Source;
  Source.FileName = BackupFileName;
  Source.ReadOnly = true;
  bool TransLocked = false;
  bool WriteLocked = false;
  try {
    if (Locks != nullptr) {
      // A database whose lock file cannot lock is read-only: its locks would
      // be granted without locking, and the restore would replace files under
      // other processes' readers and writers.
      Locks->CheckWritable();
      Locks->TransLockDataDirectory();
      TransLocked = true;
    }
    Source.OpenFile();
    DoLog("Backup file " + BackupFileName + " read");
    if (Locks != nullptr) {
      Locks->TransWriteLockDataDirectory();
      WriteLocked = true;
    }
    TBackupHeader Header;
    ReadBackupHeader(Source, DataEngine().FileSettings().SignatureDigest, Header);
    std::vector<std::string> Requested;
    for (const std::string& Name : TableNames) Requested.push_back(BackupTableName(Name));
    TTableRestorer Restorer(*this, Source);
    for (std::size_t Section = 0; Section < Header.TableNames.size(); ++Section) {
      Restorer.ReadSection(Requested);
    }
    Restorer.ReplaceTables();
    // As in a backup, a lock whose unlock failed is tried once more below.
    if (Locks != nullptr) Locks->TransWriteUnlockDataDirectory();
    WriteLocked = false;
    if (Locks != nullptr) Locks->TransUnlockDataDirectory();
    TransLocked = false;
    Source.CloseFile();
  } catch (const std::exception& Failure) {
    Source.CloseFile();
    if (WriteLocked) {
      try {
        Locks->TransWriteUnlockDataDirectory();
      } catch (...) {
      }
    }
    if (TransLocked) {
      try {
        Locks->TransUnlockDataDirectory();
      } catch (...) {
      }
    }
    LogFailure(*this, "restore", DatabaseName, Failure);
    return false;
  }
  DoLog("Restore of database " + DatabaseName + " completed at " + NowText());
  return true;
}

}  // namespace vorlex
