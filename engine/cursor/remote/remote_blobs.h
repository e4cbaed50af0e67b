// The remote road of a cursor's BLOB values. A remote cursor holds each open
// value whole, as a local one does: opening brings the value in one request
// and leaves the server holding a matching buffer, whose handle the client's
// buffer keeps; reads, writes and truncation then work on the client's copy,
// and the changed values travel with the post that writes them. The server's
// buffer also answers reads, writes, truncation and its size on its own, for
// callers that work on the value where it lies. Each operation below is one
// request. The wire layer installs its implementation here; without one, a
// remote BLOB fails as a connection that cannot be made (11280).
#pragma once

#include <cstdint>
#include <vector>

namespace vorlex {

class TCursorIdentity;
class TDataCursor;

// What an open asks of the server.
struct TRemoteBlobOpen {
  std::uint8_t Mode = 1;  // a TBlobOpenMode value
  bool Physical = false;  // FieldNo counts the stored fields
  bool Internal = false;  // the engine opens the value for its own work
};

class TRemoteBlobRequests {
 public:
  virtual ~TRemoteBlobRequests() = default;
  // In each, Record is the cursor's RecordSize bytes; its BLOB field names
  // the value: a stored reference to open, else the server's negated handle.
  // REQUEST_OPENBLOB: Record becomes the server's image of it (the field
  // then holds the server's negated handle) and Value the whole value.
  virtual void OpenBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
                        const TRemoteBlobOpen& Open, std::vector<char>& Value) = 0;
  // REQUEST_FREEBLOB: the server drops one use of its buffer.
  virtual void FreeBlob(TDataCursor& Cursor, std::uint16_t FieldNo, const std::uint8_t* Record,
                        bool Physical) = 0;
  // REQUEST_FREEALLBLOBS: every buffer of the server cursor, or only those
  // the engine opened for itself.
  virtual void FreeAllBlobs(TDataCursor& Cursor, bool All) = 0;
  // REQUEST_GETBLOB, REQUEST_PUTBLOB, REQUEST_TRUNCATEBLOB and
  // REQUEST_GETBLOBSIZE on the server's buffer. A read answers the bytes
  // copied to Dest (never more than Length); a write or truncation takes
  // back the server's image of Record.
  virtual std::int32_t GetBlob(TDataCursor& Cursor, std::uint16_t FieldNo,
                               const std::uint8_t* Record, std::int32_t Offset, void* Dest,
                               std::int32_t Length, bool Physical) = 0;
  virtual void PutBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
                       std::int32_t Offset, const void* Source, std::int32_t Length,
                       bool Physical) = 0;
  virtual void TruncateBlob(TDataCursor& Cursor, std::uint16_t FieldNo, std::uint8_t* Record,
                            std::int32_t Length, bool Physical) = 0;
  virtual std::int32_t GetBlobSize(TDataCursor& Cursor, std::uint16_t FieldNo,
                                   const std::uint8_t* Record, bool Physical) = 0;
  // REQUEST_CLONECURRECORD: the server copies its current record into
  // Record (RecordSize bytes) with a buffer of its own for each BLOB value;
  // the values come with the reply, one for each logical BLOB field of
  // Record that then holds a server handle, in field order. Answers the
  // result code (Record cleared when it is not 0).
  virtual std::uint16_t CloneCurrentRecord(TDataCursor& Cursor, std::uint8_t* Record,
                                           std::vector<std::vector<char>>& Values) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteBlobRequests* InstallRemoteBlobRequests(TRemoteBlobRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is.
TRemoteBlobRequests& RemoteBlobRequests(const TCursorIdentity& Cursor);
// The same for a whole cursor (defined with the cursor).
TRemoteBlobRequests& RemoteBlobRequests(const TDataCursor& Cursor);

}  // namespace vorlex
