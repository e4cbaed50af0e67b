// The cursor requests of the main port: a client's cursor has a twin here,
// made, opened, moved, read and written through it, each request naming it
// by its handle. Records, keys and bookmarks from the client must be exactly
// the cursor's sizes; positional requests first put the cursor where the
// client believes it stands.
#include <functional>
#include <memory>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/types/field_types.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The cursor's record size, for buffers sized from it.
std::vector<std::uint8_t> RecordBuffer(TDataCursor& Cursor) {
  // The bytes start as zeros, so a read that fills nothing sends zeros to the client and not
  // leftover memory.
  return std::vector<std::uint8_t>(Cursor.GetRecordSize());
}

std::vector<char> KeyBuffer(TDataCursor& Cursor) {
  // A key from the client must have this full length, even when fewer of its fields are used.
  return std::vector<char>(Cursor.GetKeyLength());
}

}  // namespace

// The common course of requests that only act on a cursor and report where it stands. Positioned
// must match the request: with true, the bookmark and flags are read from it, and a request
// without them would be refused or misread. If Operation raises, no reply has been begun.
void TServerThread::CursorStep(bool Positioned,
                               const std::function<void(TDataCursor&)>& Operation) {
  TDataCursor& Cursor = UnpackOpenCursor();
  if (Positioned) UnpackPosition(Cursor);
  Operation(Cursor);
  ReplyCursorInfo(Cursor);
}

// Called after the operation, so that the client learns the cursor's new state and can send this
// bookmark back as its position.
void TServerThread::ReplyCursorInfo(TDataCursor& Cursor) {
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(Cursor);
  EndPack();
}

// --- Lifecycle ---------------------------------------------------------------------------

void TServerThread::DoCreateCursor() {
  TDataDirectory& Database = UnpackDatabase();
  // Until the release below, this pointer owns the cursor: an exception from HandOut then frees
  // it, where otherwise a cursor without a handle would remain.
  auto Cursor = std::make_unique<TDataCursor>(&Database, true);
  const std::uint32_t Handle = HandOut(*Cursor, THandleKind::Cursor);
  // The database lists the cursor; it is freed by request 170 or with the
  // database.
  Cursor.release();
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint32_t>(Handle);
  EndPack();
}

void TServerThread::DoOpenCursor() {
  // The cursor is normally still closed here, so the open check is left out.
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackText();
  const bool Exclusive = UnpackValue<std::uint8_t>() != 0;
  const bool ReadOnly = UnpackValue<std::uint8_t>() != 0;
  // The right is checked before the cursor is changed, so a refused request leaves its table name
  // and flags as they were.
  CheckRead(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().Exclusive = Exclusive;
  Cursor.Flags().ReadOnly = ReadOnly;
  // Table name and flags must be set by now, since opening works from them.
  Cursor.OpenCursor();
  SetResultCode(0);
  BeginPack();
  // The client reads a table's structure once: with its first cursor on it.
  if (Cursor.GetTable()->GetClientUseCount() == 1 && !Cursor.Flags().IsResultSet &&
      !Cursor.Flags().IsSourceTable)
    PackTableInfo(Cursor);
  // Follows the table's structure when that is sent. The index position comes last, and only in
  // this reply.
  PackCursorInfo(Cursor);
  PackValue<std::uint8_t>(Cursor.GetIndexPos());
  EndPack();
}

// The handle stays known after closing, so the client can open the same cursor again; DoFreeCursor
// is what drops it.
void TServerThread::DoCloseCursor() {
  UnpackCursor().CloseCursor(false);
  ReplyEmpty(0);
}

void TServerThread::DoFreeCursor() {
  const auto Handle = UnpackValue<std::uint32_t>();
  TDataCursor& Cursor = Resolve<TDataCursor>(Handle, THandleKind::Cursor);
  // The handle goes before the object, so that at no time does a known handle lead to a deleted
  // cursor.
  Forget(Handle);
  delete &Cursor;
  ReplyEmpty(0);
}

// --- Moves and reads ----------------------------------------------------------------------

void TServerThread::DoSetIndexName() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // The client's position is put back before the index changes, so that the switch starts from the
  // record the client stands on.
  UnpackPosition(Cursor);
  Cursor.SetIndexName(UnpackText());
  ReplyCursorInfo(Cursor);
}

// The target does not depend on where the cursor stands, so the request carries no position. The
// same holds for DoSetToEnd.
void TServerThread::DoSetToBegin() {
  CursorStep(false, [](TDataCursor& Cursor) { Cursor.SetToBegin(); });
}

void TServerThread::DoSetToEnd() {
  CursorStep(false, [](TDataCursor& Cursor) { Cursor.SetToEnd(); });
}

void TServerThread::DoSetToRecordNumber() {
  // A record number is an absolute target: it follows the handle directly, with no position
  // between.
  TDataCursor& Cursor = UnpackOpenCursor();
  Cursor.SetToRecordNumber(UnpackValue<std::int32_t>());
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoSetToCursor() {
  // The items come as handle and position of the cursor to move, then handle and position of the
  // one to follow. Both are put in place before the move, and the reply describes only the first.
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  TDataCursor& Other = UnpackOpenCursor();
  UnpackPosition(Other);
  Cursor.SetToDataCursor(Other);
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoGetCurrentRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  // The client sends its own copy of the record, and the same buffer takes the answer, so what the
  // read leaves unchanged goes back as it came.
  UnpackExact(Record.data(), static_cast<std::uint32_t>(Record.size()));
  const bool Lock = UnpackValue<std::uint8_t>() != 0;
  const std::uint16_t Result = Cursor.GetCurrentRecord(Record.data(), Lock);
  SetResultCode(0);
  BeginPack();
  // The outcome travels as an item while the result code stays 0, so the client gets the cursor's
  // state and the record even when the outcome is not 0.
  PackValue<std::int16_t>(static_cast<std::int16_t>(Result));
  PackCursorInfo(Cursor);
  Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
  EndPack();
}

void TServerThread::DoCloneCurrentRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  // Unlike DoGetCurrentRecord, no record comes from the client; the buffer starts as zeros and is
  // filled by the cloning.
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  const std::uint16_t Result = Cursor.CloneCurrentRecord(Record.data());
  SetResultCode(0);
  BeginPack();
  PackValue<std::int16_t>(static_cast<std::int16_t>(Result));
  PackCursorInfo(Cursor);
  Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
  // The copies' values, which the client takes without asking: per BLOB
  // field that holds one, in field order.
  if (Result == 0) {
    // The values carry no field number, so field order alone tells the client which value is
    // whose.
    for (std::uint16_t Pos = 1; Pos <= Cursor.GetFieldCount(); ++Pos) {
      const TFieldDefinition* Field = Cursor.GetFieldDefinitionByPos(Pos);
      if (Field == nullptr || Field->DataType != VORLEX_TYPE_BLOB) continue;
      // A field without a valid handle adds no item at all, not even a size.
      if (!Cursor.ValidBlobHandle(Pos, Record.data(), TBlobFieldList::Logical)) continue;
      const std::int32_t Size = Cursor.GetBlobSize(Pos, Record.data(), TBlobFieldList::Logical);
      PackValue<std::int32_t>(Size);
      // The size is sent even when it is 0, but then no value follows. If fields 2 and 5 hold
      // BLOBs of 0 and 300 bytes, the reply gets the size 0, the size 300 and one value of 300
      // bytes.
      if (Size <= 0) continue;
      std::vector<char> Value(static_cast<std::size_t>(Size));
      Cursor.GetBlob(Pos, Record.data(), 0, Value.data(), Size, TBlobFieldList::Logical);
      Pack(Value.data(), static_cast<std::uint32_t>(Size));
    }
  }
  EndPack();
}

void TServerThread::DoReadRecords(bool Forward) {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  // A count of 0 or less is read as 1, so at least one record is tried.
  const std::int32_t Wanted = std::max(UnpackValue<std::int32_t>(), 1);
  // Reading ahead leaves the cursor past what the client has seen: its next
  // positional request puts it back by bookmark.
  if (Wanted > 1) Cursor.Navigation().SetInStepWithClient(false);
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  // One group: result, the ten info items (bookmark included) and a record.
  const std::uint64_t GroupSize =
      4 + 2 + 10 * 4 + 6 * 4 + 8 + Cursor.GetBookmarkSize() + 2 + 4 + Record.size();
  SetResultCode(0);
  BeginPack();
  // Room is asked for the full count and capped at the reply limit. With a 20-byte bookmark and a
  // 100-byte record, a group is 4+2+40+24+8+20+2+4+100 = 204 bytes, so 50 records ask for 10200.
  ReserveReply(GroupSize * static_cast<std::uint64_t>(Wanted));
  for (std::int32_t Read = 0; Read < Wanted; ++Read) {
    // The first group is exempt from the test, so each request makes some progress. Later ones
    // stop when the next would not fit, and the client may then receive fewer records than it
    // wanted.
    if (Read > 0 && !ReplyHasRoom(GroupSize)) break;
    // Cleared for each read, so a read that fails does not send the former record again.
    std::fill(Record.begin(), Record.end(), 0);
    const std::uint16_t Result =
        Forward ? Cursor.GetNextRecord(Record.data()) : Cursor.GetPriorRecord(Record.data());
    PackValue<std::int16_t>(static_cast<std::int16_t>(Result));
    PackCursorInfo(Cursor);
    Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
    // Tested after packing, so the failing read still sends its group, with the result and the
    // cursor's state. With ten wanted and three left to read, the reply holds those three and a
    // fourth that tells why it ended.
    if (Result != 0) break;
  }
  EndPack();
}

// --- Writes -------------------------------------------------------------------------------

void TServerThread::DoAppendRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // Comes before the position is restored and before BLOB buffers are replaced, so a user without
  // the right changes nothing on the cursor.
  CheckInsert(UserName(), *Cursor.GetDirectory());
  UnpackPosition(Cursor);
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  UnpackExact(Record.data(), static_cast<std::uint32_t>(Record.size()));
  const bool Reposition = UnpackValue<std::uint8_t>() != 0;
  // The BLOB values must be in the cursor's buffers before the record that refers to them is
  // written. They are also the last items of the request, behind the flag.
  UnpackBlobBuffers(Cursor, Record.data());
  Cursor.AppendRecord(Record.data(), {.Reposition = Reposition});
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoModifyRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  CheckUpdate(UserName(), *Cursor.GetDirectory());
  UnpackPosition(Cursor);
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  UnpackExact(Record.data(), static_cast<std::uint32_t>(Record.size()));
  // The two flags are told apart only by their order in the request: unlocking first, then
  // repositioning.
  const bool UnlockAfter = UnpackValue<std::uint8_t>() != 0;
  const bool Reposition = UnpackValue<std::uint8_t>() != 0;
  UnpackBlobBuffers(Cursor, Record.data());
  Cursor.ModifyRecord(Record.data(), {.UnlockAfter = UnlockAfter, .Reposition = Reposition});
  ReplyCursorInfo(Cursor);
}

void TServerThread::DoDeleteRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  CheckDelete(UserName(), *Cursor.GetDirectory());
  UnpackPosition(Cursor);
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  // The client's copy of the record goes to DeleteRecord. No BLOB buffers follow it, unlike with
  // appending and modifying.
  UnpackExact(Record.data(), static_cast<std::uint32_t>(Record.size()));
  const bool Reposition = UnpackValue<std::uint8_t>() != 0;
  Cursor.DeleteRecord(Record.data(), {.Reposition = Reposition});
  ReplyCursorInfo(Cursor);
}

// The reply is empty, so the client is told nothing new about the position. The same holds for the
// flush requests.
void TServerThread::DoCancelRecord() {
  UnpackOpenCursor().CancelRecord();
  ReplyEmpty(0);
}

void TServerThread::DoFlushBuffers() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // The five bytes are told apart only by their order, so each is read in a statement of its own
  // and these lines must not be rearranged.
  TCursorFlushOptions Options;
  Options.Force = UnpackValue<std::uint8_t>() != 0;
  Options.Trim = UnpackValue<std::uint8_t>() != 0;
  Options.DataChanged = UnpackValue<std::uint8_t>() != 0;
  Options.IndexChanged = UnpackValue<std::uint8_t>() != 0;
  Options.BlobChanged = UnpackValue<std::uint8_t>() != 0;
  Cursor.FlushBuffers(Options);
  ReplyEmpty(0);
}

void TServerThread::DoFlushOSBuffers() {
  UnpackOpenCursor().FlushOSBuffers();
  ReplyEmpty(0);
}

// The client's position is restored first, and the reply brings the counts and position found
// after the refresh.
void TServerThread::DoRefresh() {
  CursorStep(true, [](TDataCursor& Cursor) { Cursor.Refresh(); });
}

// --- Bookmarks, find, locate and ranges ---------------------------------------------------

void TServerThread::DoSetToBookmark() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // This bookmark is the target and not the client's present place, so UnpackPosition is not used;
  // the two flags behind it are also different ones.
  std::vector<char> Bookmark(Cursor.GetBookmarkSize());
  UnpackExact(Bookmark.data(), static_cast<std::uint32_t>(Bookmark.size()));
  const bool KeepCracks = UnpackValue<std::uint8_t>() != 0;
  const bool NoChangeDetection = UnpackValue<std::uint8_t>() != 0;
  const bool Found = Cursor.SetToBookmark(
      Bookmark.data(), {.KeepCracks = KeepCracks, .NoChangeDetection = NoChangeDetection});
  SetResultCode(0);
  BeginPack();
  // A bookmark that is not found is no error: it is reported as 0, and the cursor info shows where
  // the cursor stands instead.
  PackValue<std::uint8_t>(Found ? 1 : 0);
  PackCursorInfo(Cursor);
  EndPack();
}

void TServerThread::DoFind() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  std::vector<char> Key = KeyBuffer(Cursor);
  UnpackExact(Key.data(), static_cast<std::uint32_t>(Key.size()));
  const auto FieldCount = UnpackValue<std::int32_t>();
  const bool Nearest = UnpackValue<std::uint8_t>() != 0;
  const auto PartialLength = UnpackValue<std::uint16_t>();
  const bool Wanted = UnpackValue<std::uint8_t>() != 0;
  // The count says how many leading key fields take part, so it may not exceed those of the
  // current index: with three key fields, 0 to 3 pass and 4 is refused. The test comes before the
  // key is used.
  if (FieldCount < 0 || FieldCount > Cursor.Tree().GetKeyFieldCount()) RefuseHandle();
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  const bool Found = Cursor.Find(TSearchData::Key, Key.data(), FieldCount,
                                 Nearest ? TFindMode::Nearest : TFindMode::Exact, PartialLength,
                                 Wanted ? Record.data() : nullptr);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Found ? 1 : 0);
  PackCursorInfo(Cursor);
  // Sent whenever the client asked for it, found or not, so the shape of the reply follows from
  // the request alone.
  if (Wanted) Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
  EndPack();
}

void TServerThread::DoLocate() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  const auto FieldCount = UnpackValue<std::uint16_t>();
  TLocateFields Fields{};
  // The array is sent at its full fixed size, whatever the field count says.
  UnpackExact(Fields.data(), static_cast<std::uint32_t>(sizeof(Fields)));
  std::vector<std::uint8_t> Search = RecordBuffer(Cursor);
  UnpackExact(Search.data(), static_cast<std::uint32_t>(Search.size()));
  const bool CaseInsensitive = UnpackValue<std::uint8_t>() != 0;
  const auto PartialLength = UnpackValue<std::uint16_t>();
  const bool Wanted = UnpackValue<std::uint8_t>() != 0;
  // Must come before the loop below, which would otherwise read past the array.
  if (FieldCount == 0 || FieldCount > Fields.size()) RaiseEngineError(VORLEX_UNCOMPRESS);
  // Field positions run from 1 to the cursor's field count. Entries behind the first FieldCount
  // are not looked at.
  for (std::uint16_t I = 0; I < FieldCount; ++I)
    if (Fields[I] == 0 || Fields[I] > Cursor.GetFieldCount()) RefuseHandle();
  // A second buffer, because Search holds the values to look for and must stay intact while the
  // found record is filled in.
  std::vector<std::uint8_t> Record = RecordBuffer(Cursor);
  const bool Found =
      Cursor.Locate(FieldCount, Fields, Search.data(),
                    CaseInsensitive ? TCaseMatch::Insensitive : TCaseMatch::Sensitive,
                    PartialLength, Wanted ? Record.data() : nullptr);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Found ? 1 : 0);
  PackCursorInfo(Cursor);
  if (Wanted) Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
  EndPack();
}

void TServerThread::DoSetRange() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  // The start and end keys both come at full key length, each followed by the number of its fields
  // that count.
  std::vector<char> Start = KeyBuffer(Cursor);
  UnpackExact(Start.data(), static_cast<std::uint32_t>(Start.size()));
  const auto StartCount = UnpackValue<std::int32_t>();
  std::vector<char> End = KeyBuffer(Cursor);
  UnpackExact(End.data(), static_cast<std::uint32_t>(End.size()));
  const auto EndCount = UnpackValue<std::int32_t>();
  const std::int32_t KeyFields = Cursor.Tree().GetKeyFieldCount();
  // The two counts are checked apart and need not be equal: on an index of two fields, a start of
  // one field and an end of two are accepted, while three is refused for either.
  if (StartCount < 0 || StartCount > KeyFields || EndCount < 0 || EndCount > KeyFields)
    RefuseHandle();
  Cursor.SetRange(TSearchData::Key, Start.data(), StartCount, End.data(), EndCount);
  ReplyCursorInfo(Cursor);
}

// The reply after the reset gives the client the record counts and numbers as they stand without
// the range.
void TServerThread::DoResetRange() {
  CursorStep(true, [](TDataCursor& Cursor) { Cursor.ResetRange(); });
}

// --- Locks ---------------------------------------------------------------------------------

void TServerThread::DoLockTable() {
  // Locking answers with fresh cursor info, while unlocking below answers with an empty reply.
  CursorStep(false, [](TDataCursor& Cursor) { Cursor.LockTable(); });
}

void TServerThread::DoUnlockTable() {
  UnpackOpenCursor().UnlockTable();
  ReplyEmpty(0);
}

void TServerThread::DoUnlockRecord() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // The position stands before the record number in the request, so it must be unpacked first.
  UnpackPosition(Cursor);
  Cursor.UnlockRecord(UnpackValue<std::int32_t>());
  ReplyEmpty(0);
}

void TServerThread::DoLockSemaphore(bool Lock) {
  TDataCursor& Cursor = UnpackOpenCursor();
  const auto Number = UnpackValue<std::int32_t>();
  // A lock that is not obtained is an answer and not an error: false goes back as 0 with result
  // code 0.
  const bool Result = Lock ? Cursor.LockSemaphore(Number) : Cursor.UnlockSemaphore(Number);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Result ? 1 : 0);
  EndPack();
}

// --- Table facts ----------------------------------------------------------------------------

void TServerThread::DoGetDataHeader() {
  // The cursor need not be open, as the header is read by table name.
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackText();
  // Checked before the name is set, so a refused name leaves the cursor as it was. An accepted
  // name stays on the cursor after this request.
  Cursor.GetDirectory()->CheckTableName(TableName);
  Cursor.SetTableName(TableName);
  TDataHeader Header;
  std::string Password;
  TTableMaintenance(Cursor).GetDataHeader(Header, Password);
  TTableFileHeaderImage Image{};
  WriteDataHeader(Header, Image.data());
  SetResultCode(0);
  BeginPack();
  Pack(Image.data(), static_cast<std::uint32_t>(Image.size()));
  PackText(Password);
  EndPack();
}

void TServerThread::DoTableExists() {
  TDataDirectory& Database = UnpackDatabase();
  const std::string TableName = UnpackText();
  // The client's name is checked before it is used to look for the table. No cursor is needed,
  // only the database.
  Database.CheckTableName(TableName);
  const bool Exists = Database.DataTableExists(TableName, false, false);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Exists ? 1 : 0);
  EndPack();
}

void TServerThread::DoTableSize() {
  TDataCursor& Cursor = UnpackOpenCursor();
  // Asked before the reply is begun, so an exception here leaves no half-packed reply. The size
  // has 64 bits, unlike the record counts.
  const std::int64_t Size = Cursor.GetTableSize();
  SetResultCode(0);
  BeginPack();
  PackValue<std::int64_t>(Size);
  EndPack();
}

void TServerThread::DoTextIndexParams() {
  TDataCursor& Cursor = UnpackOpenCursor();
  SetResultCode(0);
  BeginPack();
  // The parameters are fetched inside the packing, so the reply is already begun when the cursor
  // is asked for them.
  PackTextIndexParams(Cursor);
  EndPack();
}

}  // namespace vorlex
