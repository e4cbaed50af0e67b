// Who a cursor is: the database it was made on, the table it holds while
// open, the names its errors carry, its open flags and whether it is open.
// Every other piece of the cursor reaches the table and the error context
// through this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/cursor/lifecycle/cursor_flags.h"
#include "engine/cursor/lifecycle/remote_state.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TDataTable;

// Longest table name a cursor keeps (after path and extension are stripped).
inline constexpr std::size_t MaxCursorTableNameLength = 60;

class TCursorIdentity {
 public:
  // Owner is the cursor the table's caches are asked on behalf of; Directory
  // is null for a bare cursor on a table it does not own.
  TCursorIdentity(TDataCursor* Owner, TDataDirectory* Directory, TDataTable* Table);

  TDataCursor* GetOwner() const { return OwnerCursor; }
  TDataDirectory* GetDirectory() const { return DirectoryOf; }
  // The open table; null while closed (a bare cursor always has one).
  TDataTable* GetTable() const { return HeldTable; }
  void SetTable(TDataTable* Table) { HeldTable = Table; }
  std::uint32_t GetRemoteHandle() const { return RemoteHandle; }
  void SetRemoteHandle(std::uint32_t Handle) { RemoteHandle = Handle; }
  // The server cursor's state as a remote cursor last heard it.
  TRemoteCursorState& RemoteState() { return ServerState; }
  const TRemoteCursorState& RemoteState() const { return ServerState; }

  bool GetIsOpen() const { return IsOpen; }
  void SetIsOpen(bool Value) { IsOpen = Value; }
  TCursorFlags& Flags() { return CursorFlags; }
  const TCursorFlags& Flags() const { return CursorFlags; }

  const std::string& GetTableName() const { return TableName; }
  const std::string& GetErrorTableName() const { return ErrorTableName; }
  // Refused (10031) while open; stored without directory and data
  // extension, cut to 60 characters. The same text again changes nothing.
  void SetTableName(const std::string& Name);
  // The name errors carry when a temporary table stands in for a user's.
  void SetErrorTableName(const std::string& Name);
  // ErrorTableName when set, else TableName (a bare cursor: its table's).
  std::string GetProperTableName() const;
  std::string GetProperDataDirectoryName() const;
  // 8965: the table's index file is damaged.
  [[noreturn]] void RaiseIndexCorrupt() const;

  // The database's session and what it tells of the connection.
  TDataSession* GetDataSession() const;
  // The server a remote cursor's errors name; empty for a local or bare
  // cursor.
  std::string GetRemoteLocation() const;
  // The database's answer, kept: it never changes while the database
  // lives, and the cursor's steps ask it every time. False for a bare cursor.
  bool GetIsRemote() const { return Remote; }
  bool GetIsEncrypted() const;
  bool GetConnected() const;
  int GetProgressPercent() const;
  bool GetInTransaction() const;
  double GetRemoteEngineVersion() const;
  std::int32_t GetRemoteEngineBuildNumber() const;

 private:
  TDataCursor* OwnerCursor;
  TDataDirectory* DirectoryOf;
  TDataTable* HeldTable;
  bool Remote;
  // The server's handle of the matching server cursor; 0 for a local
  // cursor.
  std::uint32_t RemoteHandle = 0;
  TRemoteCursorState ServerState;
  bool IsOpen = false;
  TCursorFlags CursorFlags;
  std::string TableName;
  std::string ErrorTableName;
};

}  // namespace vorlex
