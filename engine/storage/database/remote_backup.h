// The remote road of backup and restore: a remote database asks the server to
// back up, describe or restore a backup file in the server's own directory.
// The wire layer installs its implementation here; without one, a remote
// backup or restore fails as a connection that cannot be made (11280).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TDataDirectory;

class TRemoteBackupRequests {
 public:
  virtual ~TRemoteBackupRequests() = default;
  // Each runs one request under the session's request lock, with the
  // database's RemoteHandle as its first item, and raises the server's error.
  // While the server works, the replies it sends as callbacks (stepped
  // progress, kind 4, and log lines, kind 5, when asked for by WantsProgress
  // and WantsLog) go to the database's DoSteppedProgress and DoLog.
  // REQUEST_BACKUP: [u32 handle][file name][description][u8 level][u32 count]
  // [count names][u8 WantsProgress][u8 WantsLog] -> [u8 success].
  virtual bool Backup(TDataDirectory& Directory, const std::string& BackupFileName,
                      const std::string& Description, std::uint8_t CompressionLevel,
                      const std::vector<std::string>& TableNames, bool WantsProgress,
                      bool WantsLog) = 0;
  // REQUEST_BACKUPINFO: [u32 handle][file name] -> [u8 success][description]
  // [8-byte date-time][u32 count][count names].
  virtual bool BackupInfo(TDataDirectory& Directory, const std::string& BackupFileName,
                          std::string& Description, double& DateTime,
                          std::vector<std::string>& TableNames) = 0;
  // REQUEST_RESTORE: [u32 handle][file name][u32 count][count names]
  // [u8 WantsProgress][u8 WantsLog] -> [u8 success].
  virtual bool Restore(TDataDirectory& Directory, const std::string& BackupFileName,
                       const std::vector<std::string>& TableNames, bool WantsProgress,
                       bool WantsLog) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteBackupRequests* InstallRemoteBackupRequests(TRemoteBackupRequests* Requests);
// The installed road; raises 11280 for Directory when none is installed.
TRemoteBackupRequests& RemoteBackupRequests(const TDataDirectory& Directory);

}  // namespace vorlex
