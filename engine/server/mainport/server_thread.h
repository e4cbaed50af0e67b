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

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/objects/safe_object.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/server/connection/base_thread.h"
#include "engine/server/mainport/session_handles.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/create_table_options.h"

namespace vorlex {

class TDataCursor;
class TDataDirectory;
class TQueryStatement;
struct TExecuteOptions;
enum class TBlobFieldList : std::uint8_t;

class TServerSession;
class TServerSessionRegistry;

struct TMainPortServices {
  TConnectionServices& Connection;
  TServerSessionRegistry& Sessions;
  // What the server tells clients about itself.
  std::string ServerName{};
  std::string ServerDescription{};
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

// Most fields and secondary indexes a table structure from a client holds
// (the full-text index comes on top).
inline constexpr std::size_t MaxTableFields = 1024;

// What a request does with one of its cursor's callbacks.
enum class TCallbackUse : std::uint8_t { Keep, Set, Clear };
struct TCursorCallbackChoice {
  TCallbackUse Progress = TCallbackUse::Keep;
  TCallbackUse SteppedProgress = TCallbackUse::Keep;
  TCallbackUse Log = TCallbackUse::Keep;
  TCallbackUse DataLost = TCallbackUse::Keep;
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

  // Cursor and statement callbacks with the thread as their user data.
  static bool CursorProgress(std::intptr_t Owner, std::uint16_t Percent);
  static bool CursorSteppedProgress(std::intptr_t Owner, const std::string& Status,
                                    std::uint16_t Percent);
  static bool CursorLog(std::intptr_t Owner, const std::string& Line);
  static bool CursorDataLost(std::intptr_t Owner, std::uint8_t Cause, const std::string& Context,
                             bool& Continue, bool& StopAsking);
  static bool CursorFilterRecord(std::intptr_t Owner, std::uint16_t RecordSize,
                                 const std::uint8_t* Record, std::int32_t RecordNumber);
  static bool CursorCacheError(std::intptr_t Owner, std::int32_t RecordNumber,
                               std::uint16_t RecordSize, std::uint8_t* Record,
                               std::uint8_t* CurrentRecord, const std::exception& Failure,
                               std::uint8_t Cause, bool Retrying, std::uint8_t& Action);
  void AbortProgress(std::uint16_t Percent, bool& Abort);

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
  // The most a reply frame may carry.
  std::uint64_t ReplyLimit();
  // Whether Bytes more of reply stay within the frame limit.
  bool ReplyHasRoom(std::uint64_t Bytes);
  // Room for Bytes more of reply at once, as far as the frame limit goes.
  void ReserveReply(std::uint64_t Bytes);
  const std::string& UserName() const;

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t Code) override;
  bool AllowedDuringCallback(std::uint16_t Code) const override;

 private:
  TSafeObject* ResolveObject(std::uint32_t Handle, THandleKind Kind);
  [[noreturn]] static void RefuseHandle();
  bool DoConnectionParams() override;
  bool DoReconnect() override;
  void DoLogin() override;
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
  // --- Record-block requests (record_block_requests.cpp) -------------------
  // 1270 to 1320.
  void DoReadRecordBlock(std::uint16_t Code);
  void DoRefreshRecordBlock();
  // 1340 (Add) and 1350.
  void DoWriteRecordBlock(bool Add);
  void DoDeleteRecordBlock();
  // The count of a block the client sends: both arrays must follow in full.
  std::int32_t UnpackBlockCount(TDataCursor& Cursor);
  // Wanted, or fewer: as many entries as the reply can carry.
  std::int32_t BlockEntriesThatFit(TDataCursor& Cursor, std::int32_t Wanted);

  // Result 0 and the cursor information as the whole reply.
  void ReplyCursorInfo(TDataCursor& Cursor);
  // An open cursor's request without items of its own (but the client's
  // position when Positioned), answered with the cursor information.
  void CursorStep(bool Positioned, const std::function<void(TDataCursor&)>& Operation);

  // --- Table requests (table_requests.cpp) ---------------------------------
  // A table's fields and indexes as a client sends them; Slots point into
  // Indexes (the primary, the secondaries, the full-text slot).
  struct TTableStructure {
    std::vector<TFieldDefinition> Fields;
    std::vector<TFieldDefinition*> FieldPointers;
    std::uint8_t IndexCount = 0;
    std::vector<TIndexDefinition> Indexes;
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  };
  TFieldDefinition UnpackFieldDefinition();
  TIndexDefinition UnpackIndexDefinition();
  // A u16 count (at most MaxTableFields, 11308) and that many definitions.
  std::vector<TFieldDefinition> UnpackFieldDefinitions();
  void UnpackTableStructure(TTableStructure& Structure);
  TCharSet UnpackCharSet();
  void UnpackTextIndexParams(std::optional<std::vector<std::string>>& StopWords,
                             TCharSet& SpaceChars, TCharSet& IncludeChars);
  TCreateTableOptions UnpackTableSettings();
  // A table name, refused (11013) when it could leave the cursor's database.
  std::string UnpackTableName(const TDataCursor& Cursor);
  void SetCursorCallbacks(TDataCursor& Cursor, const TCursorCallbackChoice& Choice);
  static TCallbackUse SetWhenWanted(bool Wanted);
  static TCallbackUse SetOrClear(bool Wanted);
  void DoCreateTable();
  void DoAlterTable();
  void DoRepairTable();
  void DoUpgradeTable();
  void DoEmptyTable();
  void DoDeleteTable();
  void DoRenameTable();
  void DoOptimizeTable();
  void DoCopyTable();
  // 560 and 570.
  void DoImportExportTable(bool Import);
  // 600 and 610.
  void DoAddIndex(bool Primary);
  void DoDeleteIndex();
  void DoDeleteAllIndexes();

  // --- BLOB requests (blob_requests.cpp) -----------------------------------
  struct TBlobRequest {
    TDataCursor& Cursor;
    std::uint16_t FieldNo = 0;
    std::vector<std::uint8_t> Record{};
  };
  // The cursor, the field number and the record image (exactly the
  // cursor's record size).
  TBlobRequest UnpackBlobRequest();
  void ReplyRecord(const std::vector<std::uint8_t>& Record);
  std::int32_t BlobGrowthLimit();
  // 11308 when the value would end at NewEnd: beyond 2 GiB, or grown by
  // more than a frame's worth in one request.
  void CheckBlobGrowth(TBlobRequest& Request, TBlobFieldList Fields, std::int64_t NewEnd);
  void DoOpenBlob();
  void DoFreeBlob();
  void DoFreeAllBlobs();
  void DoGetBlob();
  void DoPutBlob();
  void DoTruncateBlob();
  void DoGetBlobSize();

  // --- Filters and streams (filter_stream_requests.cpp) ---------------------
  void DoLoadFromStream();
  void DoSaveToStream();
  void DoAddExprFilter();
  void DoAddCallbackFilter();
  void DoDropFilter();
  void DoActivateFilter();
  void DoDeactivateFilter();

  // --- Statements (statement_requests.cpp) ----------------------------------
  TQueryStatement& UnpackStatement();
  // The rights a SELECT's result database gives its client.
  void SetResultRights(TQueryStatement& Statement, TDataCursor& Result);
  // What a prepare tells of a SELECT's result cursor.
  void PackStatementResult(TQueryStatement& Statement, TDataCursor& Result);
  void SetStatementCallbacks(TQueryStatement& Statement, const TExecuteOptions& Options);
  void DoCreateStatement();
  void DoPrepareStatement();
  void DoExecuteStatement();
  void DoFreeStatement();
  void DoSaveResult();

  // Server procedures, clock, name and description.
  void DoProcedure();
  void DoGetServerName();
  void DoGetServerDesc();
  void DoGetDateTime();
  void DoGetUTCDateTime();

  TMainPortServices& FMain;
  int FFailedLogins = 0;
};

}  // namespace vorlex
