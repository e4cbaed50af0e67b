// The main port's BLOB requests on a client's server cursor: open, read,
// write, truncate, measure and free BLOB values. Each carries the field
// number and the record image whose BLOB field names the value; the image
// must be exactly the cursor's record size. What one request may make the
// server hold or grow stays within the frame limit.
#include <cstdint>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/blobfile/blob_buffer.h"

namespace vorlex {

namespace {

// Any nonzero byte selects Physical, so no value from the wire is refused here.
TBlobFieldList FieldListOf(std::uint8_t Physical) {
  return Physical != 0 ? TBlobFieldList::Physical : TBlobFieldList::Logical;
}

}  // namespace

// Reads the part that the requests on a single value begin with, in wire order. The cursor has to
// come first, because its record size tells how many bytes of image follow; callers then unpack
// their own arguments from where this stops.
TServerThread::TBlobRequest TServerThread::UnpackBlobRequest() {
  TBlobRequest Request{.Cursor = UnpackOpenCursor()};
  Request.FieldNo = UnpackValue<std::uint16_t>();
  Request.Record.resize(Request.Cursor.GetRecordSize());
  UnpackExact(Request.Record.data(), static_cast<std::uint32_t>(Request.Record.size()));
  return Request;
}

// Sends back the image the cursor call worked on, so that a change made to its BLOB field by a
// write or truncation reaches the client.
void TServerThread::ReplyRecord(const std::vector<std::uint8_t>& Record) {
  SetResultCode(0);
  BeginPack();
  Pack(Record.data(), static_cast<std::uint32_t>(Record.size()));
  EndPack();
}

std::int32_t TServerThread::BlobGrowthLimit() {
  // Clamped before the cast: a FrameLimit of 0x80000000 would not fit the signed result, and gives
  // 0x7FFFFFFF instead.
  return static_cast<std::int32_t>(std::min<std::uint32_t>(Services().FrameLimit, 0x7FFFFFFF));
}

void TServerThread::DoOpenBlob() {
  TBlobRequest Request = UnpackBlobRequest();
  TBlobOpenOptions Options;
  const auto Mode = UnpackValue<std::uint8_t>();
  // Checked before the cast and before the value is opened, so a mode outside the range from
  // BlobOpenRead to BlobOpenCopy leaves the cursor untouched.
  if (Mode < BlobOpenRead || Mode > BlobOpenCopy) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  Options.Mode = static_cast<TBlobOpenMode>(Mode);
  Options.Fields = FieldListOf(UnpackValue<std::uint8_t>());
  TDataCursor& Cursor = Request.Cursor;
  Cursor.OpenBlob(Request.FieldNo, Request.Record.data(), Options);
  const std::int32_t Size =
      Cursor.GetBlobSize(Request.FieldNo, Request.Record.data(), Options.Fields);
  // The size is known only once the value is open, so the check comes late and a refusal must
  // first free what was just opened. The sum is made in 64 bits so that it cannot wrap.
  if (!ReplyHasRoom(std::uint64_t(Size) + Request.Record.size())) {
    Cursor.FreeBlob(Request.FieldNo, Request.Record.data(), Options.Fields);
    RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  }
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Size));
  // An empty value is not read at all: the reply then holds the image, a count of 0 and no bytes.
  const std::int32_t Read = Size > 0 ? Cursor.GetBlob(Request.FieldNo, Request.Record.data(), 0,
                                                      Bytes.data(), Size, Options.Fields)
                                     : 0;
  SetResultCode(0);
  BeginPack();
  Pack(Request.Record.data(), static_cast<std::uint32_t>(Request.Record.size()));
  PackValue<std::int32_t>(Read);
  Pack(Bytes.data(), static_cast<std::uint32_t>(Read));
  EndPack();
}

void TServerThread::DoFreeBlob() {
  TBlobRequest Request = UnpackBlobRequest();
  const TBlobFieldList Fields = FieldListOf(UnpackValue<std::uint8_t>());
  Request.Cursor.FreeBlob(Request.FieldNo, Request.Record.data(), Fields);
  // The reply is empty, so the client does not get the image back as it does after a write.
  ReplyEmpty(0);
}

void TServerThread::DoFreeAllBlobs() {
  // Concerns the whole cursor, so no field number or record image follows; that is why
  // UnpackBlobRequest is not used.
  TDataCursor& Cursor = UnpackOpenCursor();
  const bool All = UnpackValue<std::uint8_t>() != 0;
  Cursor.FreeAllBlobs(All ? TBlobsToFree::All : TBlobsToFree::InternalOnly);
  ReplyEmpty(0);
}

void TServerThread::DoGetBlob() {
  TBlobRequest Request = UnpackBlobRequest();
  const auto Offset = UnpackValue<std::int32_t>();
  const auto Length = UnpackValue<std::int32_t>();
  const TBlobFieldList Fields = FieldListOf(UnpackValue<std::uint8_t>());
  // The buffer is the length asked for: it must fit a reply.
  if (Offset < 0 || Length < 0 || !ReplyHasRoom(std::uint64_t(Length)))
    RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  // Allocated only after the checks above, so a client cannot make the server reserve more than a
  // reply may hold.
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Length));
  const std::int32_t Read = Request.Cursor.GetBlob(Request.FieldNo, Request.Record.data(), Offset,
                                                   Bytes.data(), Length, Fields);
  SetResultCode(0);
  BeginPack();
  PackValue<std::int32_t>(Read);
  // Only the bytes read are sent, with their count ahead of them, as the value may end before
  // Length is reached.
  Pack(Bytes.data(), static_cast<std::uint32_t>(Read));
  EndPack();
}

// Judges the end a write or truncation would give the value, before anything is changed. With a
// limit of 5000 and a value of 1000 bytes, an end of 6000 passes and 6001 raises. An end below the
// present size makes the difference negative and passes, so shrinking is not limited.
void TServerThread::CheckBlobGrowth(TBlobRequest& Request, TBlobFieldList Fields,
                                    std::int64_t NewEnd) {
  const std::int64_t Size =
      Request.Cursor.GetBlobSize(Request.FieldNo, Request.Record.data(), Fields);
  // One request grows a value by at most a frame's worth.
  if (NewEnd < 0 || NewEnd > 0x7FFFFFFF || NewEnd - Size > BlobGrowthLimit())
    RaiseEngineError(VORLEX_REMOTEINVREQUEST);
}

void TServerThread::DoPutBlob() {
  TBlobRequest Request = UnpackBlobRequest();
  const auto Offset = UnpackValue<std::int32_t>();
  const auto Length = UnpackValue<std::int32_t>();
  const std::uint8_t* Bytes = nullptr;
  // The length travels twice, as a number and with the bytes, and both must agree. The sign is
  // tested first, since the cast would turn a negative length into a large unsigned one.
  if (Length < 0 || UnpackView(Bytes) != static_cast<std::uint32_t>(Length))
    RaiseEngineError(VORLEX_UNCOMPRESS);
  const TBlobFieldList Fields = FieldListOf(UnpackValue<std::uint8_t>());
  if (Offset < 0) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  // Added in 64 bits: offset 0x7FFFFFFF with length 1 gives 0x80000000, which the check refuses,
  // where a 32-bit sum would overflow.
  CheckBlobGrowth(Request, Fields, std::int64_t{Offset} + Length);
  Request.Cursor.PutBlob(Request.FieldNo, Request.Record.data(), Offset, Bytes, Length, Fields);
  ReplyRecord(Request.Record);
}

void TServerThread::DoTruncateBlob() {
  TBlobRequest Request = UnpackBlobRequest();
  const auto Length = UnpackValue<std::int32_t>();
  const TBlobFieldList Fields = FieldListOf(UnpackValue<std::uint8_t>());
  // The new length is the new end, so the same check refuses a negative length and treats one
  // beyond the present size as growth.
  CheckBlobGrowth(Request, Fields, Length);
  Request.Cursor.TruncateBlob(Request.FieldNo, Request.Record.data(), Length, Fields);
  ReplyRecord(Request.Record);
}

void TServerThread::DoGetBlobSize() {
  TBlobRequest Request = UnpackBlobRequest();
  const TBlobFieldList Fields = FieldListOf(UnpackValue<std::uint8_t>());
  const std::int32_t Size =
      Request.Cursor.GetBlobSize(Request.FieldNo, Request.Record.data(), Fields);
  SetResultCode(0);
  BeginPack();
  PackValue<std::int32_t>(Size);
  EndPack();
}

}  // namespace vorlex
