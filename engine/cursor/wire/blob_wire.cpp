/*
 * Carries out a remote cursor's BLOB operations by request and reply. Each method of the wire
 * object builds a TCursorExchange on its stack, packs its arguments, runs it and then reads the
 * reply's items in the order the server wrote them. The object keeps no state of its own: what a
 * call changes lands in the caller's record image, value buffers or cursor. PackChangedBlobs sends
 * nothing itself but adds the changed values to an exchange that an append or modify has already
 * begun. InstallRemoteBlobWire must run before remote BLOB calls can reach this object.
 */
#include "engine/cursor/wire/blob_wire.h"

#include <cstdint>
#include <vector>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_blobs.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace {

std::uint8_t Flag(bool Value) {
  return Value ? 1 : 0;
}

// A value item of exactly Size bytes into Value.
void UnpackValueBytes(TCursorExchange& X, TDataCursor& Cursor, std::int32_t Size,
                      std::vector<char>& Value) {
  // Tested before the cast below, which would turn -1 into 4294967295.
  if (Size < 0) RaiseShortReply(Cursor);
  const std::uint8_t* Bytes = nullptr;
  // The length was announced in an item of its own, so the bytes item has to agree with it; a
  // mismatch means the reply is not shaped as expected.
  if (X.Connection().GetReceiveBuffer().UnpackView(Bytes) != static_cast<std::uint32_t>(Size))
    RaiseShortReply(Cursor);
  // The view points into the connection's receive buffer, so the bytes are copied for the caller
  // to keep.
  Value.assign(Bytes, Bytes + Size);
}

class TRemoteBlobWire final : public TRemoteBlobRequests {
 public:
  void OpenBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
                const TRemoteBlobOpen& Open, std::vector<char>& Value) override {
    TCursorExchange X(Cursor, REQUEST_OPENBLOB);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::uint8_t>(Open.Mode);
    X.PackValue<std::uint8_t>(Flag(Open.Physical));
    X.PackValue<std::uint8_t>(Flag(Open.Internal));
    X.Run();
    // The server's image replaces the caller's whole record before the value is read, as the reply
    // puts the record first.
    X.UnpackExact(Record, Cursor.GetRecordSize());
    // A bytes item is read even when the length is 0, unlike in CloneCurrentRecord, where a zero
    // length has no item behind it.
    UnpackValueBytes(X, Cursor, X.UnpackValue<std::int32_t>(), Value);
  }

  void FreeBlob(TDataCursor& Cursor, std::uint16_t FieldNo, const std::uint8_t* Record,
                bool Physical) override {
    TCursorExchange X(Cursor, REQUEST_FREEBLOB);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::uint8_t>(Flag(Physical));
    X.Run();
  }

  void FreeAllBlobs(TDataCursor& Cursor, bool All) override {
    TCursorExchange X(Cursor, REQUEST_FREEALLBLOBS);
    X.PackValue<std::uint8_t>(Flag(All));
    X.Run();
  }

  std::int32_t GetBlob(TDataCursor& Cursor, std::uint16_t FieldNo, const std::uint8_t* Record,
                       std::int32_t Offset, void* Dest, std::int32_t Length,
                       bool Physical) override {
    TCursorExchange X(Cursor, REQUEST_GETBLOB);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::int32_t>(Offset);
    X.PackValue<std::int32_t>(Length);
    X.PackValue<std::uint8_t>(Flag(Physical));
    X.Run();
    const auto Read = X.UnpackValue<std::int32_t>();
    // Never more than the caller's room.
    if (Read < 0 || Read > Length) RaiseShortReply(Cursor);
    // If 100 bytes were asked for and 40 come back, the item must be exactly 40 long and the rest
    // of Dest keeps its old content.
    X.UnpackExact(Dest, static_cast<std::uint32_t>(Read));
    return Read;
  }

  void PutBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
               std::int32_t Offset, const void* Source, std::int32_t Length,
               bool Physical) override {
    TCursorExchange X(Cursor, REQUEST_PUTBLOB);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::int32_t>(Offset);
    X.PackValue<std::int32_t>(Length);
    // A zero or negative Length still packs an item, an empty one, so the server finds the
    // Physical flag in its usual place.
    X.Pack(Source, Length > 0 ? static_cast<std::uint32_t>(Length) : 0);
    X.PackValue<std::uint8_t>(Flag(Physical));
    X.Run();
    // The record comes back as the server now holds it and overwrites the caller's image.
    X.UnpackExact(Record, Cursor.GetRecordSize());
  }

  void TruncateBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
                    std::int32_t Length, bool Physical) override {
    TCursorExchange X(Cursor, REQUEST_TRUNCATEBLOB);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::int32_t>(Length);
    X.PackValue<std::uint8_t>(Flag(Physical));
    X.Run();
    X.UnpackExact(Record, Cursor.GetRecordSize());
  }

  std::int32_t GetBlobSize(TDataCursor& Cursor, std::uint16_t FieldNo, const std::uint8_t* Record,
                           bool Physical) override {
    TCursorExchange X(Cursor, REQUEST_GETBLOBSIZE);
    PackField(X, Cursor, FieldNo, Record);
    X.PackValue<std::uint8_t>(Flag(Physical));
    X.Run();
    return X.UnpackValue<std::int32_t>();
  }

  std::uint16_t CloneCurrentRecord(TDataCursor& Cursor, std::uint8_t* Record,
                                   std::vector<std::vector<char>>& Values) override {
    const std::uint16_t Size = Cursor.GetRecordSize();
    TCursorExchange X(Cursor, REQUEST_CLONECURRECORD);
    X.PackPosition();
    X.Run();
    const auto Result = X.UnpackValue<std::uint16_t>();
    X.UnpackCursorInfo();
    X.UnpackExact(Record, Size);
    Values.clear();
    // The reply carries a record image even with a failing result, so it is unpacked first and
    // then cleared; Values stays empty.
    if (Result != 0) {
      Cursor.ClearRecord(Record);
      return Result;
    }
    // A value for each BLOB field the server's copy holds open.
    const std::uint16_t Count = Cursor.GetFieldCount();
    for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
      const TFieldDefinition* Field = Cursor.GetFieldDefinitionByPos(Pos);
      if (Field == nullptr || Field->DataType != VORLEX_TYPE_BLOB) continue;
      // Only a negative number in the field's value slot marks an open value. Other fields have no
      // items in the reply, and reading one for them would take the next field's length.
      if (GetImageInt32(Record, BlobValueOffset(*Field)) >= 0) continue;
      const auto Length = X.UnpackValue<std::int32_t>();
      // Added before the length is looked at, so an empty open value still takes its place and
      // Values keeps the order of the open fields.
      std::vector<char>& Value = Values.emplace_back();
      if (Length != 0) UnpackValueBytes(X, Cursor, Length, Value);
    }
    return Result;
  }

 private:
  static void PackField(TCursorExchange& X, TDataCursor& Cursor, std::uint16_t FieldNo,
                        const std::uint8_t* Record) {
    X.PackValue<std::uint16_t>(FieldNo);
    X.Pack(Record, Cursor.GetRecordSize());
  }
};

}  // namespace

void InstallRemoteBlobWire() {
  // The installed pointer stays valid because the object is static, and a repeated call installs
  // the same one.
  static TRemoteBlobWire Wire;
  InstallRemoteBlobRequests(&Wire);
}

void PackChangedBlobs(TCursorExchange& X, TDataCursor& Cursor, const std::uint8_t* Record) {
  // The entries point to their bytes rather than hold them, so the values must stay open and
  // unchanged until they are packed below.
  const std::vector<TPostedBlobValue> Values = Cursor.Blobs().PostedValues(Record);
  X.PackValue<std::int32_t>(static_cast<std::int32_t>(Values.size()));
  for (const TPostedBlobValue& Value : Values) {
    X.PackValue<std::uint32_t>(Value.ServerHandle);
    X.PackValue<std::uint8_t>(Flag(Value.Internal));
    X.PackValue<std::int32_t>(static_cast<std::int32_t>(Value.Bytes->size()));
    // A 5-byte value sends its length 5 and then a bytes item; an empty one ends with its length
    // 0.
    if (!Value.Bytes->empty())
      X.Pack(Value.Bytes->data(), static_cast<std::uint32_t>(Value.Bytes->size()));
  }
}

}  // namespace vorlex
