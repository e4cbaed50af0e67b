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
  TRemoteConnection& Connection = TRemoteConnection::Of(Session);
  Connection.StartRemoteRequest();
  try {
    Connection.CheckForConnection();
    Connection.SetRequestCode(Code);
    Connection.BeginPack();
    Pack(Connection);
    Connection.EndPack();
    Connection.SendReceive();
    Connection.CheckForException();
    Read(Connection);
  } catch (...) {
    Connection.EndRemoteRequest();
    throw;
  }
  Connection.EndRemoteRequest();
}

}  // namespace vorlex
