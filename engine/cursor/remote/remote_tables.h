// The remote road of a cursor's table-level work: creating, altering,
// repairing, upgrading, emptying, deleting, renaming, optimising and copying
// a table of a server's database. The server does the work on its own
// cursor; the client has checked what it can check without the files
// before it asks. Progress, log lines and data-loss questions arrive as
// callbacks during the request and are answered by the cursor's own
// callbacks. The wire layer installs its implementation here; without one,
// a remote table operation fails as a connection that cannot be made
// (11280).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/structure/structure_errors.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/table/create_table_options.h"

namespace vorlex {

class TCursorIdentity;
class TDataCursor;

// The table-wide settings and full-text parameters a create or alter sends
// (no stop words given: the server keeps its own choice of them).
struct TRemoteTableSettings {
  TCreateTableOptions Table{};
  std::optional<std::vector<std::string>> StopWords{};
  TCharSet SpaceChars{};
  TCharSet IncludeChars{};
};

// The new structure: FieldCount field definitions, index slots 0..IndexCount
// and the full-text slot.
struct TRemoteTableStructure {
  std::uint16_t FieldCount = 0;
  TFieldDefinition* const* Fields = nullptr;
  std::uint8_t IndexCount = 0;
  TIndexSlots Indexes;
};

// What the server is asked to call back about, and how it treats old files.
struct TRemoteAlterFlags {
  bool NoBackup = false;
  bool WantsProgress = false;
  bool WantsDataLost = false;
};

struct TRemoteRepairFlags {
  bool VerifyOnly = false;
  bool IgnoreBlobSignatures = false;
  bool WantsProgress = false;
  bool WantsLog = false;
  bool ForceIndexRebuild = false;
};

class TRemoteTableRequests {
 public:
  virtual ~TRemoteTableRequests() = default;
  // Each runs one request under the session's request lock and raises the
  // server's error. The cursor's table name names the table; requests on
  // an open cursor take the reply's cursor info.
  virtual void CreateTable(TDataCursor& Cursor, const TRemoteTableSettings& Settings, bool Replace,
                           const TRemoteTableStructure& Structure) = 0;
  virtual void AlterTable(TDataCursor& Cursor, const TRemoteTableSettings& Settings,
                          const TRemoteAlterFlags& Flags,
                          const TRemoteTableStructure& Structure) = 0;
  // True when the table is sound (a verification) or was repaired.
  virtual bool RepairTable(TDataCursor& Cursor, const TRemoteRepairFlags& Flags) = 0;
  virtual void UpgradeTable(TDataCursor& Cursor, bool WantsProgress, bool WantsLog) = 0;
  virtual void EmptyTable(TDataCursor& Cursor) = 0;
  virtual void DeleteTable(TDataCursor& Cursor) = 0;
  virtual void RenameTable(TDataCursor& Cursor, const std::string& NewName) = 0;
  virtual void OptimizeTable(TDataCursor& Cursor, const std::string& IndexName, bool NoBackup,
                             bool WantsProgress) = 0;
  // DestDatabase names a database of the server (empty: the cursor's own).
  virtual void CopyTable(TDataCursor& Cursor, const std::string& DestDatabase,
                         const std::string& DestTableName, bool CopyIndexes,
                         bool WantsProgress) = 0;
  // The data header of the closed cursor's table as the server reads it,
  // with the password of the server session that deciphers the table
  // (empty when none does).
  virtual void GetDataHeader(TDataCursor& Cursor, TDataHeader& Header, std::string& Password) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteTableRequests* InstallRemoteTableRequests(TRemoteTableRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is.
TRemoteTableRequests& RemoteTableRequests(const TCursorIdentity& Cursor);
// The same for a whole cursor (defined with the cursor).
TRemoteTableRequests& RemoteTableRequests(const TDataCursor& Cursor);

}  // namespace vorlex
