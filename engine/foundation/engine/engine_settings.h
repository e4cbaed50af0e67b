// The engine's settings, grouped by what reads them: the names and size mode
// of table files (TEngineFileSettings), how table work is cached, locked and
// placed (TEngineTableSettings), and the size limits and lock-region offsets
// that Initialize derives from the size mode (TEngineLimits). Each group is a
// plain value; the engine hands it out read-only and lets it be changed only
// where a change is safe (see TDataEngine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/crypto/md5.h"

namespace vorlex {

// Size limits of the two file-size modes.
inline constexpr std::int64_t SmallMaxFileSize = 4'000'000'000;
inline constexpr std::int32_t SmallMaxRecords = 200'000'000;
inline constexpr std::int64_t LargeMaxFileSize = 128'000'000'000;
inline constexpr std::int32_t LargeMaxRecords = 1'000'000'000;
// Highest lock offset of the two modes.
inline constexpr std::int64_t SmallMaxLockOffset = 0xFFFFFFFF;
inline constexpr std::int64_t LargeMaxLockOffset = 0x7FFFFFFFFFFFFFFF;

// What table files are called and how large they may grow. Every file header,
// backup file and request frame carries the signature's digest; a change of
// any of these while tables are open would leave them unreachable, so they
// change only while the engine is inactive.
struct TEngineFileSettings {
  // Set together by TDataEngine::SetSignature.
  std::string EngineSignature = "LXPYAD_QZS";
  TMD5Digest SignatureDigest{};
  // A database's lock file; Initialize stores it.
  std::string LockFileName = "vorlex.lck";
  // Selects the large-file values of the limits (TEngineLimits).
  bool LargeFileSupport = false;

  std::string TableDataExtension = ".dat";
  std::string TableIndexExtension = ".idx";
  std::string TableBlobExtension = ".blb";
  std::string TableDataBackupExtension = ".dbk";
  std::string TableIndexBackupExtension = ".ibk";
  std::string TableBlobBackupExtension = ".bbk";
  std::string TableDataUpgradeExtension = ".dup";
  std::string TableIndexUpgradeExtension = ".iup";
  std::string TableBlobUpgradeExtension = ".bup";
  std::string TableDataTempExtension = ".dat";
  std::string TableIndexTempExtension = ".idx";
  std::string TableBlobTempExtension = ".blb";

  // The twelve extensions above: data, index and BLOB files in their plain,
  // backup, upgrade and temporary forms.
  std::vector<std::string> TableFileExtensions() const {
    return {TableDataExtension,        TableIndexExtension,        TableBlobExtension,
            TableDataBackupExtension,  TableIndexBackupExtension,  TableBlobBackupExtension,
            TableDataUpgradeExtension, TableIndexUpgradeExtension, TableBlobUpgradeExtension,
            TableDataTempExtension,    TableIndexTempExtension,    TableBlobTempExtension};
  }
};

// How table work is tuned: cache sizes per table file, the filter optimiser's
// threshold, the waits and retries of the lock file's table locks, how often
// a long scan lets its read lock go, and where altering and upgrading build
// their temporary tables. Each table operation reads them as it starts, so a
// change applies to the operations that start after it.
struct TEngineTableSettings {
  std::int32_t MaxTableDataBufferSize = 32768;
  std::int32_t MaxTableDataBufferCount = 8192;
  std::int32_t MaxTableIndexBufferSize = 65536;
  std::int32_t MaxTableIndexBufferCount = 8192;
  std::int32_t MaxTableBlobBufferSize = 32768;
  std::int32_t MaxTableBlobBufferCount = 8192;
  std::uint8_t TableFilterIndexThreshhold = 1;
  std::uint16_t TableReadLockWaitTime = 3;
  std::uint16_t TableReadLockRetryCount = 32768;
  std::uint16_t TableWriteLockWaitTime = 3;
  std::uint16_t TableWriteLockRetryCount = 32768;
  std::uint16_t TableTransLockWaitTime = 3;
  std::uint16_t TableTransLockRetryCount = 32768;
  std::uint16_t TableMaxReadLockCount = 100;
  // The temporary tables go into the table's own directory instead of the
  // session's private directory.
  bool CreateTempTablesInDatabase = false;
};

// Size limits and lock-region constants of the current file-size mode,
// derived from TEngineFileSettings::LargeFileSupport.
struct TEngineLimits {
  std::int64_t MaxFileSize = SmallMaxFileSize;
  std::int32_t MaxRecords = SmallMaxRecords;
  std::int64_t LockFileMaxOffset = 0;
  std::int64_t DataFileMaxOffset = 0;
  std::int64_t LockFileLockSize = 0;
  std::int64_t MaxTables = 0;
  std::int64_t TableReadLockSize = 0;
  std::int64_t TableWriteLockSize = 0;
  std::int64_t AllTableWriteLocksSize = 0;
  std::int64_t TableLockSize = 0;
  std::int64_t TransLockOffset = 0;
  std::int64_t TableReadLockOffset = 0;
  std::int64_t TableWriteLockOffset = 0;
  std::int64_t SemaphoreLockOffset = 0;
  std::int64_t MaxSemaphores = 0;

  // The values of either mode.
  static TEngineLimits ForFileSizeMode(bool LargeFileSupport);
};

}  // namespace vorlex
