// TServerThread: a connection of the main port. It serves the session
// requests (connect 0, reconnect 10, login 20, logout 30, session
// parameters 40), the database requests (databases, transactions, backups,
// passwords and the user's own lists and rights), the cursor and record-block
// requests, checks the rights on the databases a client opened, and answers
// the engine session's callbacks (table passwords and procedure progress go
// to the client; paths and rights are answered here). Request codes it does
// not serve are answered with 11308.
//
// The handlers live in files by family (database_requests.cpp,
// cursor_requests.cpp, record_block_requests.cpp, with the replies that
// describe a cursor in cursor_replies.cpp); HandleReceive is the one place
// that routes codes to them.
//
// What a client sends is checked before it is used: every handle must be
// one this session handed out for an object of the right kind (11308);
// records, keys and bookmarks must be exactly the cursor's sizes and counts
// must fit the items that follow (15002, checked before anything is
// allocated); replies that grow with a count stop at the frame limit.
//
// Dispatch order: ping; reconnect; connect; then a live session is needed
// (login); then a logged-in one. A second connect or reconnect, and a login
// on a session that has a user, are refused with 11308.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/objects/safe_object.h"
#include "engine/server/connection/base_thread.h"
#include "engine/server/mainport/session_handles.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;

class TServerSession;
class TServerSessionRegistry;

struct TMainPortServices {
  TConnectionServices& Connection;
  TServerSessionRegistry& Sessions;
};

// Bits of a database's Rights mask (TDatabaseRight).
enum TServerRight : std::uint8_t {
  srRead,
  srInsert,
  srUpdate,
  srDelete,
  srCreate,
  srAlter,
  srDrop,
  srRename,
  srMaintain,
  srBackup,
  srRestore
};

// A connection gives up after this many refused logins.
inline constexpr int MaxFailedLogins = 3;
// How long a reconnection waits for the old connection to let go.
inline constexpr std::uint32_t ReconnectAttachWaitMs = 10000;

class TServerThread : public TBaseThread {
 public:
  TServerThread(TMainPortServices& Services, int Socket, std::string PeerAddress);
  ~TServerThread() override;

  TServerSession* ServerSession() const;

  // --- Handles on the wire ---
  // Hands Object's id to the client as a handle of Kind.
  std::uint32_t HandOut(const TSafeObject& Object, THandleKind Kind);
  // The handle is no longer the client's (its object is freed).
  void Forget(std::uint32_t Handle);
  // The live object of Kind that this session handed out as Handle; 11308
  // for a handle of another session, of another kind, freed or made up.
  template <typename T>
  T& Resolve(std::uint32_t Handle, THandleKind Kind) {
    T* Object = dynamic_cast<T*>(ResolveObject(Handle, Kind));
    if (Object == nullptr) RefuseHandle();
    return *Object;
  }

  // Rights checks: raise 11288 with the user and database names when the
  // database's Rights lack the bit.
  void CheckRead(const std::string& UserName, const TDataDirectory& Database);
  void CheckInsert(const std::string& UserName, const TDataDirectory& Database);
  void CheckUpdate(const std::string& UserName, const TDataDirectory& Database);
  void CheckDelete(const std::string& UserName, const TDataDirectory& Database);
  void CheckCreate(const std::string& UserName, const TDataDirectory& Database);
  void CheckAlter(const std::string& UserName, const TDataDirectory& Database);
  void CheckDrop(const std::string& UserName, const TDataDirectory& Database);
  void CheckRename(const std::string& UserName, const TDataDirectory& Database);
  void CheckMaintain(const std::string& UserName, const TDataDirectory& Database);
  void CheckBackup(const std::string& UserName, const TDataDirectory& Database);
  void CheckRestore(const std::string& UserName, const TDataDirectory& Database);
  void CheckRight(const std::string& UserName, const TDataDirectory& Database, std::uint8_t Right);

  // The engine session's callbacks, with the thread as their owner value.
  static bool SessionPasswordCallback(std::intptr_t Owner);
  static bool SessionGetPathCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                     std::string& Path, int PathMax);
  static bool SessionGetRightsCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                       std::uint32_t& Rights);
  static bool SessionCheckRightsCallback(std::intptr_t Owner, TSafeObject* Object,
                                         std::uint8_t Right);
  static bool SessionProcedureProgressCallback(std::intptr_t Owner, const std::string& Status,
                                               std::uint16_t Percent, bool& Abort);

  // --- Replies that describe a cursor (cursor_replies.cpp) ---------------
  // The ten items of the cursor's state.
  void PackCursorInfo(TDataCursor& Cursor);
  // The open table's structure, for the client's first cursor on it.
  void PackTableInfo(TDataCursor& Cursor);
  void PackResultSetInfo(TDataCursor& Cursor);
  void PackResultSetFields(TDataCursor& Cursor);
  void PackTextIndexParams(TDataCursor& Cursor);
  // The BLOB values a client sends before an append or modify, taken into
  // the cursor's open buffers and put into Record's fields.
  void UnpackBlobBuffers(TDataCursor& Cursor, std::uint8_t* Record);

 protected:
  // --- Reading requests ----------------------------------------------------
  // An item of exactly Size bytes into Destination (15002 otherwise).
  void UnpackExact(void* Destination, std::uint32_t Size);
  // A count of items still to come, each at least MinimumItemSize bytes
  // long (with its length): 15002 for a negative count or one the payload
  // cannot hold.
  std::int32_t UnpackCount(std::uint32_t MinimumItemSize);
  // Count names (texts), one item each.
  std::vector<std::string> UnpackNames(std::int32_t Count);
  // An i32 count and one text item per name.
  void PackNames(const std::vector<std::string>& Names);
  TDataDirectory& UnpackDatabase();
  TDataCursor& UnpackCursor();
  // The same for a request that needs the cursor open (11308 otherwise).
  TDataCursor& UnpackOpenCursor();
  // The client's position (bookmark, BOF, EOF) handed to the cursor.
  void UnpackPosition(TDataCursor& Cursor);
  // Whether Bytes more of reply stay within the frame limit.
  bool ReplyHasRoom(std::uint64_t Bytes);
  const std::string& UserName() const;

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t Code) override;
  bool AllowedDuringCallback(std::uint16_t Code) const override;

 private:
  TSafeObject* ResolveObject(std::uint32_t Handle, THandleKind Kind);
  [[noreturn]] static void RefuseHandle();
  bool DoConnectionParams();
  bool DoReconnect();
  void DoLogin();
  void DoLogout();
  void DoSessionParams();

  // --- Database requests (database_requests.cpp) ---------------------------
  void DoDeleteAllMemoryTables();
  void DoGetTableNames();
  void DoOpenDataDirectory();
  void DoCloseDataDirectory();
  void DoAddPassword();
  void DoDeletePassword();
  void DoDeleteAllPasswords();
  void DoStartTransaction();
  void DoCommitTransaction();
  void DoRollbackTransaction();
  void DoBackup();
  void DoBackupInfo();
  void DoRestore();
  void DoModifyOwnPassword();
  void DoGetDatabaseNames();
  void DoGetProcedureNames();
  void DoGetDatabaseUser();
  // A backup file a client names, kept in the database's directory (the
  // configuration's TempDirectory for the in-memory database).
  std::string ConfineBackupFile(const TDataDirectory& Database, const std::string& FileName);
  // Backup and restore report through the thread while they run.
  void SetBackupCallbacks(TDataDirectory& Database, bool Progress, bool Log);

  // --- Cursor requests (cursor_requests.cpp) -------------------------------
  void DoCreateCursor();
  void DoOpenCursor();
  void DoCloseCursor();
  void DoFreeCursor();
  void DoSetIndexName();
  void DoSetToBegin();
  void DoSetToEnd();
  void DoSetToRecordNumber();
  void DoSetToCursor();
  void DoGetCurrentRecord();
  void DoCloneCurrentRecord();
  // 250 and 260.
  void DoReadRecords(bool Forward);
  void DoAppendRecord();
  void DoModifyRecord();
  void DoDeleteRecord();
  void DoCancelRecord();
  void DoFlushBuffers();
  void DoFlushOSBuffers();
  void DoRefresh();
  void DoSetToBookmark();
  void DoFind();
  void DoLocate();
  void DoSetRange();
  void DoResetRange();
  void DoLockTable();
  void DoUnlockTable();
  void DoUnlockRecord();
  void DoLockSemaphore(bool Lock);
  void DoGetDataHeader();
  void DoTableExists();
  void DoTableSize();
  void DoTextIndexParams();
  // Result 0 and the cursor information as the whole reply.
  void ReplyCursorInfo(TDataCursor& Cursor);
  // Reads a login block (deciphered with the thread's cipher): false when
  // its lengths run past it.
  bool ReadLoginBlock(std::string& UserName, std::string& Password);
  void ReplyEmpty(std::uint16_t Code);
  // Counts the user's connection once; DropUserConnection undoes it once.
  bool CountUserConnection(const std::string& UserName);
  void DropUserConnection();

  TMainPortServices& FMain;
  bool FAnsweredConnect = false;
  int FFailedLogins = 0;
  // The user whose connection count this connection raised.
  std::string FCountedUser;
  bool FUserCounted = false;
};

}  // namespace vorlex
