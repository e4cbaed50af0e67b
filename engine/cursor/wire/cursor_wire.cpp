/*
 * Turns the operations of a remote cursor into requests on its session's connection. Typically a
 * method packs the cursor's position and its arguments, runs the exchange, reads the items in
 * reply order and lets the cursor info bring the cursor's numbers, bookmark and crack flags up to
 * date. That state feeds the next request, because PackPosition sends the bookmark received last.
 * Next and prior reads differ: they are served from a saved reply while it lasts, and a request
 * that may move the cursor makes that reply stale. Posts also carry changed BLOB values and may
 * read the stored record back.
 */
#include "engine/cursor/wire/cursor_wire.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/cursor/wire/blob_wire.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The saved reply as a source of cursor infos.
class TSavedReplySource : public TCursorInfoSource {
 public:
  // Holds a reference only, so the state must outlive the source. Each view moves the state's own
  // read position, which lets ReadAhead go on with the record right after the cursor info.
  explicit TSavedReplySource(TRemoteCursorState& State) : FState(State) {}
  std::uint32_t View(const std::uint8_t*& Bytes) override { return FState.LocalUnpackView(Bytes); }

 private:
  TRemoteCursorState& FState;
};

// The first server version that reads the data-loss byte of an added index.
constexpr std::int64_t IndexDataLossVersion = 42500;

std::uint8_t Flag(bool Value) {
  return Value ? 1 : 0;
}

// Has no fields: everything that lasts between calls lives in the cursor, so one object serves all
// cursors.
class TRemoteCursorWire final : public TRemoteCursorRequests {
 public:
  // --- Lifecycle -------------------------------------------------------------
  void CreateCursor(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_CREATECURSOR);
    X.PackValue<std::uint32_t>(Cursor.GetDirectory()->RemoteHandle);
    X.Run();
    // Later requests of this cursor begin with this handle, so creation has to come before them.
    Cursor.Identity().SetRemoteHandle(X.UnpackValue<std::uint32_t>());
  }

  void OpenCursor(TDataCursor& Cursor) override {
    TRemoteCursorState& Remote = Cursor.RemoteState();
    // When a statement has already received the reply, the exchange neither locks nor sends, and
    // the table name and flags below must not be packed.
    TCursorExchange X(Cursor, REQUEST_OPENCURSOR, {.Continue = Remote.AlreadyReplied});
    const TCursorFlags& Flags = Cursor.Flags();
    if (!Remote.AlreadyReplied) {
      X.PackText(Cursor.GetTableName());
      X.PackValue<std::uint8_t>(Flag(Flags.Exclusive));
      X.PackValue<std::uint8_t>(Flag(Flags.ReadOnly));
    }
    // For a reply already received this sends nothing, but it still raises an error that the reply
    // carries.
    X.Run();
    // The table's description comes at this session's first use of it; a
    // later cursor finds it in the table object.
    const TDataTable& Table = *Cursor.GetTable();
    if (Remote.AlreadyReplied) {
      // A statement's result: the reply itself says whether it describes
      // the table, and a description other cursors of this client use
      // already stays as it is.
      if (X.NextIsStaticTableInfo()) {
        if (Table.GetUseCount() > 1)
          X.SkipStaticTableInfo();
        else
          X.UnpackStaticTableInfo();
      }
    } else if (Flags.IsResultSet != Flags.IsSourceTable || Table.GetClientUseCount() == 1) {
      // The table description is expected when exactly one of the two flags is set or when this is
      // the table's first use by the client. The test must match what the server sends: reading a
      // description that is not there would consume the cursor info.
      X.UnpackStaticTableInfo();
    }
    X.UnpackCursorInfo();
    Remote.OpenIndexPosition = X.UnpackValue<std::uint8_t>();
    // Cleared only after the whole reply was read, so that a later open of this cursor sends a
    // request of its own.
    Remote.AlreadyReplied = false;
  }

  void CloseCursor(TDataCursor& Cursor) override {
    // Kept outside the exchange's scope: the failure is rethrown after the exchange has ended and
    // given up the session's request lock.
    std::exception_ptr Refused;
    try {
      TCursorExchange X(Cursor, REQUEST_CLOSECURSOR);
      try {
        // A failure counts only if a reply arrived. Without one the connection was lost, and the
        // close is treated as done.
        X.Run();
      } catch (const EVORLEXEngineError& E) {
        // A server that no longer knows the cursor (it started again) has
        // nothing of it to close.
        if (X.Replied() && E.ErrorCode != VORLEX_REMOTEINVREQUEST)
          Refused = std::current_exception();
      } catch (...) {
        // Failures of other types follow the same rule: kept after a reply, dropped without one.
        if (X.Replied()) Refused = std::current_exception();
      }
    } catch (...) {
      // No connection, nor one to be made again: the server closes the
      // cursor with the session.
    }
    if (Refused) std::rethrow_exception(Refused);
  }

  void FreeCursor(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_FREECURSOR);
    X.Run();
  }

  // --- Moves and reads ---------------------------------------------------------
  void SetToBegin(TDataCursor& Cursor) override { Move(Cursor, REQUEST_SETTOBEGIN); }
  void SetToEnd(TDataCursor& Cursor) override { Move(Cursor, REQUEST_SETTOEND); }

  bool SetToRecordNumber(TDataCursor& Cursor, std::int32_t N) override {
    {
      // The inner block ends the exchange, and with it the hold on the request lock, before the
      // cursor is asked where it stands.
      TCursorExchange X(Cursor, REQUEST_SETTORECNO);
      X.PackValue<std::int32_t>(N);
      X.Run();
      X.UnpackCursorInfo();
    }
    // The reply carries no answer: the cursor's new state gives it, as a
    // local cursor's would.
    if (Cursor.GetIsPhysicalNavigation()) return !Cursor.GetAtBOF() && !Cursor.GetAtEOF();
    // Asking for record 7 in a set that leaves the cursor on record 5 gives false, though the
    // cursor has moved.
    return Cursor.GetRecordNumber() == N;
  }

  std::uint16_t GetNextRecord(TDataCursor& Cursor, std::uint8_t* Buffer) override {
    // The request code also names the direction of the saved block, so a prior read after a next
    // read never takes records from the wrong one.
    return ReadAhead(Cursor, REQUEST_GETNEXTRECORD, Buffer);
  }
  std::uint16_t GetPriorRecord(TDataCursor& Cursor, std::uint8_t* Buffer) override {
    return ReadAhead(Cursor, REQUEST_GETPRIORRECORD, Buffer);
  }

  std::uint16_t GetCurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer) override {
    return CurrentRecord(Cursor, Buffer, false);
  }

  void SetToDataCursor(TDataCursor& Cursor, TDataCursor& Other) override {
    TCursorExchange X(Cursor, REQUEST_SETTOCURSOR);
    X.PackPosition();
    // The other cursor's handle and position follow this cursor's own, so the server can tell the
    // target from the cursor to move.
    X.PackOtherPosition(Other);
    X.Run();
    X.UnpackCursorInfo();
  }

  bool SetToBookmark(TDataCursor& Cursor, const char* Bookmark,
                     const TBookmarkMoveOptions& Options) override {
    TCursorExchange X(Cursor, REQUEST_SETTOBOOKMARK);
    // Bookmark must hold a full bookmark of this cursor's current size. The cursor's own position
    // is not sent, as the bookmark replaces it.
    X.Pack(Bookmark, Cursor.GetBookmarkSize());
    X.PackValue<std::uint8_t>(Flag(Options.KeepCracks));
    X.PackValue<std::uint8_t>(Flag(Options.NoChangeDetection));
    X.Run();
    // The one-byte answer stands before the cursor info, whose first item is four bytes; the other
    // order would fail the size checks.
    const bool Result = X.UnpackValue<std::uint8_t>() != 0;
    X.UnpackCursorInfo();
    return Result;
  }

  void SetIndexName(TDataCursor& Cursor, const std::string& Name) override {
    TCursorExchange X(Cursor, REQUEST_SETINDEXNAME);
    X.PackPosition();
    X.PackText(Name);
    X.Run();
    X.UnpackCursorInfo();
  }

  // --- Locks, buffers and sizes ------------------------------------------------
  void LockTable(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_LOCKTABLE);
    X.Run();
    X.UnpackCursorInfo();
  }
  // The reply has no cursor info, so the cursor's numbers stay as they are, and the code is one
  // that keeps a read-ahead block valid.
  void UnlockTable(TDataCursor& Cursor) override { NoItems(Cursor, REQUEST_UNLOCKTABLE); }
  void UnlockRecord(TDataCursor& Cursor, std::int32_t N) override {
    TCursorExchange X(Cursor, REQUEST_UNLOCKRECORD);
    X.PackPosition();
    X.PackValue<std::int32_t>(N);
    X.Run();
  }
  bool LockSemaphore(TDataCursor& Cursor, std::int32_t N) override {
    return Semaphore(Cursor, REQUEST_LOCKSEMAPHORE, N);
  }
  bool UnlockSemaphore(TDataCursor& Cursor, std::int32_t N) override {
    return Semaphore(Cursor, REQUEST_UNLOCKSEMAPHORE, N);
  }
  void FlushBuffers(TDataCursor& Cursor, const TCursorFlushOptions& Options) override {
    TCursorExchange X(Cursor, REQUEST_FLUSHBUFFERS);
    // Five one-byte items whose order is their only meaning: with just Force and BlobChanged set
    // they go out as 1, 0, 0, 0, 1.
    for (const bool Each : {Options.Force, Options.Trim, Options.DataChanged, Options.IndexChanged,
                            Options.BlobChanged})
      X.PackValue<std::uint8_t>(Flag(Each));
    X.Run();
  }
  void FlushOSBuffers(TDataCursor& Cursor) override { NoItems(Cursor, REQUEST_FLUSHOSBUFFERS); }
  std::int64_t GetTableSize(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_TABLESIZE);
    X.Run();
    return X.UnpackValue<std::int64_t>();
  }

  // --- Index management ------------------------------------------------------------
  void AddIndex(TDataCursor& Cursor, const TIndexDefinition& Definition,
                const TRemoteAddIndex& Request, const TLocalChange& ApplyLocally) override {
    TCursorExchange X(Cursor,
                      Request.Primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX);
    X.PackPosition();
    // The definition travels as its fixed-size byte image, zeroed first so that bytes the writer
    // leaves alone are 0.
    TIndexDefinitionImage Image{};
    WriteIndexDefinition(Definition, Image.data());
    X.Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
    X.PackValue<std::uint8_t>(Flag(Request.WantProgress));
    // Older servers read no data-loss byte and never ask.
    if (Cursor.GetDataSession()->RemoteVersion >= IndexDataLossVersion)
      X.PackValue<std::uint8_t>(Flag(Request.WantDataLost));
    X.Run();
    // Runs only after the server has accepted the index, so a refusal raised by Run leaves this
    // side's description unchanged. The cursor info comes after it and is applied to the changed
    // table.
    ApplyLocally();
    X.UnpackCursorInfo();
  }
  void DeleteIndex(TDataCursor& Cursor, const std::string& Name,
                   const TLocalChange& ApplyLocally) override {
    TCursorExchange X(Cursor, REQUEST_DELETEINDEX);
    X.PackPosition();
    X.PackText(Name);
    X.Run();
    // As in AddIndex, the server's success comes first, then the local change, then the cursor
    // info.
    ApplyLocally();
    X.UnpackCursorInfo();
  }
  void DeleteAllIndexes(TDataCursor& Cursor, const TLocalChange& ApplyLocally) override {
    TCursorExchange X(Cursor, REQUEST_DELETEALLINDEXES);
    X.PackPosition();
    X.Run();
    ApplyLocally();
    X.UnpackCursorInfo();
  }

  // --- Refresh, edits and posts --------------------------------------------------
  void Refresh(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_REFRESH);
    X.PackPosition();
    X.Run();
    X.UnpackCursorInfo();
  }

  std::uint16_t EditCurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer) override {
    return CurrentRecord(Cursor, Buffer, true);
  }

  void AppendRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool Reposition) override {
    TCursorExchange X(Cursor, REQUEST_APPENDRECORD);
    X.PackPosition();
    // The record goes with the server's handles in its BLOB fields, and PackChangedBlobs names the
    // same values by handle further on in the request.
    PackPostedRecord(X, Cursor, Buffer);
    X.PackValue<std::uint8_t>(Flag(Reposition));
    PackChangedBlobs(X, Cursor, Buffer);
    X.Run();
    // Reached only when the post succeeded. The result says whether values still open here were
    // given new chains that this side does not know yet.
    const bool NewChains = Cursor.Blobs().RemotePostDone(Buffer);
    // Must come before TakeStoredBlocks, which needs the slot number from this info and runs a
    // second exchange on the same connection while this one is still in scope.
    X.UnpackCursorInfo();
    // An append leaves the server on the new record, repositioned or not.
    if (NewChains) TakeStoredBlocks(Cursor, Buffer, false);
  }

  void ModifyRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool UnlockAfter,
                    bool Reposition) override {
    TCursorExchange X(Cursor, REQUEST_MODIFYRECORD);
    X.PackPosition();
    PackPostedRecord(X, Cursor, Buffer);
    X.PackValue<std::uint8_t>(Flag(UnlockAfter));
    X.PackValue<std::uint8_t>(Flag(Reposition));
    PackChangedBlobs(X, Cursor, Buffer);
    X.Run();
    // A failed modify never gets here, so the changed values stay marked as they were and can be
    // posted again.
    const bool NewChains = Cursor.Blobs().RemotePostDone(Buffer);
    X.UnpackCursorInfo();
    // A modify leaves the server on the record it wrote.
    if (NewChains) TakeStoredBlocks(Cursor, Buffer, true);
  }

  void DeleteRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool Reposition) override {
    TCursorExchange X(Cursor, REQUEST_DELETERECORD);
    X.PackPosition();
    X.Pack(Buffer, Cursor.GetRecordSize());
    X.PackValue<std::uint8_t>(Flag(Reposition));
    X.Run();
    X.UnpackCursorInfo();
  }

  // Reads nothing back, so the numbers and bookmark held for the cursor stay those of the last
  // cursor info.
  void CancelRecord(TDataCursor& Cursor) override { NoItems(Cursor, REQUEST_CANCELRECORD); }

  // --- Find, locate and ranges ---------------------------------------------------
  bool Find(TDataCursor& Cursor, const char* Key, std::int32_t FieldCount, bool Nearest,
            std::uint16_t PartialLength, std::uint8_t* Result) override {
    TCursorExchange X(Cursor, REQUEST_FIND);
    X.PackPosition();
    // The whole key buffer is sent however few fields are searched; FieldCount and PartialLength
    // tell the server how much of it counts.
    X.Pack(Key, Cursor.GetKeyLength());
    X.PackValue<std::int32_t>(FieldCount);
    X.PackValue<std::uint8_t>(Flag(Nearest));
    X.PackValue<std::uint16_t>(PartialLength);
    // Tells the server whether a record is wanted. FoundReply reads one under the same condition,
    // and the two must agree.
    X.PackValue<std::uint8_t>(Flag(Result != nullptr));
    X.Run();
    return FoundReply(Cursor, X, Result);
  }

  bool Locate(TDataCursor& Cursor, std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
              const std::uint8_t* Search, bool CaseInsensitive, std::uint16_t PartialLength,
              std::uint8_t* Result) override {
    TCursorExchange X(Cursor, REQUEST_LOCATE);
    X.PackPosition();
    X.PackValue<std::uint16_t>(FieldCount);
    // The array always goes out at its full 256 bytes, so FieldNumbers must point to 128 entries
    // even when FieldCount is 2.
    X.Pack(FieldNumbers, LocateFieldNumbersSize);
    X.Pack(Search, Cursor.GetRecordSize());
    X.PackValue<std::uint8_t>(Flag(CaseInsensitive));
    X.PackValue<std::uint16_t>(PartialLength);
    X.PackValue<std::uint8_t>(Flag(Result != nullptr));
    X.Run();
    return FoundReply(Cursor, X, Result);
  }

  void SetRange(TDataCursor& Cursor, const char* StartKey, std::int32_t StartFieldCount,
                const char* EndKey, std::int32_t EndFieldCount) override {
    TCursorExchange X(Cursor, REQUEST_SETRANGE);
    X.PackPosition();
    // Both keys are sent at full key length, and the field counts say how many leading fields
    // bound each end.
    X.Pack(StartKey, Cursor.GetKeyLength());
    X.PackValue<std::int32_t>(StartFieldCount);
    X.Pack(EndKey, Cursor.GetKeyLength());
    X.PackValue<std::int32_t>(EndFieldCount);
    X.Run();
    X.UnpackCursorInfo();
  }

  void ResetRange(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_RESETRANGE);
    X.PackPosition();
    X.Run();
    X.UnpackCursorInfo();
  }

  // --- Full-text parameters ------------------------------------------------------
  TRemoteTextIndexParams GetTextIndexParams(TDataCursor& Cursor) override {
    TCursorExchange X(Cursor, REQUEST_TEXTINDEXPARAMS);
    X.Run();
    return UnpackTextIndexParams(Cursor, X);
  }

  // --- Record blocks -------------------------------------------------------------
  std::uint16_t ReadRecordBlock(TDataCursor& Cursor, const TRemoteBlockRead& Read,
                                std::int32_t& Count, std::uint8_t* Records,
                                char* Bookmarks) override {
    // The kind's numeric value is the index, so this order must follow the enumerators of
    // TRemoteBlockKind, and a new kind needs its entry here.
    static constexpr std::uint16_t Codes[] = {
        REQUEST_READNEXTRECORDBLOCK,     REQUEST_READPRIORRECORDBLOCK,
        REQUEST_READFIRSTRECORDBLOCK,    REQUEST_READLASTRECORDBLOCK,
        REQUEST_READABSOLUTERECORDBLOCK, REQUEST_READBOOKMARKRECORDBLOCK};
    TCursorExchange X(Cursor, Codes[static_cast<int>(Read.Kind)]);
    if (Read.Kind == TRemoteBlockKind::Absolute) X.PackValue<std::int32_t>(Read.RecordNumber);
    if (Read.Kind == TRemoteBlockKind::Bookmark) {
      X.PackValue<std::int32_t>(Read.Offset);
      X.Pack(Read.Bookmark, Cursor.GetBookmarkSize());
      X.PackValue<std::uint8_t>(Flag(Read.ReturnToBookmark));
    }
    // Count is both the request and the answer; the number asked for is kept to check the answer
    // against.
    const std::int32_t Wanted = Count;
    X.PackValue<std::int32_t>(Wanted);
    X.Run();
    const auto Result = X.UnpackValue<std::uint16_t>();
    X.UnpackCursorInfo();
    const auto Read_ = X.UnpackValue<std::int32_t>();
    // A server answers with at most what was asked for.
    if (Read_ < 0 || Read_ > Wanted) RaiseShortReply(Cursor);
    // Set only once it is known to lie between 0 and Wanted, the room the caller's two buffers
    // must have.
    Count = Read_;
    // All records come as one item: 3 records of 100 bytes must be exactly 300 bytes long. The
    // bookmarks follow in the same way.
    X.UnpackExact(Records, static_cast<std::uint32_t>(Count) * Cursor.GetRecordSize());
    X.UnpackExact(Bookmarks, static_cast<std::uint32_t>(Count) * Cursor.GetBookmarkSize());
    // A nonzero result does not discard the block: Count, records and bookmarks are filled in
    // either way.
    return Result;
  }

  void RefreshRecordBlock(TDataCursor& Cursor, std::int32_t Count, std::uint8_t* Records,
                          char* Bookmarks) override {
    TCursorExchange X(Cursor, REQUEST_REFRESHRECORDBLOCK);
    const std::uint32_t RecordBytes = static_cast<std::uint32_t>(Count) * Cursor.GetRecordSize();
    const std::uint32_t BookmarkBytes =
        static_cast<std::uint32_t>(Count) * Cursor.GetBookmarkSize();
    X.PackValue<std::int32_t>(Count);
    X.Pack(Records, RecordBytes);
    X.Pack(Bookmarks, BookmarkBytes);
    X.Run();
    X.UnpackCursorInfo();
    // The refreshed block overwrites the caller's buffers in place and must have the same sizes as
    // the one sent, so no record can drop out of it.
    X.UnpackExact(Records, RecordBytes);
    X.UnpackExact(Bookmarks, BookmarkBytes);
  }

  void AddRecordBlock(TDataCursor& Cursor, std::int32_t& Count, TBlockFieldValues Values,
                      std::uint8_t* Record, char* Bookmark) override {
    BlockWrite(Cursor, REQUEST_ADDRECORDBLOCK, Count, Values, Record, Bookmark);
  }

  void UpdateRecordBlock(TDataCursor& Cursor, std::int32_t& Count, TBlockFieldValues Values,
                         std::uint8_t* Record, char* Bookmark) override {
    BlockWrite(Cursor, REQUEST_UPDATERECORDBLOCK, Count, Values, Record, Bookmark);
  }

  void DeleteRecordBlock(TDataCursor& Cursor, std::int32_t Count, std::int32_t& Deleted,
                         std::uint8_t* Records, char* Bookmarks) override {
    TCursorExchange X(Cursor, REQUEST_DELETERECORDBLOCK);
    const std::uint32_t RecordBytes = static_cast<std::uint32_t>(Count) * Cursor.GetRecordSize();
    X.PackValue<std::int32_t>(Count);
    X.Pack(Records, RecordBytes);
    X.Pack(Bookmarks, static_cast<std::uint32_t>(Count) * Cursor.GetBookmarkSize());
    X.Run();
    X.UnpackCursorInfo();
    // The records come back at the full Count whatever number was deleted, while the bookmarks are
    // sent but not returned.
    Deleted = X.UnpackValue<std::int32_t>();
    X.UnpackExact(Records, RecordBytes);
  }

 private:
  // 128 field numbers of 16 bits.
  static constexpr std::uint32_t LocateFieldNumbersSize = 256;

  // The new chains a post gave values the caller still holds open: the
  // reply of a post names none, so the record the server stands on is
  // read back, and taken only when it is the posted one. A modified record
  // is known by the caller's slot and record ID; an appended one by the
  // slot the post's reply names (its record ID is the server's).
  static void TakeStoredBlocks(TDataCursor& Cursor, const std::uint8_t* Buffer, bool Modified) {
    // An append takes its slot from the cursor info just unpacked, a modify from the caller's own
    // buffer.
    const std::int32_t Posted =
        Modified ? TCursorRecords::GetRecordNo(Buffer) : Cursor.RemoteState().PhysicalNumber;
    // Without a positive slot number there is nothing to compare the record with, so no request is
    // made.
    if (Posted <= 0) return;
    std::vector<std::uint8_t> Stored(Cursor.GetRecordSize());
    // Reads into a scratch buffer and without a lock, so the caller's record is untouched. A
    // nonzero result leaves its open values as they are.
    if (CurrentRecord(Cursor, Stored.data(), false) != 0) return;
    if (TCursorRecords::GetRecordNo(Stored.data()) != Posted) return;
    // A slot number alone does not identify a record, since a slot can be used again; the record
    // ID tells the two apart.
    if (Modified &&
        TCursorRecords::GetRecordID(Stored.data()) != TCursorRecords::GetRecordID(Buffer))
      return;
    Cursor.Blobs().TakeStoredBlocks(Buffer, Stored.data());
  }

  // The record to write, its open BLOBs named by the server's handles.
  static void PackPostedRecord(TCursorExchange& X, TDataCursor& Cursor,
                               const std::uint8_t* Buffer) {
    // A copy with the handles put in, so the caller's buffer keeps its own values.
    const std::vector<std::uint8_t> Image = Cursor.Blobs().ServerImage(Buffer);
    X.Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
  }

  // For moves that need no starting point: no position is packed, and the reply is a cursor info
  // alone.
  static void Move(TDataCursor& Cursor, std::uint16_t Code) {
    TCursorExchange X(Cursor, Code);
    X.Run();
    X.UnpackCursorInfo();
  }

  static void NoItems(TDataCursor& Cursor, std::uint16_t Code) {
    TCursorExchange X(Cursor, Code);
    X.Run();
  }

  static bool Semaphore(TDataCursor& Cursor, std::uint16_t Code, std::int32_t N) {
    TCursorExchange X(Cursor, Code);
    X.PackValue<std::int32_t>(N);
    X.Run();
    // The answer comes back as a plain result, so a semaphore that could not be taken gives false
    // rather than an exception.
    return X.UnpackValue<std::uint8_t>() != 0;
  }

  static std::uint16_t CurrentRecord(TDataCursor& Cursor, std::uint8_t* Buffer, bool Lock) {
    const std::uint16_t Size = Cursor.GetRecordSize();
    TCursorExchange X(Cursor, REQUEST_GETCURRECORD);
    X.PackPosition();
    if (Buffer != nullptr) {
      X.Pack(Buffer, Size);
    } else {
      // The request has a record item in any case, so a caller without a buffer sends zeros of the
      // record's size.
      const std::vector<std::uint8_t> Empty(Size);
      X.Pack(Empty.data(), Size);
    }
    // The only difference between reading the current record and starting to edit it.
    X.PackValue<std::uint8_t>(Flag(Lock));
    X.Run();
    const auto Result = X.UnpackValue<std::uint16_t>();
    X.UnpackCursorInfo();
    if (Buffer != nullptr)
      X.UnpackExact(Buffer, Size);
    else
      X.SkipExact(Size);
    // The record item is present with a failing result too. It is unpacked to keep the reply in
    // step, then cleared so that the caller does not take it for a record.
    if (Result != 0 && Buffer != nullptr) Cursor.ClearRecord(Buffer);
    return Result;
  }

  static bool FoundReply(TDataCursor& Cursor, TCursorExchange& X, std::uint8_t* Result) {
    const bool Found = X.UnpackValue<std::uint8_t>() != 0;
    X.UnpackCursorInfo();
    // Read whether or not the search succeeded: the reply's shape depends on the request's flag
    // and not on Found.
    if (Result != nullptr) X.UnpackExact(Result, Cursor.GetRecordSize());
    return Found;
  }

  // Next and prior reads take their records from a saved reply of several,
  // asking the server again only when that reply is used up or when a
  // request since may have moved the server cursor.
  static std::uint16_t ReadAhead(TDataCursor& Cursor, std::uint16_t Code, std::uint8_t* Buffer) {
    TRemoteCursorState& Remote = Cursor.RemoteState();
    // With a read-ahead of 10 and ten records sent back, the first call asks the server and the
    // next nine are served from here. Any code recorded in between differs from Code and forces a
    // new request.
    if (Remote.LastRequestCode != Code || Remote.RemainingLocalReplySize() == 0) {
      // Dropped before the exchange records the new code. If the request then failed with the old
      // block still in place, the next call would take it for a block of this direction.
      Remote.DropSavedReply();
      TCursorExchange X(Cursor, Code);
      // The position is that of the record handed out last, not the end of the block the server
      // sent, so a change of direction after two of ten records starts from the second.
      X.PackPosition();
      X.PackValue<std::int32_t>(Remote.RemoteReadAhead < 1 ? 1 : Remote.RemoteReadAhead);
      // Keeps the reply in the cursor's state before raising any error, so the records remain
      // readable after the exchange ends.
      X.Run(true);
    }
    const auto Result = Remote.LocalUnpackValue<std::uint16_t>();
    TSavedReplySource Source(Remote);
    // Each saved record has its own cursor info, applied only when that record is handed out; the
    // cursor thus appears to move one record at a time.
    UnpackCursorInfo(Cursor, Source);
    const std::uint8_t* Record = nullptr;
    const std::uint32_t Size = Remote.LocalUnpackView(Record);
    if (Size != Cursor.GetRecordSize()) RaiseShortReply(Cursor);
    if (Buffer != nullptr) {
      // Past the end or on another failing result the item is still consumed, but the caller gets
      // a cleared record.
      if (Result == 0)
        std::memcpy(Buffer, Record, Size);
      else
        Cursor.ClearRecord(Buffer);
    }
    return Result;
  }

  static TRemoteTextIndexParams UnpackTextIndexParams(TDataCursor& Cursor, TCursorExchange& X) {
    TRemoteTextIndexParams Params;
    const auto Count = X.UnpackValue<std::int32_t>();
    // A negative count means no word list at all, while 0 means a list that is empty.
    Params.HasWords = Count >= 0;
    // Each word is an item of its own: no more words than the reply holds.
    if (Count > 0 && static_cast<std::uint32_t>(Count) >
                         X.Connection().RemainingReplySize() / sizeof(std::uint32_t))
      RaiseShortReply(Cursor);
    // With 40 bytes left in the reply a count of 11 was refused above, as each word needs at least
    // its four-byte length. A negative count skips the loop and goes straight to the character
    // sets.
    for (std::int32_t Word = 0; Word < Count; ++Word) Params.StopWords.push_back(X.UnpackText());
    Params.SpaceChars = X.UnpackText();
    Params.IncludeChars = X.UnpackText();
    return Params;
  }

  // Shared by adding and updating a block. Count is output only: the number passed in is not sent,
  // and the server's number replaces it.
  static void BlockWrite(TDataCursor& Cursor, std::uint16_t Code, std::int32_t& Count,
                         TBlockFieldValues Values, std::uint8_t* Record, char* Bookmark) {
    const std::uint16_t RecordSize = Cursor.GetRecordSize();
    const std::uint16_t BookmarkSize = Cursor.GetBookmarkSize();
    TCursorExchange X(Cursor, Code);
    X.Pack(Record, RecordSize);
    X.Pack(Bookmark, BookmarkSize);
    const std::uint16_t FieldCount = Cursor.GetFieldCount();
    for (std::uint16_t FieldNo = 1; FieldNo <= FieldCount; ++FieldNo) {
      // Field numbers start at 1 and the list at 0. Fields past the end of a shorter list go out
      // with a default value, so the server still gets an entry for every field.
      const TBlockFieldValue Value =
          FieldNo <= Values.size() ? Values[FieldNo - 1] : TBlockFieldValue{};
      const TFieldDefinition* Field = Cursor.GetFieldDefinition(FieldNo);
      if (Field != nullptr && Field->DataType == VORLEX_TYPE_BLOB) {
        // The address slot is the server's to fill: a client sends zeros.
        std::uint8_t Head[9] = {};
        // Byte 0 is the flag, bytes 1 to 4 hold the length and bytes 5 to 8 stay zero.
        Head[0] = Flag(Value.HasValue);
        // A field without a value announces 0 whatever its Length says, which keeps the bytes item
        // below empty.
        const std::int32_t Length = Value.HasValue ? static_cast<std::int32_t>(Value.Length) : 0;
        std::memcpy(Head + 1, &Length, sizeof Length);
        X.Pack(Head, sizeof Head);
        // Packed even when empty, so a BLOB field always takes two items here, unlike an empty
        // value in PackChangedBlobs.
        X.Pack(Value.Bytes, static_cast<std::uint32_t>(Length));
        continue;
      }
      const std::uint16_t Size = Field != nullptr ? Field->PhysicalSize : 0;
      // The flag, then the field at its full physical size, zero-filled. For a 20-byte field 5
      // given bytes make an item of 21 with 15 zeros at its end, and of 30 given bytes only the
      // first 20 are copied.
      std::vector<std::uint8_t> Item(1u + Size, 0);
      Item[0] = Flag(Value.HasValue);
      if (Value.HasValue && Value.Bytes != nullptr)
        std::memcpy(Item.data() + 1, Value.Bytes, std::min<std::uint32_t>(Value.Length, Size));
      X.Pack(Item.data(), static_cast<std::uint32_t>(Item.size()));
    }
    X.Run();
    X.UnpackCursorInfo();
    Count = X.UnpackValue<std::int32_t>();
    // The server's record and bookmark replace the ones that were sent, so both buffers must be
    // writable at full size.
    X.UnpackExact(Record, RecordSize);
    X.UnpackExact(Bookmark, BookmarkSize);
  }
};

}  // namespace

void InstallRemoteCursorWire() {
  // Static because the cursor code keeps using the installed pointer after this returns; calling
  // again installs the same object.
  static TRemoteCursorWire Wire;
  InstallRemoteCursorRequests(&Wire);
  // The posts carry BLOB values: the BLOB road comes with the cursor's.
  InstallRemoteBlobWire();
}

}  // namespace vorlex
