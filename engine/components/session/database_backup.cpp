// Backup, backup information and restore of the database component, with
// the engine's progress and log reports turned into the component's events.

#include "engine/components/engine/checked_path.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/database/data_directory.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// What the two callbacks report to: the component and which events.
struct TReportTarget {
  // Handed to the handlers as the event's sender.
  TVORLEXDatabase* Database;
  // Points at the component's own event instead of copying it, so a handler assigned or cleared
  // while the run is going on counts from the next report.
  const TSteppedProgressEvent* Progress;
  const TLogEvent* Log;
};

// UserData is the address of the TReportTarget in the running WithReports call, so this may be
// called only until that call takes its callbacks off again. An unassigned event is skipped.
bool SteppedProgress(std::intptr_t UserData, const std::string& Status, std::uint16_t Percent) {
  const auto& Target = *reinterpret_cast<const TReportTarget*>(UserData);
  if (*Target.Progress) (*Target.Progress)(Target.Database, Status, Percent);
  return true;
}

bool Log(std::intptr_t UserData, const std::string& Message) {
  const auto& Target = *reinterpret_cast<const TReportTarget*>(UserData);
  if (*Target.Log) (*Target.Log)(Target.Database, Message);
  return true;
}

}  // namespace

// Runs one engine operation with both callbacks installed and returns its result. Restoring picks
// the restore or backup pair of events; Run learns whether each has a handler, which Backup and
// Restore pass on to the engine.
template <typename TRun>
bool TVORLEXDatabase::WithReports(bool Restoring, TRun&& Run) {
  CheckActive();
  TReportTarget Target{this, Restoring ? &OnRestoreProgress : &OnBackupProgress,
                       Restoring ? &OnRestoreLog : &OnBackupLog};
  // Target lives in this stack frame, so the callbacks must be gone before the function is left,
  // whether by return or by exception.
  const auto UserData = reinterpret_cast<std::intptr_t>(&Target);
  FHandle->SetSteppedProgressCallback(UserData, SteppedProgress);
  FHandle->SetLogCallback(UserData, Log);
  bool Result = false;
  try {
    Result = Run(static_cast<bool>(*Target.Progress), static_cast<bool>(*Target.Log));
  } catch (...) {
    // The same clearing as on the normal path, done before the exception travels on; otherwise the
    // engine would keep the address of a dead Target.
    FHandle->SetSteppedProgressCallback(0, nullptr);
    FHandle->SetLogCallback(0, nullptr);
    throw;
  }
  FHandle->SetSteppedProgressCallback(0, nullptr);
  FHandle->SetLogCallback(0, nullptr);
  return Result;
}

bool TVORLEXDatabase::Backup(const std::string& BackupName, const std::string& BackupDescription,
                             std::uint8_t Compression,
                             const std::vector<std::string>& BackupTables) {
  // Comes before the path check, so a closed database is reported as closed even when BackupName
  // is too long as well.
  CheckActive();
  const std::string& FileName = CheckedPathLength(BackupName);
  return WithReports(false, [&](bool WantsProgress, bool WantsLog) {
    return FHandle->Backup(FileName, ShortString(BackupDescription), Compression, BackupTables,
                           WantsProgress, WantsLog);
  });
}

bool TVORLEXDatabase::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                 TDateTime& BackupDateTime,
                                 std::vector<std::string>& BackupTables) {
  CheckActive();
  // Installs no callbacks, so reading a backup's information raises no progress or log events.
  return FHandle->BackupInfo(CheckedPathLength(BackupName), BackupDescription, BackupDateTime,
                             BackupTables);
}

bool TVORLEXDatabase::Restore(const std::string& BackupName,
                              const std::vector<std::string>& BackupTables) {
  CheckActive();
  const std::string& FileName = CheckedPathLength(BackupName);
  return WithReports(true, [&](bool WantsProgress, bool WantsLog) {
    return FHandle->Restore(FileName, BackupTables, WantsProgress, WantsLog);
  });
}

}  // namespace vorlex
