// One request of a remote session over its connection: under the session's
// request lock, reconnect when needed, pack the items, send and receive,
// raise the server's error, then read the reply's items.
#pragma once

#include <cstdint>

#include "engine/storage/remote/remote_connection.h"

namespace vorlex {

class TDataSession;

// Pack adds the request's items; Read takes the reply's items once the
// server's error, if any, is raised.
template <typename TPack, typename TRead>
void RunRequest(TDataSession& Session, std::uint16_t Code, TPack&& Pack, TRead&& Read) {
  TRemoteConnection::Of(Session).RunRequest(
      Code, Pack, [](TRemoteConnection& Connection) { Connection.SendReceive(); }, Read);
}

}  // namespace vorlex
