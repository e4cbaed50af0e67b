/*
 * Links a session with the thread that serves it and unlinks them again, keeping the user, client
 * identity and last address so that a later connection can take the session up.
 */
#include "engine/server/connection/base_session.h"

#include "engine/foundation/os/os_clock.h"
#include "engine/server/connection/base_thread.h"

namespace vorlex {

TBaseSession::TBaseSession(std::uint32_t Id)
    : FId(Id), FCreatedOn(OSLocalDateTime()), FLastConnectedOn(FCreatedOn) {}

TBaseSession::~TBaseSession() {
  // Without this the thread would keep a pointer to a destroyed session.
  if (FThread != nullptr) FThread->DetachSession(this);
}

void TBaseSession::Connect(TBaseThread& Thread) {
  FThread = &Thread;
  Thread.AttachSession(this);
  FAddress = Thread.ClientAddress();
  FLastAddress = FAddress;
  FClientID = Thread.ClientID();
  FClientThreadValue = Thread.ClientThreadValue();
  FEncrypted = Thread.Encrypted();
  FLastConnectedOn = OSLocalDateTime();
}

void TBaseSession::Disconnect() {
  if (FThread == nullptr) {
    if (FUserName.empty()) DisplayLogout();
    return;
  }
  if (!FUserName.empty()) {
    DisplayDisconnect();
  } else {
    DisplayLogout();
  }
  FThread->CloseConnection();
  FLastConnectedOn = OSLocalDateTime();
  FThread->DetachSession(this);
  FThread = nullptr;
  // FLastAddress still holds the address after this.
  FAddress.clear();
  FEncrypted = false;
}

}  // namespace vorlex
