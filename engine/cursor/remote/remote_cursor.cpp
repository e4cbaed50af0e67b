#include "engine/cursor/remote/remote_cursor.h"

#include <atomic>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Read by every session's thread; installed by the wire layer.
std::atomic<TRemoteCursorRequests*> InstalledRequests{nullptr};

}  // namespace

TRemoteCursorRequests* InstallRemoteCursorRequests(TRemoteCursorRequests* Requests) {
  return InstalledRequests.exchange(Requests);
}

TRemoteCursorRequests& RemoteCursorRequests(const TDataCursor& Cursor) {
  TRemoteCursorRequests* Requests = InstalledRequests.load();
  if (Requests == nullptr) {
    const TDataDirectory* Directory = Cursor.GetDirectory();
    const TDataSession* Session = Directory != nullptr ? Directory->Session : nullptr;
    // The server's address is the first context of every remote error.
    RaiseEngineError(VORLEX_REMOTECONNECT,
                     {.ServerAddress = Session != nullptr ? Session->GetRemoteLocation() : "",
                      .DatabaseName = Directory != nullptr ? Directory->DataDirectoryName : "",
                      .TableName = Cursor.GetTableName()});
  }
  return *Requests;
}

}  // namespace vorlex
