// The record-block requests of the main port: a client reads, refreshes and
// writes whole blocks of records in one round trip each. The arrays of a
// block travel as one item each (records back to back, bookmarks back to
// back); what a client sends must be exactly the counted sizes, and a read
// asks for no more entries than the frame limit lets the reply carry.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// A BLOB field's value item: has-value byte, i32 length, 4 bytes the
// server does not read (clients send zeros).
constexpr std::uint32_t BlobValueItemSize = 9;

[[noreturn]] void RefuseItem() {
  RaiseEngineError(VORLEX_UNCOMPRESS);
}

// The two arrays of a block of Count entries.
struct TBlockArrays {
  TBlockArrays(TDataCursor& Cursor, std::int32_t Count)
      : RecordSize(Cursor.GetRecordSize()),
        BookmarkSize(Cursor.GetBookmarkSize()),
        Records(static_cast<std::size_t>(Count) * RecordSize),
        Bookmarks(static_cast<std::size_t>(Count) * BookmarkSize) {}
  std::uint32_t RecordBytes(std::int32_t Count) const {
    return static_cast<std::uint32_t>(Count) * RecordSize;
  }
  std::uint32_t BookmarkBytes(std::int32_t Count) const {
    return static_cast<std::uint32_t>(Count) * BookmarkSize;
  }
  std::uint32_t RecordSize;
  std::uint32_t BookmarkSize;
  std::vector<std::uint8_t> Records;
  std::vector<char> Bookmarks;
};

}  // namespace

std::int32_t TServerThread::UnpackBlockCount(TDataCursor& Cursor) {
  const auto Count = UnpackValue<std::int32_t>();
  const std::uint64_t Entry =
      static_cast<std::uint64_t>(Cursor.GetRecordSize()) + Cursor.GetBookmarkSize();
  // Both arrays must be in the payload: Count entries and two item lengths.
  if (Count < 0 || Entry * static_cast<std::uint64_t>(Count) + 8 > Remaining()) RefuseItem();
  return Count;
}

std::int32_t TServerThread::BlockEntriesThatFit(TDataCursor& Cursor, std::int32_t Wanted) {
  if (Wanted < 0) RefuseItem();
  const std::uint64_t Entry =
      static_cast<std::uint64_t>(Cursor.GetRecordSize()) + Cursor.GetBookmarkSize();
  // The reply's other items: the result, the cursor info, the count and two
  // item lengths.
  const std::uint64_t Fixed = 256 + Cursor.GetBookmarkSize();
  std::int32_t Fit = 0;
  if (ReplyHasRoom(Fixed)) {
    const std::uint64_t Limit = std::max(Services().FrameLimit, FrameLimitBeforeLogin);
    const std::uint64_t Room = Limit - PackedSize() - Fixed - 4096;
    Fit = static_cast<std::int32_t>(
        std::min<std::uint64_t>(Room / std::max<std::uint64_t>(Entry, 1), 0x7FFFFFFF));
  }
  // A read never fills more entries than the cursor's set holds; one more
  // lets it meet the end as it would with the count asked for.
  return std::min({Wanted, Fit, std::max(Cursor.GetRecordCount(), 0) + 1});
}

void TServerThread::DoReadRecordBlock(std::uint16_t Code) {
  TDataCursor& Cursor = UnpackOpenCursor();
  std::int32_t Start = 0;
  std::int32_t Offset = 0;
  std::vector<char> Bookmark;
  bool ReturnToBookmark = false;
  if (Code == REQUEST_READABSOLUTERECORDBLOCK) Start = UnpackValue<std::int32_t>();
  if (Code == REQUEST_READBOOKMARKRECORDBLOCK) {
    Offset = UnpackValue<std::int32_t>();
    Bookmark.resize(Cursor.GetBookmarkSize());
    UnpackExact(Bookmark.data(), static_cast<std::uint32_t>(Bookmark.size()));
    ReturnToBookmark = UnpackValue<std::uint8_t>() != 0;
  }
  std::int32_t Count = BlockEntriesThatFit(Cursor, UnpackValue<std::int32_t>());
  TBlockArrays Block(Cursor, Count);
  std::uint16_t Result = 0;
  switch (Code) {
    case REQUEST_READNEXTRECORDBLOCK:
      Result = Cursor.ReadNextRecordBlock(Count, Block.Records.data(), Block.Bookmarks.data());
      break;
    case REQUEST_READPRIORRECORDBLOCK:
      Result = Cursor.ReadPriorRecordBlock(Count, Block.Records.data(), Block.Bookmarks.data());
      break;
    case REQUEST_READFIRSTRECORDBLOCK:
      Result = Cursor.ReadFirstRecordBlock(Count, Block.Records.data(), Block.Bookmarks.data());
      break;
    case REQUEST_READLASTRECORDBLOCK:
      Result = Cursor.ReadLastRecordBlock(Count, Block.Records.data(), Block.Bookmarks.data());
      break;
    case REQUEST_READABSOLUTERECORDBLOCK:
      Result = Cursor.ReadAbsoluteRecordBlock(Start, Count, Block.Records.data(),
                                              Block.Bookmarks.data());
      break;
    default:
      Result = Cursor.ReadBookmarkRecordBlock(Offset, Bookmark.data(), ReturnToBookmark, Count,
                                              Block.Records.data(), Block.Bookmarks.data());
      break;
  }
  Count = std::clamp(Count, 0,
                     static_cast<std::int32_t>(Block.Records.size() /
                                               std::max<std::uint32_t>(Block.RecordSize, 1)));
  SetResultCode(0);
  BeginPack();
  PackValue<std::int16_t>(static_cast<std::int16_t>(Result));
  PackCursorInfo(Cursor);
  PackValue<std::int32_t>(Count);
  Pack(Block.Records.data(), Block.RecordBytes(Count));
  Pack(Block.Bookmarks.data(), Block.BookmarkBytes(Count));
  EndPack();
}

void TServerThread::DoRefreshRecordBlock() {
  TDataCursor& Cursor = UnpackOpenCursor();
  const std::int32_t Count = UnpackBlockCount(Cursor);
  TBlockArrays Block(Cursor, Count);
  UnpackExact(Block.Records.data(), Block.RecordBytes(Count));
  UnpackExact(Block.Bookmarks.data(), Block.BookmarkBytes(Count));
  Cursor.RefreshRecordBlock(Count, Block.Records.data(), Block.Bookmarks.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(Cursor);
  Pack(Block.Records.data(), Block.RecordBytes(Count));
  Pack(Block.Bookmarks.data(), Block.BookmarkBytes(Count));
  EndPack();
}

void TServerThread::DoWriteRecordBlock(bool Add) {
  TDataCursor& Cursor = UnpackOpenCursor();
  if (Add)
    CheckInsert(UserName(), *Cursor.GetDirectory());
  else
    CheckUpdate(UserName(), *Cursor.GetDirectory());
  TBlockArrays Block(Cursor, 1);
  UnpackExact(Block.Records.data(), Block.RecordBytes(1));
  UnpackExact(Block.Bookmarks.data(), Block.BookmarkBytes(1));
  // The values are copied out of the request: a callback while the write
  // runs receives its answer into the same buffer.
  const std::uint16_t FieldCount = Cursor.GetFieldCount();
  std::vector<std::vector<std::uint8_t>> Copies(FieldCount);
  std::vector<TBlockFieldValue> Values(FieldCount);
  for (std::uint16_t Pos = 1; Pos <= FieldCount; ++Pos) {
    const TFieldDefinition* Field = Cursor.GetFieldDefinitionByPos(Pos);
    if (Field == nullptr) RefuseHandle();
    const std::uint8_t* Bytes = nullptr;
    TBlockFieldValue& Value = Values[Pos - 1u];
    std::vector<std::uint8_t>& Copy = Copies[Pos - 1u];
    if (Field->DataType == VORLEX_TYPE_BLOB) {
      if (UnpackView(Bytes) != BlobValueItemSize) RefuseItem();
      std::int32_t Length = 0;
      std::memcpy(&Length, Bytes + 1, sizeof Length);
      Value.HasValue = Bytes[0] != 0;
      if (Length < 0 || UnpackView(Bytes) != static_cast<std::uint32_t>(Length)) RefuseItem();
      Copy.assign(Bytes, Bytes + Length);
    } else {
      if (UnpackView(Bytes) != Field->PhysicalSize + 1u) RefuseItem();
      Value.HasValue = Bytes[0] != 0;
      Copy.assign(Bytes + 1, Bytes + 1 + Field->PhysicalSize);
    }
    Value.Bytes = Copy.data();
    Value.Length = static_cast<std::uint32_t>(Copy.size());
  }
  std::int32_t Count = 0;
  if (Add)
    Cursor.AddRecordBlock(Count, Values, Block.Records.data(), Block.Bookmarks.data());
  else
    Cursor.UpdateRecordBlock(Count, Values, Block.Records.data(), Block.Bookmarks.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(Cursor);
  PackValue<std::int32_t>(Count);
  Pack(Block.Records.data(), Block.RecordBytes(1));
  Pack(Block.Bookmarks.data(), Block.BookmarkBytes(1));
  EndPack();
}

void TServerThread::DoDeleteRecordBlock() {
  TDataCursor& Cursor = UnpackOpenCursor();
  CheckDelete(UserName(), *Cursor.GetDirectory());
  const std::int32_t Count = UnpackBlockCount(Cursor);
  TBlockArrays Block(Cursor, Count);
  UnpackExact(Block.Records.data(), Block.RecordBytes(Count));
  UnpackExact(Block.Bookmarks.data(), Block.BookmarkBytes(Count));
  std::int32_t Deleted = 0;
  Cursor.DeleteRecordBlock(Count, Deleted, Block.Records.data(), Block.Bookmarks.data());
  SetResultCode(0);
  BeginPack();
  PackCursorInfo(Cursor);
  PackValue<std::int32_t>(Deleted);
  Pack(Block.Records.data(), Block.RecordBytes(Count));
  EndPack();
}

}  // namespace vorlex
