// TVORLEXDatabase: the component face of one open database (TDataDirectory):
// a directory on disk, the in-memory database "Memory", or a database of a
// remote server. It is the platform's connection component, so datasets
// register with it and are disconnected when it closes. It opens and
// releases the engine database through its session component, runs
// transactions, and backs up, inspects and restores the database with
// progress and log events.
//
// A temporary database is one that its session made for a call naming an
// unknown database (its name may be a directory path); the session frees it.
// Paths take "/" or "\" as separators and are stored with "/".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/literals/date_time_value.h"
#include "platform/data/connection.h"

namespace vorlex {

class TDataDirectory;
class TStrings;
class TVORLEXDBDataSet;
class TVORLEXParams;
class TVORLEXQuery;
class TVORLEXSession;

// Progress of a backup or restore: the step (a table file) and its percent.
using TSteppedProgressEvent =
    std::function<void(TObject* Sender, const std::string& Step, std::uint16_t PercentDone)>;
// One log line of a backup or restore.
using TLogEvent = std::function<void(TObject* Sender, const std::string& LogMessage)>;

inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
inline constexpr const char* SInvalidDatabaseName = "Database name '%s' is not valid";
inline constexpr const char* SDuplicateDatabaseName = "Database name '%s' already exists";
inline constexpr const char* SActiveTransaction = "Database '%s' already has an active transaction";
inline constexpr const char* SNoActiveTransaction = "Database '%s' has no active transaction";

class TVORLEXDatabase : public TCustomConnection {
 public:
  // Joins its owner when that is a session component (or the auto-session
  // among its owner's components), else the default session.
  explicit TVORLEXDatabase(TComponent* Owner);
  // Disconnects and leaves its session.
  ~TVORLEXDatabase() override;

  // --- Names and places --------------------------------------------------------

  std::string GetEngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  const std::string& GetDatabaseName() const { return FDatabaseName; }
  // Refused while connected; a permanent database takes no path as its name;
  // another database of the session with that name refuses it, unless that
  // one is temporary and unused (it is freed).
  void SetDatabaseName(const std::string& Value);
  // The directory of a local database, without trailing separator; refused
  // while connected and over 255 characters.
  const std::string& GetDirectory() const { return FDirectory; }
  void SetDirectory(const std::string& Value);
  // The database's name on the server, without leading or trailing
  // separators; refused while connected.
  const std::string& GetRemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const std::string& Value);
  bool GetKeepConnection() const { return FKeepConnection; }
  // False at open count 0 disconnects at once.
  void SetKeepConnection(bool Value);
  bool GetKeepTablesOpen() const { return FKeepTablesOpen; }
  // Refused while connected, even unchanged.
  void SetKeepTablesOpen(bool Value);
  const std::string& GetSessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);

  TVORLEXSession* GetSession() const { return FSession; }
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  int GetOpenCount() const { return FOpenCount; }
  void SetOpenCount(int Value) { FOpenCount = Value; }

  // The engine database; null while disconnected.
  TDataDirectory* GetHandle() const { return FHandle; }
  // Adopts an open engine database that someone else releases: takes its
  // name and path; disconnecting only forgets it.
  void SetHandle(TDataDirectory* Directory);

  void CheckActive() const;
  void CheckInactive() const;
  void CheckDatabaseName() const;
  // Binds to the session named SessionName (Required: an unknown name
  // raises, and the session is started).
  void CheckSessionName(bool Required);
  // Tells every registered dataset that the database disconnects.
  void CloseDataSets();
  // The registered dataset at Index as the database-bound dataset it is
  // (null for a client of another class). Built with the query component
  // (vorlex_components_query), where that class lives.
  TVORLEXDBDataSet* GetDataSet(int Index) const;

  // --- Transactions ------------------------------------------------------------

  bool GetInTransaction() const;
  // Over every table (Tables null or empty) or over the listed tables.
  virtual void StartTransaction(const std::vector<std::string>* Tables = nullptr);
  virtual void Commit(bool ForceFlush = true);
  virtual void Rollback();

  // --- SQL --------------------------------------------------------------------

  // Connects and runs SQL (a statement or a script) through Query, or
  // through a query of its own freed afterwards, with the values of Params
  // copied by name; returns the rows affected. A SELECT leaves Query open.
  // Built with the query component (vorlex_components_query).
  std::int32_t Execute(const std::string& SQL, const TVORLEXParams* Params = nullptr,
                       TVORLEXQuery* Query = nullptr);

  // --- Backup and restore --------------------------------------------------------

  // File names over 255 characters are refused; descriptions are cut to 255.
  bool Backup(const std::string& BackupName, const std::string& BackupDescription,
              std::uint8_t Compression, const std::vector<std::string>& BackupTables);
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                  TDateTime& BackupDateTime, std::vector<std::string>& BackupTables);
  bool Restore(const std::string& BackupName, const std::vector<std::string>& BackupTables);

  TSteppedProgressEvent OnBackupProgress;
  TLogEvent OnBackupLog;
  TSteppedProgressEvent OnRestoreProgress;
  TLogEvent OnRestoreLog;

  // The session is going away: disconnect and bind to the default session
  // (or to none when the default session itself goes).
  void SessionDestroyed(TVORLEXSession* Session);

 protected:
  void Loaded() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override;

 private:
  // Refuses Name when another database of the session holds it.
  void ValidateName(const std::string& Name);
  // Moves the database to Session's list.
  void MoveToSession(TVORLEXSession* Session);
  // Backup or restore with the matching events hooked on the engine database.
  template <typename TRun>
  bool WithReports(bool Restoring, TRun&& Run);

  TDataDirectory* FHandle = nullptr;
  bool FHandedIn = false;
  TVORLEXSession* FSession = nullptr;
  bool FTemporary = false;
  int FOpenCount = 0;

  std::string FDatabaseName;
  std::string FDirectory;
  std::string FRemoteDatabase;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  std::string FSessionName;
};

}  // namespace vorlex
