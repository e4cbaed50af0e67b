/*
 * Keeps the process-wide pointers to the implementations that carry remote cursor work, and hands
 * them out on demand. Installing swaps a pointer and returns the old one; a lookup loads the
 * pointer and returns a reference, or raises an error that names the server, database and table.
 * The pointers are not owned here, so whoever installs an object must keep it alive for as long as
 * any thread may still hold a reference to it.
 */
#include "engine/cursor/remote/remote_cursor.h"

#include "engine/cursor/remote/remote_blobs.h"
#include "engine/cursor/remote/remote_filters.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/remote/remote_tables.h"

#include <atomic>

#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Read by every session's thread; installed by the wire layer.
std::atomic<TRemoteCursorRequests*> InstalledRequests{nullptr};
// Each kind of request has its own slot, so installing one leaves the rest as they were: cursor
// requests can work while a BLOB request still raises 11280.
std::atomic<TRemoteFilterRequests*> InstalledFilterRequests{nullptr};
std::atomic<TRemoteBlobRequests*> InstalledBlobRequests{nullptr};
std::atomic<TRemoteStreamRequests*> InstalledStreamRequests{nullptr};
std::atomic<TRemoteTableRequests*> InstalledTableRequests{nullptr};

// The server's address is the first context of every remote error.
[[noreturn]] void RaiseNoRoad(const TCursorIdentity& Cursor) {
  // A cursor may have no directory, and a directory no session; each gap becomes an empty string,
  // so building the error never follows a null pointer.
  const TDataDirectory* Directory = Cursor.GetDirectory();
  const TDataSession* Session = Directory != nullptr ? Directory->Session : nullptr;
  RaiseEngineError(VORLEX_REMOTECONNECT,
                   {.ServerAddress = Session != nullptr ? Session->GetRemoteLocation() : "",
                    .DatabaseName = Directory != nullptr ? Directory->DataDirectoryName : "",
                    .TableName = Cursor.GetTableName()});
}

// The road installed in Slot; 11280 for Cursor's database without one.
template <typename TRequests>
TRequests& InstalledRoad(const std::atomic<TRequests*>& Slot, const TCursorIdentity& Cursor) {
  // Loaded once into a local, so the pointer tested is the pointer returned even if another thread
  // swaps the slot in between.
  TRequests* Requests = Slot.load();
  if (Requests == nullptr) RaiseNoRoad(Cursor);
  return *Requests;
}

}  // namespace

// The exchange is one atomic step, so of two threads installing at once neither loses the pointer
// it replaced.
TRemoteCursorRequests* InstallRemoteCursorRequests(TRemoteCursorRequests* Requests) {
  return InstalledRequests.exchange(Requests);
}

// Cursor only supplies the names for the error; the road found is the same for every cursor.
TRemoteCursorRequests& RemoteCursorRequests(const TCursorIdentity& Cursor) {
  return InstalledRoad(InstalledRequests, Cursor);
}

TRemoteFilterRequests* InstallRemoteFilterRequests(TRemoteFilterRequests* Requests) {
  return InstalledFilterRequests.exchange(Requests);
}

TRemoteFilterRequests& RemoteFilterRequests(const TCursorIdentity& Cursor) {
  return InstalledRoad(InstalledFilterRequests, Cursor);
}

// The returned pointer allows nesting: installing A in an empty slot returns null, installing B
// then returns A, and installing A again puts it back.
TRemoteBlobRequests* InstallRemoteBlobRequests(TRemoteBlobRequests* Requests) {
  return InstalledBlobRequests.exchange(Requests);
}

TRemoteBlobRequests& RemoteBlobRequests(const TCursorIdentity& Cursor) {
  return InstalledRoad(InstalledBlobRequests, Cursor);
}

TRemoteStreamRequests* InstallRemoteStreamRequests(TRemoteStreamRequests* Requests) {
  return InstalledStreamRequests.exchange(Requests);
}

TRemoteStreamRequests& RemoteStreamRequests(const TCursorIdentity& Cursor) {
  return InstalledRoad(InstalledStreamRequests, Cursor);
}

TRemoteTableRequests* InstallRemoteTableRequests(TRemoteTableRequests* Requests) {
  return InstalledTableRequests.exchange(Requests);
}

// The slot is loaded at each call, so a new installation counts from the next lookup, while a
// reference taken earlier still points to the old object.
TRemoteTableRequests& RemoteTableRequests(const TCursorIdentity& Cursor) {
  return InstalledRoad(InstalledTableRequests, Cursor);
}

}  // namespace vorlex
