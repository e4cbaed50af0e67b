// TDataDirectory: one open database of a session. A local database is a
// directory on disk, or the in-memory database "Memory" whose files live in
// the engine's memory-file registry; a remote database is the server's
// database behind RemoteHandle. The database keeps the tables opened through
// it in a registry sorted by name and shared by use counts, lists the cursors
// and query statements made on it, owns the lock file of a local database and
// runs transactions over all or some of its tables.
//
// A database object belongs to one session and is used by one thread at a
// time. It is a handle object: the server hands its id to clients.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/objects/safe_object.h"
#include "engine/storage/database/commit_options.h"
#include "engine/storage/database/database_member.h"
#include "engine/storage/database/directory_session.h"
#include "engine/storage/database/table_use_options.h"
#include "engine/storage/lockfile/data_directory_locks.h"
#include "engine/storage/lockfile/lock_file_database.h"
#include "engine/storage/table/create_table_options.h"
#include "engine/storage/table/table_directory.h"

namespace vorlex {

class TDataSession;
class TDataTable;
struct TFieldDefinition;
struct TIndexDefinition;
struct TSwapTable;

// Longest database name; longer names are cut.
inline constexpr std::size_t MaxDataDirectoryNameLength = 60;
// Longest table name of a transaction's table list (after its path and
// extension are stripped).
inline constexpr std::size_t MaxTransactionTableNameLength = 60;

// Stepped progress of backup and restore: a status text and a percent; the
// answer is not used.
using pSteppedProgressCallback = bool (*)(std::intptr_t UserData, const std::string& Status,
                                          std::uint16_t Percent);
// One log line of backup and restore.
using pLogCallback = bool (*)(std::intptr_t UserData, const std::string& Message);

// The order of tables in a transaction: by lock-file slot, a table without a
// lock-file entry (exclusive, or with read-only files) before all others.
// -1, 0 or 1.
int CompareDataTableIDs(const TDataTable* Table1, const TDataTable* Table2);

class TDataDirectory : public TSafeObject, public TLockFileDatabase, public TTableDirectory {
 public:
  // Stores the session, the name cut to 60 characters and the path; a local
  // database on disk then opens its lock file (ReadOnly when it cannot be
  // used). A path that names something other than a folder, or lies below a
  // file, raises (CheckFolder, user_paths.h) before anything is made there;
  // a missing folder gives a read-only database.
  TDataDirectory(TDirectorySession* ASession, const std::string& AName, const std::string& APath);
  // Rolls back an open local transaction, then frees the statements, the
  // cursors, the tables, the lock file and the component object.
  ~TDataDirectory() override;
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  // --- Identity ----------------------------------------------------------

  // The database name for remote and server sessions, else the path
  // without its trailing separator.
  std::string GetProperDataDirectoryName() const override;
  std::string GetDataDirectoryPath() const override { return DataDirectoryPath; }
  // The name is "Memory" in any case.
  bool GetInMemory() const override;
  // Whether the session was remote when the database was made: a remote
  // database has no lock file and a local one no server handle, so neither
  // can turn into the other. Final and in line (as GetStrictChangeDetection):
  // a cursor asks on every step.
  bool GetIsRemote() const final { return Remote; }
  bool GetIsEncrypted() const;
  // The server's host or address of a remote session; empty for a local
  // session and without one.
  std::string GetRemoteLocation() const;
  bool GetConnected() const override;
  int GetProgressPercent() const;
  // The server's engine version as a number (4.25 for 42500) and build.
  double GetRemoteEngineVersion() const;
  std::int32_t GetRemoteEngineBuildNumber() const;
  void IncUseCount();
  // Never below 0.
  void DecUseCount();

  // --- What the tables read of their database and its session ------------

  TDataSession* GetDataSession() const override { return Session; }
  bool GetKeepTablesOpen() const override { return KeepTablesOpen; }
  bool GetRestrictedTransaction() const override { return RestrictedTransaction; }
  TDataDirectoryLocks* GetDirectoryLocks() const override { return Locks.get(); }
  std::int32_t GetLockRetryCount() const override;
  std::uint32_t GetLockWaitTime() const override;
  bool GetStrictChangeDetection() const final {
    return Owner != nullptr && Owner->GetStrictChangeDetection();
  }
  bool GetForceBufferFlush() const override;
  TDataPassword* CheckForDigest(const TMD5Digest& Stored) override;
  TDataPassword* GetDataPassword(const std::string& Text) override;
  void AddPassword(const std::string& Text) override;
  bool AskForPassword() override;

  // --- Registries --------------------------------------------------------

  // Append or remove; removing a missing entry does nothing.
  void AddDataCursor(TDatabaseMember* Cursor);
  void RemoveDataCursor(TDatabaseMember* Cursor);
  void AddQueryStatement(TDatabaseMember* Statement);
  void RemoveQueryStatement(TDatabaseMember* Statement);
  // Free every entry (destruction only); each entry leaves its list as it
  // is freed.
  void FreeDataCursors();
  void FreeQueryStatements();
  void FreeDataTables();
  bool GetHasOpenTables() const { return !Tables.empty(); }
  // Binary search of Tables by trimmed name, compared as file names; on a
  // miss Index is where the name would be inserted.
  bool FindDataTable(const std::string& Name, int& Index) const;
  // Closes and releases every registered table with use count 0, last first.
  void CloseUnusedDataTables();

  // --- Tables ------------------------------------------------------------

  // Empties List, then adds every table name of the database.
  void ListTableNames(std::vector<std::string>& List) override;
  // The same; every caller passes false for the flag.
  void ListTableNames(std::vector<std::string>& List, bool Unused);
  // Whether the table exists: registered, or (unless RegisteredOnly) its data
  // file exists; TemporaryExtension looks for the temporary data extension.
  bool DataTableExists(const std::string& Name, bool RegisteredOnly, bool TemporaryExtension);
  // A table name that no table of the database has yet.
  std::string GetTempDataTableName();
  // Whether the table's files may be replaced, rewritten or removed: the
  // database is not read-only and no file of the table (data, index or BLOB
  // file) is read-only or lies in a folder whose entries may not change
  // (OSFileReplaceable). A table without files may be made. The in-memory
  // database's files carry no attributes; a remote database's server
  // judges its own files.
  bool TableWritable(const std::string& TableName) const;
  // Raises 11013 with TableName unless TableWritable: before anything
  // replaces, removes or rewrites the table.
  void CheckTableWritable(const std::string& TableName) const;
  // Finishes the work of a swap of TableName's files that a failed or dead
  // operation left (table_swap_record.h): true when there was one. Raises
  // 11013 naming the table when its files cannot be put back whole now.
  bool FinishTableSwap(const std::string& TableName);
  // TableName as its swap records name it.
  TSwapTable SwapPlaceOf(const std::string& TableName) const;
  // Refuses the folder of a local database on disk that is no folder (see
  // CheckFolder, user_paths.h), naming the database; MayBeMissing lets a
  // missing one pass. The in-memory and remote databases have none.
  void CheckOwnFolder(bool MayBeMissing = false) const;
  // Raises 11013 for a table name that could leave the database's directory
  // (a path separator or "..") or is empty.
  void CheckTableName(const std::string& TableName) const;
  // The name to open for a file a statement or request names (export,
  // import, backup). On a server session the file must be a bare name in
  // the database's directory: a name with a path separator or "..", one
  // resolving outside (links followed), and the name or an extension of the
  // engine's own files (tables, indexes, BLOBs, their backup, upgrade and
  // temporary forms, the lock file) raise 11013 before any file is opened;
  // the name is taken relative to the directory (for the in-memory
  // database, to MemoryDirectory; without one such a name is refused). Other
  // sessions keep any path.
  std::string ConfineFileName(const std::string& FileName,
                              const std::string& MemoryDirectory = std::string()) const;

  // Makes the table's files (replacing a registered table of that name once
  // its files are let go; 11013 unless TableWritable) and leaves it open,
  // exclusively, with one use. Raises 11010 naming the database when its
  // folder is missing. ProperName is the name errors give the table (a
  // cursor's, which may stand for another table); empty: TableName.
  TDataTable* CreateDataTable(const std::string& TableName, const TCreateTableOptions& Options,
                              std::uint16_t FieldCount,
                              const TFieldDefinition* const* FieldDefinitions,
                              std::uint8_t SecondaryIndexCount,
                              const TIndexDefinition* IndexDefinitions, bool IsTemporary = false,
                              const std::string& ProperName = std::string());
  // Opens (or shares) the table for a cursor.
  TDataTable* OpenDataTable(const std::string& TableName, const std::string& ProperName,
                            const TOpenTableOptions& Options = {});
  // Gives back one use of the table; the table is released when nothing
  // holds it any more. Raises 11010 for a table that is not registered.
  void CloseDataTable(TDataTable* Table, const TCloseTableOptions& Options = {});
  // Rename and delete raise 11013 unless TableWritable, for TableName and
  // for a table of TargetDirectory that NewName would replace.
  void RenameDataTable(const std::string& TableName, TDataDirectory* TargetDirectory,
                       const std::string& NewName, bool ToBackupFiles);
  void DeleteDataTable(const std::string& TableName);
  // Lets go of the idle table object kept under TableName (KeepTablesOpen)
  // once the table was renamed or deleted where it lies, on the server: the
  // object would describe a table that is gone. Nothing when none is kept.
  void ReleaseKeptTable(const std::string& TableName);

  // --- Callbacks ---------------------------------------------------------

  void SetSteppedProgressCallback(std::intptr_t UserData, pSteppedProgressCallback Callback);
  void SetLogCallback(std::intptr_t UserData, pLogCallback Callback);
  // Local: the status names the table file of FileName; remote: the text is
  // passed on as the server made it.
  void DoSteppedProgress(const std::string& FileName, std::uint16_t Percent);
  void DoLog(const std::string& Message);
  void CheckCallbacks(std::intptr_t UserData);

  // --- Transactions ------------------------------------------------------

  // Over every table (TableList null or empty) or over the listed tables;
  // NoServerRequest keeps a remote database's call local.
  void StartTransaction(bool NoServerRequest, const std::vector<std::string>* TableList = nullptr);
  // Writes the transaction's changes, as Options say.
  void CommitTransaction(const TCommitOptions& Options = {});
  void RollbackTransaction(bool NoServerRequest);
  // Commits an open transaction (backup and restore call it first).
  void CheckTransaction();

  // --- Backup and restore -----------------------------------------------

  // Writes the listed tables into a new backup file at CompressionLevel
  // (0 to 9). A local backup logs its failure and answers false; a remote
  // one raises the server's error. WantsProgress and WantsLog ask a server
  // for its progress and log callbacks.
  bool Backup(const std::string& BackupFileName, const std::string& Description,
              std::uint8_t CompressionLevel, const std::vector<std::string>& TableNames,
              bool WantsProgress, bool WantsLog);
  // Reads a backup file's description, date-time and table names (the list
  // is emptied first). A local read never raises: any failure answers false.
  bool BackupInfo(const std::string& BackupFileName, std::string& Description, double& DateTime,
                  std::vector<std::string>& TableNames);
  // Restores the listed tables of a backup file into the database; names the
  // file does not hold are ignored. Reports as Backup. A table's files are
  // replaced only once every requested table has been read back whole; a
  // requested table whose files may not be replaced (TableWritable) fails
  // the restore with 11013 before any of them is.
  bool Restore(const std::string& BackupFileName, const std::vector<std::string>& TableNames,
               bool WantsProgress, bool WantsLog);

  // --- Fields ------------------------------------------------------------

  // The session the database belongs to, for the layers above that work
  // with the whole session; null for a database made without one.
  TDataSession* Session;
  // The server's handle of this database (remote only).
  std::uint32_t RemoteHandle = 0;
  std::string DataDirectoryName;
  // With trailing separator; empty for "Memory" without a path and for
  // remote databases.
  std::string DataDirectoryPath;
  // Local: the lock file could not be used; remote: the server's flag.
  bool ReadOnly = false;
  // Tables stay open and registered after their last cursor closes, unless
  // opened exclusively.
  bool KeepTablesOpen = false;
  // Local databases only.
  std::unique_ptr<TDataDirectoryLocks> Locks;
  // Owned; sorted by table name as file names compare.
  std::vector<TDataTable*> Tables;
  // A restricted transaction's tables, sorted by table id.
  std::vector<TDataTable*> TransactionTables;
  std::vector<TDatabaseMember*> Cursors;
  std::vector<TDatabaseMember*> Statements;
  std::uint16_t UseCount = 0;
  bool InTransaction = false;
  bool RestrictedTransaction = false;
  // The client's rights on this database (bit n = right n).
  std::uint32_t Rights = 0;
  std::intptr_t SteppedProgressUserData = 0;
  pSteppedProgressCallback SteppedProgressCallback = nullptr;
  std::intptr_t LogUserData = 0;
  pLogCallback LogCallback = nullptr;
  std::unique_ptr<TDatabaseComponent> ComponentDatabase;

 private:
  // What the database reads of its session (the same object as Session).
  TDirectorySession* const Owner;
  // The answer of GetIsRemote, fixed as the database is made.
  const bool Remote;
  [[noreturn]] void RaiseTableError(std::uint16_t Code, const std::string& TableName) const;
  // Frees a registered table object and removes it from Tables.
  void ReleaseDataTable(int Index);
  // Starts Table's part of a running database-wide transaction.
  void JoinTransaction(TDataTable* Table, bool IsResultSet);
  // Closes a registered idle table that KeepTablesOpen kept open, before a
  // rename or delete; raises 11013 for a table in use or in a transaction.
  void ReleaseForChange(const std::string& TableName, int Index);
  // Inserts a new table object at its sorted place.
  void InsertDataTable(TDataTable* Table);
  // Local ends of a transaction, after any server request.
  void StartLocalTransaction(const std::vector<std::string>* TableList);
  void CommitLocalTransaction(const TCommitOptions& Options);
  void RollbackLocalTransaction();
};

}  // namespace vorlex
