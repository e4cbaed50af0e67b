// The remote roads looked up for a whole cursor: the layers above the
// cursor name the cursor, the pieces below it their identity.
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_blobs.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/cursor/remote/remote_filters.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/remote/remote_tables.h"

namespace vorlex {

TRemoteCursorRequests& RemoteCursorRequests(const TDataCursor& Cursor) {
  return RemoteCursorRequests(Cursor.Identity());
}

TRemoteFilterRequests& RemoteFilterRequests(const TDataCursor& Cursor) {
  return RemoteFilterRequests(Cursor.Identity());
}

TRemoteBlobRequests& RemoteBlobRequests(const TDataCursor& Cursor) {
  return RemoteBlobRequests(Cursor.Identity());
}

TRemoteStreamRequests& RemoteStreamRequests(const TDataCursor& Cursor) {
  return RemoteStreamRequests(Cursor.Identity());
}

TRemoteTableRequests& RemoteTableRequests(const TDataCursor& Cursor) {
  return RemoteTableRequests(Cursor.Identity());
}

}  // namespace vorlex
